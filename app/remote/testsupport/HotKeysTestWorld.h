#pragma once

#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class UserDefaults;
}
namespace ui {
class HotKeyCenterSimulated;
class KeyEventTapSimulated;
} // namespace ui

namespace remotetest {

// A fresh world for the hotkeys for one test: a temporary home with its own defaults domain for the hotkey list
// and switches, no desktop shortcuts, the simulated hot-key service as the shared one, a simulated key tap behind
// the handler, an input trust that says no until told otherwise, no modal window, and a hotkey handler back to a
// fresh one. Everything is restored at the end. Main thread.
class HotKeysTestWorld {
public:
    HotKeysTestWorld();
    ~HotKeysTestWorld();
    HotKeysTestWorld(const HotKeysTestWorld&) = delete;
    HotKeysTestWorld& operator=(const HotKeysTestWorld&) = delete;

    const fnd::test::TemporaryHome& home() const { return home_; }
    fnd::UserDefaults& defaults() { return *defaults_; }
    ui::HotKeyCenterSimulated& hotKeyCenter() { return *center_; }
    ui::KeyEventTapSimulated& tap() { return *tap_; }

    // The desktop's shortcuts from now on; `notify` posts the desktop's change notice as the session's would.
    void setDesktopShortcuts(std::vector<ui::DesktopShortcut> shortcuts, bool notify = true);
    // What the input trust answers from now on (any thread may ask), and how often it was asked with a prompt.
    void setTrusted(bool trusted) { state_->trusted.store(trusted); }
    int promptCount() const { return state_->prompts.load(); }
    // Whether the handler sees a modal window.
    void setModalWindowShown(bool shown) { state_->modal.store(shown); }

    // The default list as the build tree's bundle ships it, without desktop shortcuts.
    static fnd::Value shippedDefaults();
    // An entry and a list in the stored form.
    static fnd::Value entry(fnd::Value key, fnd::Value modifier, const std::string& shown, int64_t tag);
    static fnd::Value list(fnd::Array entries, fnd::Value version = {});

private:
    struct State {
        std::atomic<bool> trusted{false};
        std::atomic<bool> modal{false};
        std::atomic<int> prompts{0};
    };
    fnd::test::TemporaryHome home_{"orvo-hotkeys"};
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<fnd::UserDefaults> defaults_;
    std::shared_ptr<const ui::DesktopShortcutsSnapshot> shortcuts_ = std::make_shared<ui::DesktopShortcutsSnapshot>();
    ui::HotKeyCenterSimulated* center_ = nullptr;
    std::shared_ptr<ui::KeyEventTapSimulated> tap_;
};

} // namespace remotetest
