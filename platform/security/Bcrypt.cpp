/*
 * Hashes passwords with bcrypt through libcrypt and checks them against stored hashes. hash()
 * draws a new salt for each call, so the same password gives different strings; verify() runs
 * bcrypt again with the cost and salt written in the stored hash and compares the results.
 */
#include "platform/security/Bcrypt.h"

#include "platform/security/Encoding.h"
#include "platform/security/Random.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace sec {

namespace {

fnd::Error bcryptError(int code, const std::string& text) { return fnd::Error::make(Bcrypt::kErrorDomain, code, text); }

bool isBcryptHash(const std::string& hash) {
    // The 60 characters are a 4-character prefix, two cost digits and "$", 22 of salt and 31 of
    // digest.
    return hash.size() == 60 &&
           (hash.compare(0, 4, "$2a$") == 0 || hash.compare(0, 4, "$2b$") == 0 || hash.compare(0, 4, "$2y$") == 0);
}

} // namespace

fnd::Expected<std::string> Bcrypt::hash(const SecretValue& password, int cost) {
    if (cost < kMinimumCost || cost > kMaximumCost) {
        return bcryptError(1, "The bcrypt cost must be between 4 and 31");
    }
    // bcrypt reads the password as a C string: a NUL inside would silently shorten it.
    if (password.reveal().find('\0') != std::string::npos) {
        return bcryptError(2, "A password with a NUL character cannot be hashed");
    }
    const fnd::Data salt = Random::bytes(16);
    // Holds prefix, cost and salt. Each step in cost doubles the work: 10 means 1024 rounds, 11
    // means 2048.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2y$", static_cast<unsigned long>(cost), reinterpret_cast<const char*>(salt.data()),
                          static_cast<int>(salt.size()), setting, sizeof setting)) {
        return bcryptError(3, "Cannot make a bcrypt salt");
    }
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_rn(password.reveal().c_str(), setting, data.get(), sizeof(crypt_data));
    // libcrypt can report failure as a string starting with "*", which must not be stored as a
    // hash.
    if (!result || result[0] == '*') {
        return bcryptError(4, "bcrypt failed");
    }
    // result points into data, so it is copied before the wipe.
    std::string out(result);
    explicit_bzero(data.get(), sizeof(crypt_data));
    return out;
}

bool Bcrypt::verify(const SecretValue& password, const std::string& hash) {
    // A malformed hash counts as no match, not as an error.
    if (!isBcryptHash(hash) || password.reveal().find('\0') != std::string::npos) {
        return false;
    }
    auto data = std::make_unique<crypt_data>();
    // The stored hash serves as the setting, so a right password reproduces the whole string.
    const char* result = crypt_rn(password.reveal().c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
    const bool match = result && result[0] != '*' && Encoding::constantTimeEquals(result, hash);
    explicit_bzero(data.get(), sizeof(crypt_data));
    return match;
}

} // namespace sec
