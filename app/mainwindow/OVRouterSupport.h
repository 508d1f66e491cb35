/*
 * Small inline helpers through which the router's sources reach the shared stores, storyboards and
 * views. Each call asks the shared object afresh, so nothing is cached between calls. A storyboard
 * lookup that fails or gives another type ends as a null pointer, which the caller has to test.
 */
#pragma once

// What the files of OVRouter share: its log name, the defaults it reads, storyboard loading, analytics and layout.

#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ovrouter {

inline constexpr const char* kLogComponent = "OVRouter";

inline std::shared_ptr<fnd::UserDefaults> store() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Callers that read one key from different places must pass the same default, or the answer
// depends on which of them asks.
inline bool registeringBool(const char* key, bool defaultValue) {
    return OVDefaults::sharedDefaults()->boolForKey(key, defaultValue);
}

// The dynamic cast makes a controller of an unexpected type look the same as an absent storyboard:
// both give null.
template <typename T> std::shared_ptr<T> instantiateInitial(std::string_view storyboard) {
    auto board = ui::Storyboard::storyboardWithName(storyboard);
    return board ? std::dynamic_pointer_cast<T>(board->instantiateInitialController()) : nullptr;
}

template <typename T> std::shared_ptr<T> instantiateScene(std::string_view storyboard, std::string_view scene) {
    auto board = ui::Storyboard::storyboardWithName(storyboard);
    return board ? std::dynamic_pointer_cast<T>(board->instantiateControllerWithIdentifier(scene)) : nullptr;
}

// Through the analytics front, which sends nothing once the user opted out.
inline void trackEvent(int64_t event, const fnd::Dictionary& properties) {
    OVAnalyticsManager::sharedManager()->trackWithEvent(event, properties);
}

inline void activate(std::string_view format, const std::string& key, ui::View& view) {
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, {{key, &view}}));
}

// The view is asked for only when already loaded, so closing a panel does not build its view just
// to remove it.
inline void removeView(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller && controller->isViewLoaded()) {
        controller->view()->removeFromSuperview();
    }
}

} // namespace ovrouter
