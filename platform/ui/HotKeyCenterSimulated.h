#pragma once

#include "platform/ui/HotKeyCenter.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ui {

// The hot-key service of tests: presses come from the test, combinations held elsewhere and a missing service are
// scripted, and what the service was asked to take and release is recorded.
class HotKeyCenterSimulated final : public HotKeyCenter {
public:
    HotKeyCenterSimulated() = default;

    // A key press as the desktop would see it, `modifiers` in the service's bits or the event-flag layout (they do
    // not overlap). Calls the handler of the registration for that combination; an auto-repeat calls nothing.
    void press(uint16_t keyCode, uint32_t modifiers, bool repeat = false);

    // Combinations another program holds answer InUse.
    void setTaken(uint16_t keyCode, uint32_t serviceModifiers, bool taken);
    // Without a service every registration answers Unavailable.
    void setAvailable(bool available) { available_ = available; }

    // How often the service was asked to take and to release a combination.
    int addCount() const { return addCount_; }
    int removeCount() const { return removeCount_; }

protected:
    Status add(const Registration& registration) override;
    void remove(const Registration& registration) override;

private:
    std::vector<std::pair<uint16_t, uint32_t>> taken_;
    bool available_ = true;
    int addCount_ = 0;
    int removeCount_ = 0;
};

} // namespace ui
