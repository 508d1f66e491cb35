/*
 * Passes notifications between the program and the desktop's notification service. A delivery
 * first asks the delegate, then connects if needed, escapes the body and posts; listing and clicks
 * take the reverse path and turn the desktop's record back into the program's type. The connection
 * and the delegate pointer sit in a shared state object that the click handler refers to weakly.
 * Listing and removing never open a connection.
 */
#include "app/alerts/OVUserNotificationCenter.h"

#include "platform/foundation/Log.h"
#include "platform/system/DesktopNotifications.h"

#include <mutex>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kLogComponent = "notifications";
constexpr const char* kErrorDomain = "OVUserNotificationCenter";
constexpr int64_t kNotPresentedError = 1;

// A function-local static is built on first use, so the mutex is ready even for a call made during
// static initialization.
std::mutex& defaultCenterMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold the mutex above while they use the returned reference.
std::shared_ptr<OVUserNotificationCenter>& defaultCenter() {
    static std::shared_ptr<OVUserNotificationCenter> center;
    return center;
}

// Undoes the escaping done on delivery, so callers get the text they passed in. The title is
// posted as it is and needs no such step.
OVUserNotification notificationOf(const sys::DesktopNotifications::Delivered& delivered) {
    return OVUserNotification::fromCentre(delivered.identifier, delivered.notification.title,
                                          OVUserNotificationCenter::unescapedBody(delivered.notification.body),
                                          delivered.notification.userInfo);
}

} // namespace

struct OVUserNotificationCenter::State {
    Options options;
    Delegate* delegate = nullptr;
    std::unique_ptr<sys::DesktopNotifications> desktop;
};

std::shared_ptr<OVUserNotificationCenter> OVUserNotificationCenter::defaultUserNotificationCenter() {
    std::lock_guard lock(defaultCenterMutex());
    if (!defaultCenter()) {
        defaultCenter() = std::make_shared<OVUserNotificationCenter>();
    }
    return defaultCenter();
}

void OVUserNotificationCenter::setDefaultUserNotificationCenter(std::shared_ptr<OVUserNotificationCenter> center) {
    std::lock_guard lock(defaultCenterMutex());
    // Only this reference is replaced; whoever holds the former centre keeps it alive.
    defaultCenter() = std::move(center);
}

OVUserNotificationCenter::OVUserNotificationCenter(Options options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
}

OVUserNotificationCenter::~OVUserNotificationCenter() = default;

OVUserNotificationCenter::Delegate* OVUserNotificationCenter::delegate() const {
    return state_->delegate;
}

void OVUserNotificationCenter::setDelegate(Delegate* delegate) {
    state_->delegate = delegate;
}

// Returns at once when connected. After a failure the connection pointer stays null, so the next
// delivery tries again.
fnd::Status OVUserNotificationCenter::connect() {
    if (state_->desktop) {
        return fnd::Status::success();
    }
    auto desktop = sys::DesktopNotifications::start({state_->options.sessionBusAddress, {}, {}});
    if (!desktop) {
        return desktop.error();
    }
    state_->desktop = std::move(*desktop);
    // The handler holds the state weakly: a click that arrives after the centre went does nothing.
    std::weak_ptr<State> weak = state_;
    state_->desktop->setActivationHandler(
        [this, weak](const sys::DesktopNotifications::Delivered& delivered, const std::string& action) {
            const std::shared_ptr<State> state = weak.lock();
            // The state is tested before its delegate is read. The delegate is looked up at click
            // time, so one set after the connection was made still hears of clicks.
            if (!state || action != sys::DesktopNotifications::kDefaultAction || !state->delegate) {
                return;
            }
            state->delegate->userNotificationCenterDidActivateNotification(*this, notificationOf(delivered));
        });
    return fnd::Status::success();
}

fnd::Expected<uint32_t> OVUserNotificationCenter::deliverNotification(const OVUserNotification& notification) {
    // Asked before connecting, so a declined notification gives its own error even where no
    // notification server runs.
    if (state_->delegate && !state_->delegate->userNotificationCenterShouldPresentNotification(*this, notification)) {
        return fnd::Error(kErrorDomain, kNotPresentedError);
    }
    if (fnd::Status connected = connect(); !connected) {
        fnd::Log::error(kLogComponent, "no notification server: " + connected.error().localizedDescription());
        return connected.error();
    }
    // The remote mark and payload travel with the notification, so that a later click or listing
    // can restore them.
    sys::DesktopNotifications::Notification posted{
        notification.title, escapedBody(notification.informativeText), {}, notification.centreUserInfo()};
    fnd::Expected<uint32_t> identifier = state_->desktop->post(posted);
    if (!identifier) {
        fnd::Log::error(kLogComponent, "a notification was not shown: " + identifier.error().localizedDescription());
    }
    return identifier;
}

std::vector<OVUserNotification> OVUserNotificationCenter::deliveredNotifications() const {
    std::vector<OVUserNotification> notifications;
    // Without a connection this centre has delivered nothing, and the list is empty.
    if (state_->desktop) {
        for (const auto& delivered : state_->desktop->deliveredNotifications()) {
            notifications.push_back(notificationOf(delivered));
        }
    }
    return notifications;
}

void OVUserNotificationCenter::removeDeliveredNotification(const OVUserNotification& notification) {
    // Identifier 0 marks a notification that was not delivered, so there is nothing to remove.
    if (state_->desktop && notification.identifier != 0) {
        state_->desktop->removeDelivered(notification.identifier);
    }
}

void OVUserNotificationCenter::removeAllDeliveredNotifications() {
    if (state_->desktop) {
        state_->desktop->removeAllDelivered();
    }
}

// Works in one pass over the original characters, so the ampersands it adds are not escaped again:
// "a<b&c" becomes "a&lt;b&amp;c".
std::string OVUserNotificationCenter::escapedBody(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Replaces each entity once and moves past it without reading the result again. So "&amp;lt;"
// gives "&lt;" and not "<", which makes this the exact inverse of the escaping.
std::string OVUserNotificationCenter::unescapedBody(const std::string& text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            // Near the end the piece is cut short and cannot equal an entity, so an unfinished
            // "&am" is copied as it stands.
            if (std::string_view(text).substr(i, entity.size()) == entity) {
                plain += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        // Other entities, such as "&quot;", also pass through character by character.
        if (!replaced) {
            plain += text[i++];
        }
    }
    return plain;
}
