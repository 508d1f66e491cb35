#pragma once

#include "platform/ui/KeyEventTapBackEnd.h"

#include <memory>

namespace ui {

// A key tap on the X display: on its own connection it grabs each tapped combination on every screen's root window
// in the four Caps Lock and Num Lock variants, with the keyboard frozen at each press until the tap answers. Pass
// replays the press to the focused window; Swallow lets the keyboard go on without it. A combination another
// program grabbed first stays untapped (logged). A new keyboard or modifier mapping is read again and grabbed anew.
class KeyEventTapX11 : public KeyEventTapBackEnd {
public:
    // The display DISPLAY names, or nullptr when it does not open.
    static std::shared_ptr<KeyEventTapX11> open();
    ~KeyEventTapX11() override;

    void attach(fnd::RunLoop& loop, Deliver deliver) override;
    void setEnabled(bool enabled) override;
    void setCombinations(const std::vector<KeyEventTap::Combination>& combinations) override;
    void detach() override;

    struct Impl;

private:
    explicit KeyEventTapX11(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
