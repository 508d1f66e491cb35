#pragma once

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>

// What the update service's answer (read over TLS) says the downloaded archive must be: its SHA-256 and, for a tree
// only an administrator may change, an Ed25519ph signature made with the key the build carries.
struct LTUpdateVerification {
    // 64 hexadecimal digits, lower or upper case.
    std::string sha256;
    // Base64 of the 64-byte signature; empty when the answer had none.
    std::string signature;

    // From an answer's "DownloadSHA256" and "DownloadSignature"; nullopt when the hash is missing or not 64 hex
    // digits (no hash, no install) or a signature is present but not text.
    static std::optional<LTUpdateVerification> fromAnswer(const fnd::Dictionary& answer);
};
