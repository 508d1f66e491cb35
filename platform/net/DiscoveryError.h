#pragma once

#include <cstdint>

namespace net {

// Why a publication, search or resolution failed. The numbers are the ones callers map onward to their own error
// codes, so they are part of the contract and never change.
enum class DiscoveryError : int32_t {
    Unknown = -72000,
    Collision = -72001,
    NotFound = -72002,
    ActivityInProgress = -72003,
    BadArgument = -72004,
    Cancelled = -72005,
    Invalid = -72006,
    TimedOut = -72007,
};

constexpr int32_t code(DiscoveryError error) {
    return static_cast<int32_t>(error);
}

} // namespace net
