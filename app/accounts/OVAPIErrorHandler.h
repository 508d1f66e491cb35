#pragma once

#include "app/accounts/OVAPIErrorHandlerInterface.h"

#include <optional>
#include <string>

// The standard error handler of the request gate: a network, internal or unknown-error alert, with retry and
// contact-support choices. Main thread only; each alert is modal.
class OVAPIErrorHandler : public OVAPIErrorHandlerInterface {
public:
    OVAPIErrorHandler() = default;

    // The localisation key of the internal and unknown alerts' title and the support request's subject.
    const std::optional<std::string>& serviceTitle() const { return serviceTitle_; }
    void setServiceTitle(std::optional<std::string> title) { serviceTitle_ = std::move(title); }

    int64_t handleError(const fnd::Error& error, const std::optional<std::string>& identifier) override;

private:
    std::optional<std::string> serviceTitle_;
};
