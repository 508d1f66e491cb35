#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

// Shown each failure of the request gate; may ask for the caller to be queued again.
class OVAPIErrorHandlerInterface {
public:
    // The answer that asks the gate to queue the caller again; any other value hands the failure to the caller.
    static constexpr int64_t kRetry = 1;

    virtual ~OVAPIErrorHandlerInterface() = default;
    virtual int64_t handleError(const fnd::Error& error, const std::optional<std::string>& identifier) = 0;
};
