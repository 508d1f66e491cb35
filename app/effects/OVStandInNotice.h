#pragma once

#include "app/effects/OVEffectsNotice.h"

#include <functional>
#include <memory>
#include <string>

// Stands in for a notice window until the alerts layer installs the real ones: it logs being shown and closed, and
// runs its closing step once, on the first hide. Made with make_shared, as it holds itself while closing.
class OVStandInNotice : public OVEffectsNotice, public std::enable_shared_from_this<OVStandInNotice> {
public:
    OVStandInNotice(std::string message, std::function<void()> didHide);

    void showNotice() override;
    void hideNotice() override;

    const std::string& message() const { return message_; }
    bool isShown() const { return shown_; }

private:
    std::string message_;
    std::function<void()> didHide_;
    bool shown_ = false;
    bool closed_ = false;
};
