#pragma once

#include "platform/ui/HotKeyCenter.h"

#include <memory>
#include <string>

namespace sys {
class GlobalShortcutsPortal;
}

namespace ui {

// Hot keys through the desktop portal's global shortcuts, where clients may not grab keys themselves (Wayland).
// Each registration is bound as "hotkey-<id>" with the combination as the preferred trigger ("CTRL+ALT+k"); a
// changed set is bound again, in a fresh session, once the current pass of the run loop is over. The desktop may
// give a shortcut another trigger or none: the registration still answers Ok. Without the portal, or with a
// version below 1, every registration answers Unavailable, and the log says so once.
class HotKeyCenterPortal final : public HotKeyCenter {
public:
    // An empty address is the user's session bus.
    static std::unique_ptr<HotKeyCenterPortal> open(const std::string& busAddress = {});
    explicit HotKeyCenterPortal(std::unique_ptr<sys::GlobalShortcutsPortal> portal);
    ~HotKeyCenterPortal() override;

    // The portal's trigger for a key and the service's modifier bits; empty when the key has no name.
    static std::string trigger(uint16_t keyCode, uint32_t modifiers);

    struct State;

protected:
    Status add(const Registration& registration) override;
    void remove(const Registration& registration) override;

private:
    void scheduleBind();
    void bind();

    std::shared_ptr<State> state_;
};

} // namespace ui
