#pragma once

#include <optional>
#include <string>

// What the help page asks of the running edition: whether it has a help page of its own, opening it, and a line
// naming the signed-in user for the support text.
class OVHelpActionVendor {
public:
    virtual ~OVHelpActionVendor() = default;

    virtual bool supportsCustomHelpAction() const = 0;
    virtual void executeCustomHelpAction() = 0;
    virtual std::optional<std::string> getVendorSpecificFromattedHelpInfo() const = 0;
};
