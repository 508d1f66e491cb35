#pragma once

#include "app/alerts/OVUserNotification.h"

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys {
class DesktopNotifications;
}

// The program's side of the desktop's notification centre: delivers notifications, lists and removes the ones it
// delivered, and tells its delegate when the user clicks one (its body, the "default" action). Bodies are escaped
// before they leave, because notification servers read a small markup in them and a server's text must show as
// written. The connection to the desktop is made on the first delivery. Main thread only.
class OVUserNotificationCenter {
public:
    // Told of clicks; a non-owning reference that the delegate clears before it goes.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void userNotificationCenterDidActivateNotification(OVUserNotificationCenter& center,
                                                                   const OVUserNotification& notification) = 0;
        // Whether a notification is shown while the program is in front.
        virtual bool userNotificationCenterShouldPresentNotification(OVUserNotificationCenter&,
                                                                     const OVUserNotification&) {
            return true;
        }
    };

    struct Options {
        // The session bus; empty: the user's.
        std::string sessionBusAddress;
    };

    // The program's centre, on the user's session bus, made on first use.
    static std::shared_ptr<OVUserNotificationCenter> defaultUserNotificationCenter();
    // Tests put a centre on their own bus; nullptr makes a fresh default one on next use.
    static void setDefaultUserNotificationCenter(std::shared_ptr<OVUserNotificationCenter> center);

    explicit OVUserNotificationCenter(Options options = {});
    ~OVUserNotificationCenter();
    OVUserNotificationCenter(const OVUserNotificationCenter&) = delete;
    OVUserNotificationCenter& operator=(const OVUserNotificationCenter&) = delete;

    Delegate* delegate() const;
    void setDelegate(Delegate* delegate);

    // The centre's identifier of the shown notification; an error when the desktop has no notification server or
    // the delegate declined to show it.
    fnd::Expected<uint32_t> deliverNotification(const OVUserNotification& notification);
    std::vector<OVUserNotification> deliveredNotifications() const;
    void removeDeliveredNotification(const OVUserNotification& notification);
    void removeAllDeliveredNotifications();

    // "<", ">" and "&" as the notification markup's entities.
    static std::string escapedBody(const std::string& text);
    static std::string unescapedBody(const std::string& text);

    struct State;

private:
    fnd::Status connect();

    std::shared_ptr<State> state_;
};
