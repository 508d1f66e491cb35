#pragma once

#include "platform/ui/HotKeyCenter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

// Hot keys as passive key grabs on every screen's root window, on a connection of their own serviced by the main
// run loop. Each combination is grabbed four times, with and without Caps Lock and Num Lock, so the locks change
// nothing; a grab another client holds makes the whole registration InUse. A change of the keyboard or modifier
// mapping grabs everything again, with Num Lock wherever the new mapping puts it.
class HotKeyCenterX11 final : public HotKeyCenter {
public:
    // nullptr when the display does not open; an empty name is $DISPLAY.
    static std::unique_ptr<HotKeyCenterX11> open(const std::string& displayName = {});
    ~HotKeyCenterX11() override;

    // The modifier the server's mapping gives the Num Lock key (0 when none), as of the last mapping read.
    uint16_t numLockMask() const;

    struct State;

protected:
    Status add(const Registration& registration) override;
    void remove(const Registration& registration) override;

private:
    explicit HotKeyCenterX11(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace ui
