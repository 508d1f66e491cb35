// Ed25519ph checks: the standard's known answer, signatures made here with libsodium the way the release signer makes
// them, and every kind of wrong input.
#include "platform/security/Signature.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/Encoding.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sec {
namespace {

// A malformed literal records a failure and yields empty Data, so the test carries on without
// dereferencing a failed result.
fnd::Data fromHex(std::string_view text) {
    auto bytes = Encoding::fromHex(text);
    EXPECT_TRUE(bytes.ok()) << text;
    return bytes.ok() ? *bytes : fnd::Data{};
}

// A fresh random key pair for each instance, so two of them stand for two unrelated signers. It
// initialises libsodium itself, because the keys are made before the code under test has had a
// chance to do so.
struct KeyPair {
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }
    // The member initialisers size both buffers before the constructor body runs, which writes
    // through their bare pointers.
    fnd::Data publicKey = fnd::Data(crypto_sign_PUBLICKEYBYTES);
    fnd::Data secretKey = fnd::Data(crypto_sign_SECRETKEYBYTES);

    // As the release signer does it: the whole content through the pre-hashed variant, in pieces.
    fnd::Data sign(const fnd::Data& content) const {
        crypto_sign_ed25519ph_state state;
        crypto_sign_ed25519ph_init(&state);
        // The last piece is whatever remains: 10000 bytes go in as 4096, 4096 and 1808. Empty
        // content skips the loop, and the signature then covers the hash of no bytes.
        for (size_t at = 0; at < content.size(); at += 4096) {
            crypto_sign_ed25519ph_update(&state, content.data() + at, std::min<size_t>(4096, content.size() - at));
        }
        fnd::Data signature(crypto_sign_BYTES);
        crypto_sign_ed25519ph_final_create(&state, signature.data(), nullptr, secretKey.data());
        return signature;
    }
};

fnd::Data content(size_t size) {
    fnd::Data bytes(size);
    // An empty Data has no buffer, and libsodium takes none.
    if (size > 0) {
        randombytes_buf(bytes.data(), bytes.size());
    }
    return bytes;
}

// Puts content into a file of the temporary home and verifies it through a read-only descriptor.
// Every call reuses the same path, so only one content exists at a time.
class SignatureOfFile : public ::testing::Test {
protected:
    int openWith(const fnd::Data& bytes) {
        const std::string path = home_.file("archive");
        // Truncation matters because the path is reused: without it, a short content written after
        // a longer one would keep the old tail and fail to verify.
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(out, 0);
        EXPECT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(out);
        // Opening again gives a readable descriptor with its own offset at zero; the one used for
        // writing can't be read.
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(in, 0);
        return in;
    }

    bool verifyFile(const fnd::Data& bytes, const fnd::Data& signature, const fnd::Data& publicKey) {
        const int fd = openWith(bytes);
        const bool verified = Signature::verifyEd25519(fd, signature, publicKey);
        ::close(fd);
        return verified;
    }

    fnd::test::TemporaryHome home_{"orvo-signature"};
};

// This vector doesn't depend on the signing helper above, so a mistake shared by signing and
// verifying would still show. The second message differs in one letter, which proves that the
// check really covers the content.
TEST(Signature, AcceptsTheStandardsPreHashedKnownAnswer) {
    // The Ed25519ph test vector of RFC 8032 (message "abc").
    const fnd::Data publicKey = fromHex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf");
    const fnd::Data signature = fromHex("98a70222f0b8121aa9d30f813d683f809e462b469c7ff87639499bb94e6dae41"
                                        "31f85042463c2a355a2003d062adf5aaa10b8c61e636062aaad11c2a26083406");
    EXPECT_TRUE(Signature::verifyEd25519(std::string_view("abc"), signature, publicKey));
    EXPECT_FALSE(Signature::verifyEd25519(std::string_view("abd"), signature, publicKey));
}

// The sizes come to 0, 1, 1048576 and 3145739 bytes: nothing, a single byte, exactly one slice,
// and three full slices followed by 11 bytes. Each signature must pass both ways, which ties the
// two overloads to the same result.
TEST_F(SignatureOfFile, AGoodSignatureVerifiesFromMemoryAndFromADescriptor) {
    const KeyPair keys;
    // Sizes on both sides of the reader's one-megabyte slices.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{3} << 20) + 11}) {
        const fnd::Data bytes = content(size);
        const fnd::Data signature = keys.sign(bytes);
        EXPECT_TRUE(Signature::verifyEd25519(bytes, signature, keys.publicKey)) << size;
        EXPECT_TRUE(verifyFile(bytes, signature, keys.publicKey)) << size;
    }
}

TEST_F(SignatureOfFile, EveryWrongInputFails) {
    const KeyPair keys;
    const KeyPair other;
    const fnd::Data bytes = content((size_t{1} << 20) + 100);
    const fnd::Data signature = keys.sign(bytes);

    fnd::Data changedContent = bytes;
    // Index 1048579 lies beyond the first megabyte, so a descriptor check that stopped after one
    // slice would miss the change and fail this test.
    changedContent[(size_t{1} << 20) + 3] ^= 0x80;
    fnd::Data changedSignature = signature;
    changedSignature[10] ^= 0x01;
    fnd::Data truncated = bytes;
    truncated.pop_back();
    // A plain Ed25519 signature of the same bytes is a different statement and must not pass for a pre-hashed one.
    fnd::Data plain(crypto_sign_BYTES);
    crypto_sign_detached(plain.data(), nullptr, bytes.data(), bytes.size(), keys.secretKey.data());
    fnd::Data shortSignature(signature.begin(), signature.end() - 1);
    fnd::Data longKey = keys.publicKey;
    // The first 32 of these 33 bytes are the right key, so only the length check can turn it down.
    longKey.push_back(0);

    // The members are references, so the named values must outlive the array. The temporary
    // returned by other.sign(bytes) does too, because brace initialisation of an aggregate extends
    // its life; a constructor added to Case would end that.
    struct Case {
        const char* label;
        const fnd::Data& content;
        const fnd::Data& signature;
        const fnd::Data& publicKey;
    };
    const fnd::Data empty;
    const Case cases[] = {
        {"one byte of the content changed", changedContent, signature, keys.publicKey},
        {"the content one byte short", truncated, signature, keys.publicKey},
        {"one bit of the signature changed", bytes, changedSignature, keys.publicKey},
        {"another key", bytes, signature, other.publicKey},
        {"another key's signature", bytes, other.sign(bytes), keys.publicKey},
        {"plain Ed25519 signature", bytes, plain, keys.publicKey},
        {"signature too short", bytes, shortSignature, keys.publicKey},
        {"empty signature", bytes, empty, keys.publicKey},
        {"key too long", bytes, signature, longKey},
        {"no key", bytes, signature, empty},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Signature::verifyEd25519(c.content, c.signature, c.publicKey)) << c.label;
        EXPECT_FALSE(verifyFile(c.content, c.signature, c.publicKey)) << c.label;
    }
    // Key and signature are well formed here, so the length check passes and the failed read alone
    // decides the answer.
    EXPECT_FALSE(Signature::verifyEd25519(-1, signature, keys.publicKey)) << "a descriptor that cannot be read";
}

} // namespace
} // namespace sec
