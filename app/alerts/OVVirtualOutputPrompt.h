#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>

class OVCustomAlertWindowController;

// The answer to processing that is switched on but waits because the default output is another application's
// virtual device: the director tells, this asks whether the program may switch away from it, and "Allow Switching"
// lets processing start. One question at a time; "Not Now" or closing leaves everything as it is until the director
// tells again (another such output). Main thread.
class OVVirtualOutputPrompt {
public:
    OVVirtualOutputPrompt() = delete;

    // Asks on every OrvoDirector::kVirtualOutputNeedsSwitchPermissionNotification. `allow` runs on "Allow Switching";
    // empty: the director's allowVirtualOutputSwitch. A second install replaces the first.
    static void install(std::function<void()> allow = {});
    static void uninstall();
    // The question for the device the notice's user info names; nothing (and no window) while one is still shown.
    static std::shared_ptr<OVCustomAlertWindowController> ask(const fnd::Value& userInfo, std::function<void()> allow);
};
