#pragma once

#include <cstdint>

namespace sec {

// Status codes of the security layer, with the numbers callers of a keychain expect.
inline constexpr int32_t kSecSuccess = 0;
inline constexpr int32_t kSecParam = -50;
inline constexpr int32_t kSecIO = -36;
inline constexpr int32_t kSecAuthFailed = -25293;
// The store's file or service exists but cannot be trusted or opened (wrong owner, readable by others, a link).
inline constexpr int32_t kSecInvalidKeychain = -25295;
inline constexpr int32_t kSecDuplicateItem = -25299;
inline constexpr int32_t kSecItemNotFound = -25300;
inline constexpr int32_t kSecInteractionNotAllowed = -25308;
inline constexpr int32_t kSecDecode = -26275;

// The error domain of fnd::Error values made from these codes.
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

} // namespace sec
