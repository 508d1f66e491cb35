/*
 * Opens a D-Bus connection through sd-bus and drives it from the main run loop. flush() sends
 * queued output and registers the descriptor for the events sd-bus wants. process() dispatches
 * when that source fires, then calls flush() again, because those events may have changed.
 */
#include "platform/system/BusConnection.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <poll.h>

namespace sys {

std::string busErrorText(int result) {
    // Takes either sign: -2 and 2 both give the text for errno 2.
    return std::strerror(result < 0 ? -result : result);
}

struct BusConnection::Watch {
    std::unique_ptr<fnd::RunLoop::Source> source;
    short events = 0;
};

fnd::Expected<std::unique_ptr<BusConnection>> BusConnection::open(Kind kind, const std::string& address) {
    sd_bus* bus = nullptr;
    int r = 0;
    if (address.empty()) {
        r = kind == Kind::System ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0) {
            r = sd_bus_set_address(bus, address.c_str());
        }
        if (r >= 0) {
            // Makes sd-bus perform the bus's Hello exchange, and has to be set before the
            // connection is started.
            r = sd_bus_set_bus_client(bus, 1);
        }
        if (r >= 0) {
            r = sd_bus_start(bus);
        }
    }
    if (r < 0) {
        sd_bus_unref(bus);
        return fnd::Error::make("sys.bus", r, "could not connect to the bus: " + busErrorText(r));
    }
    std::unique_ptr<BusConnection> connection(new BusConnection(bus));
    // Registers the first source; without it nothing would wake process().
    connection->flush();
    return connection;
}

BusConnection::BusConnection(sd_bus* bus) : bus_(bus), watch_(std::make_unique<Watch>()) {}

BusConnection::~BusConnection() {
    // The source goes first, so the run loop stops watching the descriptor before the bus closes
    // it.
    watch_.reset();
    if (bus_) {
        sd_bus_flush_close_unref(bus_);
    }
}

void BusConnection::flush() {
    sd_bus_flush(bus_);
    const int fd = sd_bus_get_fd(bus_);
    const int events = sd_bus_get_events(bus_);
    // Reading is always wanted, and a negative result counts as no events: POLLOUT alone becomes
    // POLLIN | POLLOUT.
    const short wanted = static_cast<short>((events > 0 ? events : 0) | POLLIN);
    if (fd < 0 || (watch_->source && wanted == watch_->events)) {
        return;
    }
    watch_->events = wanted;
    watch_->source =
        fnd::RunLoop::main().addFileDescriptor(fd, wanted, [this](short) { process(); }, {fnd::kRunLoopCommonModes});
}

void BusConnection::process() {
    // Bounded, so that a flood of messages cannot starve the rest of the run loop.
    for (int i = 0; i < 64; ++i) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            fnd::Log::error("sys", "the bus connection failed: " + busErrorText(r));
            watch_->source.reset();
            return;
        }
        if (r == 0) {
            flush();
            return;
        }
    }
    // Messages already read stay queued inside sd-bus, where the descriptor no longer shows them: come back for them.
    flush();
    // Expires with this object, so a call still scheduled after destruction does not touch it.
    std::weak_ptr<bool> alive = alive_;
    fnd::RunLoop::main().perform(
        [this, alive] {
            if (alive.lock()) {
                process();
            }
        },
        {fnd::kRunLoopCommonModes});
}

} // namespace sys
