/*
 * Plays logind for a test: it answers calls on the manager and on one session object, and keeps a
 * record of each inhibitor it hands out. An inhibitor is the writing end of a pipe whose reading
 * end stays in the record, so whether it is still held is found by polling rather than by any
 * message from the holder. Handlers and the public methods' tasks both run on the service thread,
 * which lets them share State without a lock.
 */
#include "platform/system/testsupport/FakeLogind.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sys::test {

struct FakeLogind::State {
    sd_bus_slot* manager = nullptr;
    sd_bus_slot* session = nullptr;
    struct Record {
        Inhibitor facts;
        // Our end of the pipe: it reads as hung up once the holder closed theirs.
        int end = -1;
    };
    // Records are only ever added, so a released inhibitor stays in the list and is merely
    // reported as no longer held.
    std::vector<Record> records;
    int restarts = 0;
    // An int because sd-bus reads a "b" argument as an int.
    int active = 1;

    ~State() {
        sd_bus_slot_unref(manager);
        sd_bus_slot_unref(session);
        for (const Record& record : records) {
            close(record.end);
        }
    }

    static bool held(const Record& record) {
        pollfd fd = {record.end, POLLIN, 0};
        // With a zero timeout poll returns 0 while nothing has happened on the pipe, which means a
        // writing end is still open. A hang-up is reported even though only POLLIN was asked for,
        // and makes the result 1.
        return poll(&fd, 1, 0) == 0;
    }

    static int inhibit(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        const char *what, *who, *why, *mode;
        if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) {
            return -EINVAL;
        }
        int ends[2];
        // Close-on-exec keeps a program started by the test from inheriting an end, which would
        // make a released inhibitor look held.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return -errno;
        }
        self->records.push_back({{what, who, why, mode, true}, ends[0]});
        // The message takes its own duplicate of the descriptor.
        const int r = sd_bus_reply_method_return(message, "h", ends[1]);
        // Our copy of the writing end has to go, or the pipe would never hang up when the client
        // closes its own.
        close(ends[1]);
        return r;
    }

    static int sessionByPid(sd_bus_message* message, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(message, "o", kSessionPath);
    }

    static int reboot(sd_bus_message* message, void* userdata, sd_bus_error*) {
        ++static_cast<State*>(userdata)->restarts;
        return sd_bus_reply_method_return(message, "");
    }

    static int getActive(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                         sd_bus_error*) {
        return sd_bus_message_append(reply, "b", static_cast<State*>(userdata)->active);
    }
};

namespace {

const sd_bus_vtable kManagerTable[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::State::inhibit, 0),
                                       SD_BUS_METHOD("GetSessionByPID", "u", "o", &FakeLogind::State::sessionByPid, 0),
                                       SD_BUS_METHOD("Reboot", "b", "", &FakeLogind::State::reboot, 0),
                                       SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
                                       SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
                                       SD_BUS_VTABLE_END};

const sd_bus_vtable kSessionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Active", "b", &FakeLogind::State::getActive, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

} // namespace

FakeLogind::FakeLogind(const std::string& address)
    : state_(std::make_shared<State>()), service_(std::make_unique<BusServiceThread>(address)) {
    service_->run([this](sd_bus* bus) {
        // Stops at the first failure, and takes the name last so that both objects are in place
        // when clients notice it.
        ready_ = sd_bus_add_object_vtable(bus, &state_->manager, "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", kManagerTable, state_.get()) >= 0 &&
                 sd_bus_add_object_vtable(bus, &state_->session, kSessionPath, "org.freedesktop.login1.Session",
                                          kSessionTable, state_.get()) >= 0 &&
                 sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0;
    });
}

FakeLogind::~FakeLogind() {
    // Ends the thread before State closes the pipes and drops the slots.
    service_.reset();
}

void FakeLogind::emitPrepareForSleep(bool sleeping) {
    service_->run([sleeping](sd_bus* bus) {
        sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                           static_cast<int>(sleeping));
    });
}

void FakeLogind::emitPrepareForShutdown(bool shuttingDown) {
    service_->run([shuttingDown](sd_bus* bus) {
        sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", "b",
                           static_cast<int>(shuttingDown));
    });
}

void FakeLogind::setSessionActive(bool active) {
    service_->run([this, active](sd_bus* bus) {
        // Set before the emission below, which calls getActive for the value it puts in the
        // signal.
        state_->active = active;
        sd_bus_emit_properties_changed(bus, kSessionPath, "org.freedesktop.login1.Session", "Active", nullptr);
    });
}

std::vector<FakeLogind::Inhibitor> FakeLogind::inhibitors() {
    std::vector<Inhibitor> taken;
    service_->run([&](sd_bus*) {
        for (const State::Record& record : state_->records) {
            taken.push_back(record.facts);
            // The stored flag is the one from the moment of handing out; the present state is
            // polled here for each copy.
            taken.back().held = State::held(record);
        }
    });
    return taken;
}

int FakeLogind::inhibitorsTaken() {
    int taken = 0;
    for (const Inhibitor& inhibitor : inhibitors()) {
        // Adds 1 for a match and 0 otherwise: modes "delay", "block", "delay" give 2.
        taken += inhibitor.mode == "delay";
    }
    return taken;
}

bool FakeLogind::inhibitorHeld() {
    bool held = false;
    for (const Inhibitor& inhibitor : inhibitors()) {
        if (inhibitor.mode == "delay") {
            // Each match overwrites the one before, so the last decides: a first one still held
            // and a second one released give false.
            held = inhibitor.held;
        }
    }
    return held;
}

int FakeLogind::heldInhibitors(const std::string& what, const std::string& mode) {
    int held = 0;
    for (const Inhibitor& inhibitor : inhibitors()) {
        held += inhibitor.held && inhibitor.what == what && inhibitor.mode == mode;
    }
    return held;
}

int FakeLogind::restartRequests() {
    int restarts = 0;
    service_->run([&](sd_bus*) { restarts = state_->restarts; });
    return restarts;
}

} // namespace sys::test
