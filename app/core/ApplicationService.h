#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// An object that owns one concern of start-up and shut-down. At launch the application delegate starts the services
// one after another; each calls its completion exactly once (before returning or later, from any thread) when the
// next one may start. The other operations are optional: the defaults do nothing.
class ApplicationService {
public:
    using Notification = fnd::NotificationCenter::Notification;
    using Completion = std::function<void()>;

    virtual ~ApplicationService() = default;

    // The service's class name, as the service list names it.
    virtual std::string_view serviceName() const = 0;
    // True for an entry whose subsystem has not arrived yet (it completes at once and does nothing else).
    virtual bool isPlaceholder() const { return false; }

    virtual void applicationDidFinishLaunching(const Notification& notification, Completion completion) = 0;
    virtual void applicationWillTerminate(const Notification&) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data&) {}
    virtual void applicationDidReceiveRemoteNotification(const fnd::Value&) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(const fnd::Error&) {}
    virtual void applicationOpenFiles(const std::vector<std::string>&) {}
};
