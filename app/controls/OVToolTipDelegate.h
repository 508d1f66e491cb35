#pragma once

#include <string>

// Told, by a tool tip's identifier, that the pointer entered or left the tip's control.
class OVToolTipDelegate {
public:
    virtual ~OVToolTipDelegate() = default;
    virtual void didMouseEnterWithIdentifier(const std::string& identifier) = 0;
    virtual void didMouseExitWithIdentifier(const std::string& identifier) = 0;
};
