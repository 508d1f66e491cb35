/*
 * Posts notifications over the session bus and keeps a copy of each one under the identifier the
 * server returned. Signals from the server arrive in static callbacks, which copy the arguments
 * and queue the real work on the main queue. There the identifier is looked up in the kept copies,
 * so a signal about a notification that is not held is ignored. Closing or removing a notification
 * drops its copy, and later signals for it then find nothing.
 */
#include "platform/system/DesktopNotifications.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/system/BusConnection.h"

#include <systemd/sd-bus.h>

#include <map>

namespace sys {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// NotificationClosed's reason when the user dismissed the notification.
constexpr uint32_t kDismissedByUser = 2;

} // namespace

// Held by shared pointer so that queued blocks can refer to it weakly. The bus callbacks get it as
// a raw pointer instead, which stays valid because the slots are released in the destructor.
struct DesktopNotifications::State : std::enable_shared_from_this<State> {
    Options options;
    std::unique_ptr<BusConnection> connection;
    std::vector<sd_bus_slot*> slots;
    std::map<uint32_t, Notification> delivered;
    ActivationHandler activation;
    DismissalHandler dismissal;

    // This body runs before the members are destroyed, so the slots go while the connection still
    // exists.
    ~State() {
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
    }

    // Handlers run from the main queue, outside the bus's dispatch, and only while this object lives.
    void later(std::function<void(State&)> block) {
        std::weak_ptr<State> weak = weak_from_this();
        fnd::DispatchQueue::main()->async([weak, block = std::move(block)] {
            if (auto state = weak.lock()) {
                block(*state);
            }
        });
    }

    // The action text belongs to the message, so it is copied into a string before the block is
    // queued. Returning 0 lets other handlers see the message too.
    static int onActionInvoked(sd_bus_message* message, void* userdata, sd_bus_error*) {
        uint32_t identifier = 0;
        const char* action = nullptr;
        if (sd_bus_message_read(message, "us", &identifier, &action) < 0) {
            return 0;
        }
        static_cast<State*>(userdata)->later([identifier, action = std::string(action)](State& state) {
            // The lookup waits until the block runs, so a notification removed in the meantime
            // reports no activation.
            auto found = state.delivered.find(identifier);
            if (found != state.delivered.end() && state.activation) {
                state.activation({identifier, found->second}, action);
            }
        });
        return 0;
    }

    static int onClosed(sd_bus_message* message, void* userdata, sd_bus_error*) {
        uint32_t identifier = 0;
        uint32_t reason = 0;
        if (sd_bus_message_read(message, "uu", &identifier, &reason) < 0) {
            return 0;
        }
        // Any reason for closing drops the kept copy, but just the user's own dismissal reaches
        // the handler.
        static_cast<State*>(userdata)->later([identifier, reason](State& state) {
            auto found = state.delivered.find(identifier);
            if (found == state.delivered.end()) {
                return;
            }
            // The entry is moved out and erased before the handler runs, so the handler already
            // sees a list without it and may post or remove others.
            const Delivered closed{identifier, std::move(found->second)};
            state.delivered.erase(found);
            if (reason == kDismissedByUser && state.dismissal) {
                state.dismissal(closed);
            }
        });
        return 0;
    }
};

DesktopNotifications::DesktopNotifications(std::shared_ptr<State> state) : state_(std::move(state)) {}
DesktopNotifications::~DesktopNotifications() = default;

// Fails when the bus cannot be opened or a signal cannot be followed. It does not check that a
// notification server is there; that shows up in `post`.
fnd::Expected<std::unique_ptr<DesktopNotifications>> DesktopNotifications::start(const Options& options) {
    auto connection = BusConnection::open(BusConnection::Kind::Session, options.sessionBusAddress);
    if (!connection) {
        return connection.error();
    }
    auto state = std::make_shared<State>();
    state->options = options;
    if (state->options.applicationName.empty()) {
        state->options.applicationName = fnd::Bundle::programName();
    }
    state->connection = std::move(*connection);
    const std::pair<const char*, sd_bus_message_handler_t> signals[] = {{"ActionInvoked", &State::onActionInvoked},
                                                                        {"NotificationClosed", &State::onClosed}};
    for (const auto& [member, handler] : signals) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_match_signal(state->connection->bus(), &slot, kService, kPath, kInterface, member, handler,
                                          state.get());
        // Returning here destroys the state, which releases the slots already collected.
        if (r < 0) {
            return fnd::Error::make("sys.notifications", r, "could not follow notifications: " + busErrorText(r));
        }
        state->slots.push_back(slot);
    }
    state->connection->flush();
    return std::unique_ptr<DesktopNotifications>(new DesktopNotifications(std::move(state)));
}

// Each step runs only while `r` is not negative, so the first failure skips the rest and its code
// reaches the common clean-up below.
fnd::Expected<uint32_t> DesktopNotifications::post(const Notification& notification) {
    sd_bus* bus = state_->connection->bus();
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus, &call, kService, kPath, kInterface, "Notify");
    if (r >= 0) {
        // The 0 is the identifier to replace; 0 asks for a new notification.
        r = sd_bus_message_append(call, "susss", state_->options.applicationName.c_str(), 0u,
                                  state_->options.icon.c_str(), notification.title.c_str(), notification.body.c_str());
    }
    // Actions are identifier and label pairs; the default one makes a click on the body an activation.
    if (r >= 0) {
        r = sd_bus_message_open_container(call, 'a', "s");
    }
    if (r >= 0) {
        r = sd_bus_message_append(call, "ss", kDefaultAction, "");
    }
    for (const Action& action : notification.actions) {
        if (r >= 0) {
            r = sd_bus_message_append(call, "ss", action.identifier.c_str(), action.title.c_str());
        }
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(call);
    }
    if (r >= 0) {
        // No hints, and an expiry of -1, which leaves the display time to the server.
        r = sd_bus_message_append(call, "a{sv}i", 0, -1);
    }
    uint32_t identifier = 0;
    if (r >= 0) {
        // The limit is in microseconds, so this blocks for at most 5 seconds.
        r = sd_bus_call(bus, call, 5'000'000, &error, &reply);
    }
    if (r >= 0) {
        r = sd_bus_message_read(reply, "u", &identifier);
    }
    // The text is copied now because freeing the error below also frees its message.
    std::string why = error.message ? error.message : busErrorText(r);
    sd_bus_message_unref(call);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    state_->connection->flush();
    if (r < 0) {
        fnd::Log::error("sys", "could not post a notification: " + why);
        return fnd::Error::make("sys.notifications", r, "could not post a notification: " + why);
    }
    // Stored under the server's identifier once the call has succeeded, so a failed post leaves no
    // entry behind.
    state_->delivered[identifier] = notification;
    return identifier;
}

// The entry is erased before the server is asked to close it, so the closing signal that follows
// finds nothing and no dismissal is reported. An unknown identifier sends nothing.
void DesktopNotifications::removeDelivered(uint32_t identifier) {
    if (state_->delivered.erase(identifier) == 0) {
        return;
    }
    // There is no reply callback, so a failed close goes unnoticed here.
    sd_bus_call_method_async(state_->connection->bus(), nullptr, kService, kPath, kInterface, "CloseNotification",
                             nullptr, nullptr, "u", identifier);
    state_->connection->flush();
}

void DesktopNotifications::removeAllDelivered() {
    // The identifiers are collected first because `removeDelivered` erases from the map, which
    // would invalidate the loop's iterator.
    std::vector<uint32_t> identifiers;
    for (const auto& [identifier, notification] : state_->delivered) {
        identifiers.push_back(identifier);
    }
    for (uint32_t identifier : identifiers) {
        removeDelivered(identifier);
    }
}

// Returns copies in ascending order of identifier, the order of the map.
std::vector<DesktopNotifications::Delivered> DesktopNotifications::deliveredNotifications() const {
    std::vector<Delivered> result;
    for (const auto& [identifier, notification] : state_->delivered) {
        result.push_back({identifier, notification});
    }
    return result;
}

// The handler is looked up when a queued signal is processed, so a new one also gets signals
// already waiting. An empty one turns reports off.
void DesktopNotifications::setActivationHandler(ActivationHandler handler) {
    state_->activation = std::move(handler);
}

void DesktopNotifications::setDismissalHandler(DismissalHandler handler) {
    state_->dismissal = std::move(handler);
}

} // namespace sys
