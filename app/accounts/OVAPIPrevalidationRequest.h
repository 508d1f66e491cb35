#pragma once

#include "app/accounts/OVAPIErrorHandlerInterface.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One caller waiting at the request gate.
struct OVAPIPrevalidationRequest {
    // (success, token, error): (true, token, nullopt) or (false, nullopt, error).
    using Completion = std::function<void(bool success, const std::optional<std::string>& token,
                                          const std::optional<fnd::Error>& error)>;

    std::shared_ptr<OVAPIErrorHandlerInterface> errorHandler;
    Completion completionHandler;
};
