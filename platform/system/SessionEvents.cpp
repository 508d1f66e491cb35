/*
 * Turns logind's sleep, shutdown and session signals into workspace notices, and holds a
 * descriptor that delays sleep while observers react. Starting it opens the system bus, subscribes
 * to the signals, looks up the caller's session and takes the first inhibitor. The sd-bus handlers
 * get State as a raw pointer; sleep and wake hand the main queue only weak references, so queued
 * work does nothing once State is gone. Main and global queues may both try to release the
 * descriptor, so it is swapped atomically and numbered by a generation.
 */
#include "platform/system/SessionEvents.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/system/BusConnection.h"
#include "platform/system/WorkspaceNotifications.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

// Only the pointer is captured, so the name must stay valid until the block runs; callers here
// pass the notification constants.
void postOnMain(const char* name, std::function<void()> then = {}) {
    fnd::DispatchQueue::main()->async([name, then = std::move(then)] {
        fnd::NotificationCenter::workspaceCenter().post(name);
        // Queued after the blocks the post handed to main-queue observers, so it runs once they have.
        if (then) {
            fnd::DispatchQueue::main()->async(then);
        }
    });
}

} // namespace

// Must be owned by a shared_ptr, because the sleep handler calls weak_from_this() to give queued
// blocks a reference that does not prolong its life.
struct SessionEvents::State : std::enable_shared_from_this<State> {
    Options options;
    std::unique_ptr<BusConnection> connection;
    std::vector<sd_bus_slot*> slots;
    std::string sessionPath;
    // Released from the main queue, or from a global queue once the bound has passed, whichever comes first.
    std::atomic<int> inhibitor{-1};
    // Counts the inhibitors taken, so that a late bound never releases the one taken after waking.
    std::atomic<uint64_t> generation{0};
    // The last activity reported, against which later signals are compared; it stays true when no
    // session is found.
    bool sessionActive = true;

    // The body runs before the members are destroyed, so the slots are dropped, and their handlers
    // with them, while the connection they belong to still exists.
    ~State() {
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
        releaseInhibitor();
    }

    sd_bus* bus() const { return connection->bus(); }

    // Does nothing if a descriptor is already held. A refused call is logged and not returned, so
    // start() still succeeds and holdsSleepInhibitor() then answers false.
    void takeInhibitor() {
        if (inhibitor.load() >= 0) {
            return;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The four strings are what to inhibit, who asks, why, and the mode. "delay" only
        // postpones sleep, up to logind's own limit, where "block" would forbid it.
        int r = sd_bus_call_method(bus(), kLogin, kLoginPath, kManager, "Inhibit", &error, &reply, "ssss", "sleep",
                                   options.who.c_str(), options.why.c_str(), "delay");
        int fd = -1;
        if (r >= 0) {
            r = sd_bus_message_read(reply, "h", &fd);
        }
        if (r >= 0) {
            // The descriptor belongs to the message; ours must outlive it.
            ++generation;
            // The 3 asks for the lowest free number from 3 up, clear of the standard streams.
            // Close-on-exec keeps a child program from inheriting the descriptor and prolonging
            // the delay.
            inhibitor = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        } else {
            fnd::Log::error("sys", std::string("could not delay sleep: ") +
                                       (error.message ? error.message : busErrorText(r).c_str()));
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        connection->flush();
    }

    void releaseInhibitor() {
        // The exchange lets one caller win: if the descriptor is 7, the first caller gets 7 and
        // closes it, and a second gets -1 and closes nothing.
        if (const int fd = inhibitor.exchange(-1); fd >= 0) {
            close(fd);
        }
    }

    // Schedules two releases on sleep, one behind the main-queue observers and one after the
    // bound; whichever runs second finds nothing left to close.
    static int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        int sleeping = 0;
        if (sd_bus_message_read(message, "b", &sleeping) < 0) {
            return 0;
        }
        std::weak_ptr<State> weak = self->weak_from_this();
        if (sleeping) {
            postOnMain(kWorkspaceWillSleepNotification, [weak] {
                if (auto state = weak.lock()) {
                    state->releaseInhibitor();
                }
            });
            // Observers that keep the main queue longer than the bound do not hold the machine awake.
            const uint64_t taken = self->generation.load();
            fnd::DispatchQueue::global()->after(self->options.inhibitorBound, [weak, taken] {
                // The first inhibitor has generation 1. If waking has since taken number 2, a
                // bound that captured 1 sees the mismatch and leaves the new one alone.
                if (auto state = weak.lock(); state && state->generation.load() == taken) {
                    state->releaseInhibitor();
                }
            });
        } else {
            postOnMain(kWorkspaceDidWakeNotification);
            // Queued separately and not passed as the follow-up, so taking the inhibitor does not
            // wait for observers' own blocks.
            fnd::DispatchQueue::main()->async([weak] {
                if (auto state = weak.lock()) {
                    state->takeInhibitor();
                }
            });
        }
        return 0;
    }

    static int onPrepareForShutdown(sd_bus_message* message, void*, sd_bus_error*) {
        int shuttingDown = 0;
        if (sd_bus_message_read(message, "b", &shuttingDown) >= 0 && shuttingDown) {
            postOnMain(kWorkspaceWillPowerOffNotification);
        }
        return 0;
    }

    // The signal carries an interface name, a dictionary of changed properties and a list of
    // invalidated ones; only the first two are read.
    static int onSessionProperties(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        const char* interface = nullptr;
        if (sd_bus_message_read(message, "s", &interface) < 0 || std::strcmp(interface, kSession) != 0 ||
            sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
            return 0;
        }
        // Entering returns a positive value for each entry, 0 at the end of the dictionary and a
        // negative value on error, so both of the latter end the loop.
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(message, "s", &name) < 0) {
                return 0;
            }
            int active = 0;
            if (std::strcmp(name, "Active") == 0 && sd_bus_message_enter_container(message, 'v', "b") >= 0 &&
                sd_bus_message_read(message, "b", &active) >= 0) {
                sd_bus_message_exit_container(message);
                // Repeated values post nothing: from true, the sequence false, false, true gives
                // one resign and one become-active notice.
                if (static_cast<bool>(active) != self->sessionActive) {
                    self->sessionActive = active;
                    postOnMain(active ? kWorkspaceSessionDidBecomeActiveNotification
                                      : kWorkspaceSessionDidResignActiveNotification);
                }
            } else if (sd_bus_message_skip(message, "v") < 0) {
                return 0;
            }
            sd_bus_message_exit_container(message);
        }
        return 0;
    }

    // Finds the session by this process's id. On failure the path stays empty, which start() takes
    // as having no session to follow.
    void findSession() {
        sd_bus_message* reply = nullptr;
        const char* path = nullptr;
        if (sd_bus_call_method(bus(), kLogin, kLoginPath, kManager, "GetSessionByPID", nullptr, &reply, "u",
                               static_cast<uint32_t>(getpid())) >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0) {
            // Copied because the text belongs to the reply, which is released just below.
            sessionPath = path;
        }
        sd_bus_message_unref(reply);
        if (sessionPath.empty()) {
            return;
        }
        // Stays 1 if the property cannot be read, so the session then counts as active.
        int active = 1;
        sd_bus_get_property_trivial(bus(), kLogin, sessionPath.c_str(), kSession, "Active", nullptr, 'b', &active);
        sessionActive = active;
    }
};

SessionEvents::SessionEvents(std::shared_ptr<State> state) : state_(std::move(state)) {}
SessionEvents::~SessionEvents() = default;

// Failing to open the bus or to follow a manager signal fails the start, and dropping the state
// releases the slots gathered so far. Session tracking and the inhibitor are optional: without
// them the object is still returned.
fnd::Expected<std::unique_ptr<SessionEvents>> SessionEvents::start(const Options& options) {
    auto connection = BusConnection::open(BusConnection::Kind::System, options.systemBusAddress);
    if (!connection) {
        return connection.error();
    }
    auto state = std::make_shared<State>();
    state->options = options;
    if (state->options.who.empty()) {
        state->options.who = fnd::Bundle::programName();
    }
    state->connection = std::move(*connection);
    sd_bus* bus = state->bus();
    const struct {
        const char* member;
        sd_bus_message_handler_t handler;
    } signals[] = {{"PrepareForSleep", &State::onPrepareForSleep},
                   {"PrepareForShutdown", &State::onPrepareForShutdown}};
    for (const auto& signal : signals) {
        sd_bus_slot* slot = nullptr;
        const int r =
            sd_bus_match_signal(bus, &slot, kLogin, kLoginPath, kManager, signal.member, signal.handler, state.get());
        if (r < 0) {
            return fnd::Error::make("sys.bus", r, "could not follow logind: " + busErrorText(r));
        }
        state->slots.push_back(slot);
    }
    state->findSession();
    // Has to follow findSession(), which supplies the object path to match and the activity that
    // changes are compared with.
    if (!state->sessionPath.empty()) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_match_signal(bus, &slot, kLogin, state->sessionPath.c_str(), "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &State::onSessionProperties, state.get()) >= 0) {
            state->slots.push_back(slot);
        }
    }
    state->takeInhibitor();
    state->connection->flush();
    return std::unique_ptr<SessionEvents>(new SessionEvents(std::move(state)));
}

fnd::Status SessionEvents::restart() {
    // The null slot leaves the pending call owned by the bus, and the callback uses no state. A
    // negative result means the request could not be queued; success says nothing about logind's
    // answer.
    const int r = sd_bus_call_method_async(
        state_->bus(), nullptr, kLogin, kLoginPath, kManager, "Reboot",
        [](sd_bus_message* reply, void*, sd_bus_error*) {
            if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
                fnd::Log::error("sys", std::string("the restart was refused: ") +
                                           (error->message ? error->message : error->name));
            }
            return 0;
        },
        nullptr, "b", 1);
    state_->connection->flush();
    if (r < 0) {
        return fnd::Error::make("sys.bus", r, "could not ask for a restart: " + busErrorText(r));
    }
    return {};
}

bool SessionEvents::holdsSleepInhibitor() const {
    return state_->inhibitor.load() >= 0;
}

// The path is set during start() and not changed afterwards, so the reference holds for as long as
// this object lives.
const std::string& SessionEvents::sessionPath() const {
    return state_->sessionPath;
}

} // namespace sys
