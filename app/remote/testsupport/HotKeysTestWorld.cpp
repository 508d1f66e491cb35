/*
 * Replaces the hotkey code's outside sources (defaults, desktop shortcuts, hot-key service, input
 * trust, key tap) with ones a test controls, and builds hotkey lists in stored form. The
 * replacements are global, so two of these worlds must not overlap. Trust and modal answers come
 * from shared atomics that a test can change at any time.
 */
#include "app/remote/testsupport/HotKeysTestWorld.h"

#include "app/remote/KVSymbolicHotkeysValidator.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopShortcuts.h"
#include "platform/ui/HotKeyCenterSimulated.h"
#include "platform/ui/InputTrust.h"
#include "platform/ui/KeyEventTapSimulated.h"

namespace remotetest {

HotKeysTestWorld::HotKeysTestWorld() {
    OVHotkeyHandler::sharedHotKeyHandler()->resetForTesting();
    defaults_ = std::make_shared<fnd::UserDefaults>("orvo-hotkeys-test");
    OVHotKeysDefaults::setUserDefaults(defaults_);
    // Captures this and reads the member on each query, so a later snapshot is seen at once. The
    // destructor has to remove the source before the world goes.
    KVSymbolicHotkeysValidator::setSource([this] { return shortcuts_; });
    auto center = std::make_unique<ui::HotKeyCenterSimulated>();
    // The shared slot takes ownership below; this plain pointer is only for the test's access and
    // is valid while that service stays installed.
    center_ = center.get();
    ui::HotKeyCenter::setShared(std::move(center));
    // Holds the state block instead of this, so a late question from another thread still finds
    // live atomics.
    ui::InputTrust::setScriptedAnswer([state = state_](bool prompt) {
        if (prompt) {
            state->prompts.fetch_add(1);
        }
        return state->trusted.load();
    });
    tap_ = std::make_shared<ui::KeyEventTapSimulated>();
    OVHotkeyHandler* handler = OVHotkeyHandler::sharedHotKeyHandler();
    handler->setTapBackEnd(tap_);
    handler->setModalWindowQuery([state = state_] { return state->modal.load(); });
}

HotKeysTestWorld::~HotKeysTestWorld() {
    // The handler is reset first, while the simulated service and defaults it was using are still
    // in place.
    OVHotkeyHandler::sharedHotKeyHandler()->resetForTesting();
    ui::HotKeyCenter::setShared(nullptr);
    ui::InputTrust::setScriptedAnswer(nullptr);
    KVSymbolicHotkeysValidator::setSource(nullptr);
    OVHotKeysDefaults::setUserDefaults(nullptr);
}

void HotKeysTestWorld::setDesktopShortcuts(std::vector<ui::DesktopShortcut> shortcuts, bool notify) {
    // The new snapshot is stored before the notice goes out, so an observer that asks during the
    // post gets the new list. A holder of the old snapshot keeps it unchanged.
    shortcuts_ = std::make_shared<const ui::DesktopShortcutsSnapshot>(std::move(shortcuts));
    if (notify) {
        fnd::NotificationCenter::defaultCenter().post(ui::kDesktopShortcutsDidChangeNotification);
    }
}

fnd::Value HotKeysTestWorld::shippedDefaults() {
    const std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    return bundle ? OVHotKeysDefaults::defaultHotKeysListFrom(*bundle) : fnd::Value{};
}

fnd::Value HotKeysTestWorld::entry(fnd::Value key, fnd::Value modifier, const std::string& shown, int64_t tag) {
    return fnd::Value{{OVHotKeysDefaults::kKeyKey, std::move(key)},
                      {OVHotKeysDefaults::kModifierKey, std::move(modifier)},
                      {OVHotKeysDefaults::kShortCutStringKey, shown},
                      {OVHotKeysDefaults::kTagKey, tag}};
}

fnd::Value HotKeysTestWorld::list(fnd::Array entries, fnd::Value version) {
    fnd::Value result{{OVHotKeysDefaults::kHotKeyListKey, std::move(entries)}};
    // A null version leaves the key out altogether instead of storing a null.
    if (!version.isNull()) {
        result.set(OVHotKeysDefaults::kHotKeyVersionKey, std::move(version));
    }
    return result;
}

} // namespace remotetest
