#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// Notifications in the desktop's notification centre (org.freedesktop.Notifications): posted with a title, a body,
// actions and the poster's own user info, removed when no longer wanted, and reported back on the main queue when
// the user activates one (its body: the action "default") or dismisses it.
class DesktopNotifications {
public:
    static constexpr const char* kDefaultAction = "default";

    struct Action {
        std::string identifier;
        std::string title;
    };
    struct Notification {
        std::string title;
        std::string body;
        std::vector<Action> actions;
        fnd::Value userInfo;
    };
    struct Delivered {
        uint32_t identifier = 0;
        Notification notification;
    };
    using ActivationHandler = std::function<void(const Delivered& delivered, const std::string& action)>;
    using DismissalHandler = std::function<void(const Delivered& delivered)>;

    struct Options {
        // The session bus; empty: the user's.
        std::string sessionBusAddress;
        // Empty: the main bundle's name.
        std::string applicationName{};
        std::string icon;
    };

    static fnd::Expected<std::unique_ptr<DesktopNotifications>> start(const Options& options);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Waits for the notification server's answer; the identifier names the notification from then on.
    fnd::Expected<uint32_t> post(const Notification& notification);
    void removeDelivered(uint32_t identifier);
    void removeAllDelivered();
    std::vector<Delivered> deliveredNotifications() const;

    void setActivationHandler(ActivationHandler handler);
    void setDismissalHandler(DismissalHandler handler);

    struct State;

private:
    explicit DesktopNotifications(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace sys
