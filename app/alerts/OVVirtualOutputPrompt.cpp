/*
 * Turns the director's notice about a virtual output into a question window and runs the given
 * action if the user allows the switch. The installed observer passes each notice to ask, which
 * shows the question and remembers its window weakly. That weak reference is what stops a second
 * question while the first is visible.
 */
#include "app/alerts/OVVirtualOutputPrompt.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/director/OrvoDirector.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* kLogComponent = "alerts";
// Only this value of pressed runs the action; any other is logged as not allowed.
constexpr int64_t kAllow = 0;

std::shared_ptr<fnd::NotificationCenter::Observation>& observation() {
    static std::shared_ptr<fnd::NotificationCenter::Observation> held;
    return held;
}

// The question on screen; the window keeps itself while it shows.
std::weak_ptr<OVCustomAlertWindowController>& shown() {
    static std::weak_ptr<OVCustomAlertWindowController> window;
    return window;
}

} // namespace

void OVVirtualOutputPrompt::install(std::function<void()> allow) {
    if (!allow) {
        allow = [] { OrvoDirector::director().allowVirtualOutputSwitch(); };
    }
    // Without this, a second install would overwrite the handle without calling remove() on the
    // earlier observation.
    uninstall();
    observation() = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDirector::kVirtualOutputNeedsSwitchPermissionNotification, nullptr, nullptr,
        [allow](const fnd::NotificationCenter::Notification& notice) { ask(notice.userInfo, allow); });
}

void OVVirtualOutputPrompt::uninstall() {
    if (observation()) {
        observation()->remove();
        observation().reset();
    }
}

std::shared_ptr<OVCustomAlertWindowController> OVVirtualOutputPrompt::ask(const fnd::Value& userInfo,
                                                                          std::function<void()> allow) {
    // A controller that is gone, has no window or has a hidden one does not block a new question.
    if (auto open = shown().lock(); open && open->window() && open->window()->isVisible()) {
        return nullptr;
    }
    const fnd::Value& name = userInfo[OrvoDirector::kDeviceNameKey];
    // A name that is not a string becomes empty, and the question is still asked.
    const std::string device = name.isString() ? *name.asString() : std::string();
    auto window = OVAlerts::showVirtualOutputSwitchQuestion(device, [allow = std::move(allow)](int64_t pressed) {
        fnd::Log::info(kLogComponent, pressed == kAllow ? "switching away from a virtual output allowed"
                                                        : "switching away from a virtual output not allowed now");
        if (pressed == kAllow && allow) {
            allow();
        }
    });
    shown() = window;
    return window;
}
