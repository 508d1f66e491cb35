/*
 * Serves a tray watcher's object on a bus and keeps lists of the items and hosts that register.
 * Method calls, property reads and name changes arrive as sd-bus callbacks on the peer's thread,
 * while tests query the same lists from their own, so one mutex guards both. The callbacks change
 * the lists under the lock and send the matching signals after releasing it. The constructor
 * exports the object before taking the bus name, so whoever sees the name finds the object behind
 * it.
 */
#include "platform/ui/testsupport/FakeStatusNotifierWatcher.h"

#include "platform/ui/StatusNotifierItem.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace ui::test {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";

} // namespace

// Handed to sd-bus as the callbacks' userdata, so it must stay at one address and outlive the
// peer's thread. It is public in the header because the method table below, outside the class,
// names its functions.
struct FakeStatusNotifierWatcher::State {
    mutable std::mutex mutex;
    // In order of registration, without duplicates.
    std::vector<std::string> items;
    // Hosts by the unique bus name of their connection.
    std::vector<std::string> hosts;

    static State& of(void* userdata) { return *static_cast<State*>(userdata); }

    // A repeated registration succeeds but adds nothing and sends no signal. Returning a negative
    // error makes sd-bus answer the caller with an error reply.
    static int registerItem(sd_bus_message* m, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        const char* given = nullptr;
        int r = sd_bus_message_read(m, "s", &given);
        if (r < 0) {
            return r;
        }
        // An item may give its object path alone; its connection is the service then.
        std::string service = given && given[0] == '/' ? std::string(sd_bus_message_get_sender(m)) + given : given;
        bool added = false;
        {
            std::lock_guard lock(self.mutex);
            if (std::find(self.items.begin(), self.items.end(), service) == self.items.end()) {
                self.items.push_back(service);
                added = true;
            }
        }
        // Sent before the reply, on the same connection, and outside the lock, which is needed for
        // the list alone.
        if (added) {
            sd_bus_emit_signal(sd_bus_message_get_bus(m), StatusNotifierItem::kWatcherPath, kInterface,
                               "StatusNotifierItemRegistered", "s", service.c_str());
        }
        return sd_bus_reply_method_return(m, "");
    }

    static int registerHost(sd_bus_message* m, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        const char* name = nullptr;
        int r = sd_bus_message_read(m, "s", &name);
        if (r < 0) {
            return r;
        }
        // Recorded by sender instead of the name given, since that unique name leaves the bus when
        // the connection closes, which nameOwnerChanged looks for. Two names registered from one
        // connection count as one host.
        std::string sender = sd_bus_message_get_sender(m);
        {
            std::lock_guard lock(self.mutex);
            if (std::find(self.hosts.begin(), self.hosts.end(), sender) == self.hosts.end()) {
                self.hosts.push_back(sender);
            }
        }
        // Unlike an item's signal, this goes out even when the host was already listed.
        sd_bus_emit_signal(sd_bus_message_get_bus(m), StatusNotifierItem::kWatcherPath, kInterface,
                           "StatusNotifierHostRegistered", "");
        return sd_bus_reply_method_return(m, "");
    }

    // Getter for all three properties, told apart by name. sd-bus has already opened the reply's
    // variant, so just the value is appended.
    static int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* userdata,
                        sd_bus_error*) {
        State& self = of(userdata);
        std::lock_guard lock(self.mutex);
        std::string_view p = name;
        if (p == "RegisteredStatusNotifierItems") {
            // After a failure `r` stays negative, so the remaining items are skipped and the error
            // is returned. With no items the array is opened and closed empty, a valid answer.
            int r = sd_bus_message_open_container(reply, 'a', "s");
            for (const std::string& item : self.items) {
                if (r >= 0) {
                    r = sd_bus_message_append(reply, "s", item.c_str());
                }
            }
            return r >= 0 ? sd_bus_message_close_container(reply) : r;
        }
        if (p == "IsStatusNotifierHostRegistered") {
            // sd-bus reads a 'b' argument as an int, hence the cast.
            return sd_bus_message_append(reply, "b", static_cast<int>(!self.hosts.empty()));
        }
        if (p == "ProtocolVersion") {
            return sd_bus_message_append(reply, "i", 0);
        }
        // Not reached for the names in the table below; it turns a table entry without a branch
        // here into an error reply.
        return -ENOENT;
    }

    // A name left the bus: an item gone, or a host's connection closed.
    static int nameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        // A new owner means the name was taken or handed over, not lost. When connection ":1.9"
        // closes, the signal reads (":1.9", ":1.9", ""), and any well-known name it held gets a
        // signal of its own.
        if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 || !name || (newOwner && *newOwner)) {
            return 0;
        }
        bool itemGone = false, lastHostGone = false;
        {
            std::lock_guard lock(self.mutex);
            auto item = std::find(self.items.begin(), self.items.end(), name);
            if (item != self.items.end()) {
                self.items.erase(item);
                itemGone = true;
            }
            auto host = std::find(self.hosts.begin(), self.hosts.end(), name);
            if (host != self.hosts.end()) {
                self.hosts.erase(host);
                // True just when this removal emptied the list: with hosts ":1.8" and ":1.9",
                // losing ":1.9" keeps it false and losing ":1.8" afterwards makes it true.
                lastHostGone = self.hosts.empty();
            }
        }
        // The flags carry the outcome out of the locked block, so the signals are sent without
        // holding the mutex.
        sd_bus* bus = sd_bus_message_get_bus(m);
        if (itemGone) {
            sd_bus_emit_signal(bus, StatusNotifierItem::kWatcherPath, kInterface, "StatusNotifierItemUnregistered", "s",
                               name);
        }
        if (lastHostGone) {
            sd_bus_emit_signal(bus, StatusNotifierItem::kWatcherPath, kInterface, "StatusNotifierHostUnregistered", "");
        }
        return 0;
    }
};

namespace {

// sd-bus refers to this table for as long as the object is exported, so it has static storage. The
// signatures must match what the handlers read and append, and the names must match those
// property() compares. The unprivileged flag opens the methods to ordinary callers.
const sd_bus_vtable kWatcherTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", FakeStatusNotifierWatcher::State::registerItem,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", FakeStatusNotifierWatcher::State::registerHost,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", FakeStatusNotifierWatcher::State::property, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", FakeStatusNotifierWatcher::State::property, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", FakeStatusNotifierWatcher::State::property, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_SIGNAL("StatusNotifierHostUnregistered", "", 0),
    SD_BUS_VTABLE_END,
};

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& busAddress)
    : state_(std::make_unique<State>()), peer_(busAddress) {
    // A plain pointer is enough for the callbacks, as peer_ is destroyed, and its thread stopped,
    // before state_.
    State* state = state_.get();
    // Shared with the job because run() can give up after 10 s; a job running later then still has
    // somewhere to write.
    auto ok = std::make_shared<std::atomic<bool>>(false);
    // Exported and named before the constructor returns, so an item made afterwards finds the watcher at once.
    peer_.run([state, ok](sd_bus* bus) {
        *ok = sd_bus_add_object_vtable(bus, nullptr, StatusNotifierItem::kWatcherPath, kInterface, kWatcherTable,
                                      state) >= 0 &&
             sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameOwnerChanged", &State::nameOwnerChanged, state) >= 0 &&
             sd_bus_request_name(bus, StatusNotifierItem::kWatcherService, 0) >= 0;
    });
    // False when any step failed or the job did not run in time. The name is requested without
    // queueing or replacing, so a bus that already has a watcher leaves this false too.
    running_ = *ok;
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() = default;

// Returns a copy made under the lock, so the caller can go through it while registrations
// continue.
std::vector<std::string> FakeStatusNotifierWatcher::registeredItems() const {
    std::lock_guard lock(state_->mutex);
    return state_->items;
}

// Looks at the list directly, with no bus call; it gives the same answer as the
// IsStatusNotifierHostRegistered property.
bool FakeStatusNotifierWatcher::isHostRegistered() const {
    std::lock_guard lock(state_->mutex);
    return !state_->hosts.empty();
}

} // namespace ui::test
