/*
 * Answers org.freedesktop.Notifications calls on the bus at the given address. kTable routes
 * Notify and CloseNotification to State's handlers, which record each call and reply. Outside
 * those handlers, the recorded lists are read only in functions passed to service_->run, which is
 * how posted and closed take their copies. invokeAction and dismiss use run to emit signals,
 * without comparing the identifier with what was posted.
 */
#include "platform/system/testsupport/FakeNotificationServer.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>

namespace sys::test {

struct FakeNotificationServer::State {
    sd_bus_slot* slot = nullptr;
    uint32_t nextIdentifier = 1;
    std::vector<Posted> posted;
    std::vector<uint32_t> closed;

    ~State() { sd_bus_slot_unref(slot); }

    // Reads only the first part of Notify's arguments; the hints and the timeout stay unread.
    // Identifiers start at 1 and go up by one per post, so the second notification gets 2.
    static int notify(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        const char *application, *icon, *summary, *body;
        uint32_t replaces = 0;
        char** actions = nullptr;
        if (sd_bus_message_read(message, "susss", &application, &replaces, &icon, &summary, &body) < 0 ||
            sd_bus_message_read_strv(message, &actions) < 0) {
            return -EINVAL;
        }
        Posted posted{self->nextIdentifier++, application, summary, body, {}};
        // sd_bus_message_read_strv allocates the strings and the array, so each string is freed
        // once copied and the array after the loop.
        for (char** action = actions; action && *action; ++action) {
            posted.actions.push_back(*action);
            free(*action);
        }
        free(actions);
        self->posted.push_back(posted);
        return sd_bus_reply_method_return(message, "u", posted.identifier);
    }

    static int close(sd_bus_message* message, void* userdata, sd_bus_error*) {
        uint32_t identifier = 0;
        if (sd_bus_message_read(message, "u", &identifier) < 0) {
            return -EINVAL;
        }
        static_cast<State*>(userdata)->closed.push_back(identifier);
        // Sent before the reply, so the caller gets the signal first; reason 3 means closed by a
        // CloseNotification call.
        sd_bus_emit_signal(sd_bus_message_get_bus(message), "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "NotificationClosed", "uu", identifier, 3u);
        return sd_bus_reply_method_return(message, "");
    }
};

namespace {

const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &FakeNotificationServer::State::notify, 0),
    SD_BUS_METHOD("CloseNotification", "u", "", &FakeNotificationServer::State::close, 0),
    SD_BUS_SIGNAL("ActionInvoked", "us", 0),
    SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
    SD_BUS_VTABLE_END};

} // namespace

FakeNotificationServer::FakeNotificationServer(const std::string& address)
    : state_(std::make_shared<State>()), service_(std::make_unique<BusServiceThread>(address)) {
    service_->run([this](sd_bus* bus) {
        // The object is in place before the name is taken, so a client that sees the name can
        // already call it. If either step fails, ready_ stays false.
        ready_ = sd_bus_add_object_vtable(bus, &state_->slot, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", kTable, state_.get()) >= 0 &&
                 sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) >= 0;
    });
}

FakeNotificationServer::~FakeNotificationServer() {
    // The handlers hold a plain pointer to State, so the service goes while state_ still exists.
    service_.reset();
}

std::vector<FakeNotificationServer::Posted> FakeNotificationServer::posted() {
    std::vector<Posted> posted;
    service_->run([&](sd_bus*) { posted = state_->posted; });
    return posted;
}

std::vector<uint32_t> FakeNotificationServer::closed() {
    std::vector<uint32_t> closed;
    service_->run([&](sd_bus*) { closed = state_->closed; });
    return closed;
}

void FakeNotificationServer::invokeAction(uint32_t identifier, const std::string& action) {
    service_->run([&](sd_bus* bus) {
        sd_bus_emit_signal(bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                           "us", identifier, action.c_str());
    });
}

void FakeNotificationServer::dismiss(uint32_t identifier) {
    service_->run([&](sd_bus* bus) {
        // Reason 2 means dismissed by the user.
        sd_bus_emit_signal(bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "NotificationClosed",
                           "uu", identifier, 2u);
    });
}

} // namespace sys::test
