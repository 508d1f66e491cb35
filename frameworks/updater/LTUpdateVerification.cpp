/*
 * Reads the expected archive hash and optional signature from an update answer, yielding a result
 * only if every field present has an acceptable form.
 */
#include "frameworks/updater/LTUpdateVerification.h"

#include "frameworks/updater/LTUpdateHandler.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cctype>

std::optional<LTUpdateVerification> LTUpdateVerification::fromAnswer(const fnd::Dictionary& answer) {
    const auto hash = answer.find(kLTAppUpdate_DownloadSHA256);
    if (hash == answer.end() || !hash->second.isString()) {
        return std::nullopt;
    }
    const std::string& digits = *hash->second.asString();
    // The length test comes first, so an empty string cannot pass all_of. The cast matters because
    // isxdigit is undefined for negative char values.
    if (digits.size() != 64 || !std::all_of(digits.begin(), digits.end(),
                                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    LTUpdateVerification verification{digits, {}};
    if (const auto signature = answer.find(kLTAppUpdate_DownloadSignature); signature != answer.end()) {
        if (!signature->second.isString()) {
            return std::nullopt;
        }
        verification.signature = *signature->second.asString();
    }
    return verification;
}
