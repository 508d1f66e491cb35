/*
 * Takes a logind inhibitor through a short-lived system bus connection and keeps it for as long as
 * the returned object lives. The lock is the descriptor itself: take() duplicates it out of the
 * reply, and the destructor closes it to give the lock up.
 */
#include "platform/system/SleepInhibitor.h"

#include "platform/foundation/Bundle.h"
#include "platform/system/BusConnection.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

fnd::Expected<std::unique_ptr<SleepInhibitor>> SleepInhibitor::take(const Options& options) {
    auto connection = BusConnection::open(BusConnection::Kind::System, options.systemBusAddress);
    if (!connection) {
        return connection.error();
    }
    const std::string who = options.who.empty() ? fnd::Bundle::programName() : options.who;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method((*connection)->bus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", kWhat, who.c_str(),
                               options.why.c_str(), kMode);
    int fd = -1;
    if (r >= 0) {
        r = sd_bus_message_read(reply, "h", &fd);
    }
    // The descriptor belongs to the message; ours must outlive it (and the connection, which logind ignores).
    const int kept = r >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    // Copied before the error is freed, with the text for the code as fallback when the bus gave
    // no message.
    std::string message = error.message ? error.message : busErrorText(r);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (r < 0) {
        return fnd::Error::make("sys.bus", r, "could not keep the computer awake: " + message);
    }
    if (kept < 0) {
        return fnd::Error::make("sys.bus", errno, "could not keep the computer awake: " + busErrorText(errno));
    }
    // From here the object is the descriptor's sole owner.
    return std::unique_ptr<SleepInhibitor>(new SleepInhibitor(kept));
}

SleepInhibitor::SleepInhibitor(int descriptor) : descriptor_(descriptor) {}

SleepInhibitor::~SleepInhibitor() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

} // namespace sys
