/*
 * Answers requests for real-time priority and nice levels on a test's bus, under the name, path
 * and interface that DesktopRealtimeKit gives. connect() registers the method table and takes the
 * name, and must succeed before serve() handles calls on the calling thread until its stop
 * descriptor fires. A method handler reads its arguments and passes them to a grant function,
 * which asks the bus who is calling, has a refusal function check the request against the limits
 * and /proc, and then changes the thread's scheduling. An empty refusal string means granted.
 */
#include "platform/audio/hal/testsupport/TestRealtimeBroker.h"

#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace hal::test {

namespace {

using Limits = TestRealtimeBroker::Limits;

struct Owner {
    pid_t process = -1;
    uid_t realUser = 0;
    uid_t effectiveUser = 0;
};

// The process a thread belongs to and its users, from the kernel's own account; false when there is no such thread.
bool ownerOf(pid_t pid, pid_t tid, Owner& owner) {
    // A thread that is not in that process has no such file; the stream then yields no lines and
    // both flags stay false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    bool haveProcess = false;
    bool haveUsers = false;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Tgid:", 0) == 0) {
            owner.process = pid_t(std::stol(line.substr(5)));
            haveProcess = true;
        } else if (line.rfind("Uid:", 0) == 0) {
            unsigned long real = 0;
            unsigned long effective = 0;
            // The line lists the real, effective, saved and file system ids in that order; the
            // first two are taken.
            haveUsers = std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) == 2;
            owner.realUser = uid_t(real);
            owner.effectiveUser = uid_t(effective);
        }
    }
    return haveProcess && haveUsers;
}

// A process's hard real-time CPU limit in microseconds; none when unlimited or unknown. Read from /proc, which
// needs no right to change another user's limits (prlimit would, even to read them).
std::optional<uint64_t> realtimeCpuLimitOf(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    const std::string label = "Max realtime timeout";
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind(label, 0) != 0) {
            continue;
        }
        char soft[32] = {};
        char hard[32] = {};
        // The line holds the soft limit, the hard limit and the unit. The widths leave room for
        // the terminating zero in the 32-byte buffers.
        if (std::sscanf(line.c_str() + label.size(), "%31s %31s", soft, hard) != 2 ||
            std::strcmp(hard, "unlimited") == 0) {
            return std::nullopt;
        }
        return std::strtoull(hard, nullptr, 10);
    }
    return std::nullopt;
}

std::string refusalOfThread(uid_t peer, pid_t pid, pid_t tid) {
    Owner owner;
    // The process is compared as well because /proc also opens under the id of a thread that is
    // not its process's first. If thread 1235 belongs to process 1234, naming 1235 as the process
    // finds a status, but its Tgid is 1234 and the request is refused.
    if (pid <= 0 || tid <= 0 || !ownerOf(pid, tid, owner) || owner.process != pid) {
        return "no thread " + std::to_string(tid) + " in process " + std::to_string(pid);
    }
    // Both ids must match, so a program running with another user's effective id is refused
    // whichever of the two users asks.
    if (owner.realUser != peer || owner.effectiveUser != peer) {
        return "thread " + std::to_string(tid) + " is not of the asking user";
    }
    return {};
}

// The asking peer's user and process, as the bus saw them when it connected.
int peerOf(sd_bus_message* m, uid_t& user, pid_t& process) {
    sd_bus_creds* creds = nullptr;
    int r = sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID | SD_BUS_CREDS_PID, &creds);
    if (r >= 0 && (r = sd_bus_creds_get_euid(creds, &user)) >= 0) {
        r = sd_bus_creds_get_pid(creds, &process);
    }
    // Reached on failure too; creds is then possibly still null, which unref accepts.
    sd_bus_creds_unref(creds);
    return r;
}

// The reason goes through "%s" so that a percent sign in it is not read as a format. The result is
// that of sending the reply, so a handler can return it as its own.
int refuse(sd_bus_message* m, const std::string& why) {
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED, "%s", why.c_str());
}

int grantRealtime(sd_bus_message* m, const Limits& limits, pid_t process, uint64_t thread, uint32_t priority) {
    uid_t user = 0;
    pid_t peerProcess = 0;
    if (const int r = peerOf(m, user, peerProcess); r < 0) {
        return refuse(m, std::string("the asking peer is unknown: ") + std::strerror(-r));
    }
    // 0 stands for the calling process, which the methods without a process argument pass.
    if (process == 0) {
        process = peerProcess;
    }
    const std::string why = TestRealtimeBroker::refusalOfRealtime(user, process, pid_t(thread), priority, limits);
    if (!why.empty()) {
        return refuse(m, why);
    }
    sched_param parameters{};
    parameters.sched_priority = int(priority);
    // Given a thread id, this changes that one thread and not its whole process. Reset on fork
    // keeps threads and children it starts from inheriting the real-time policy.
    if (sched_setscheduler(pid_t(thread), SCHED_RR | SCHED_RESET_ON_FORK, &parameters) != 0) {
        return sd_bus_reply_method_errno(m, errno, nullptr);
    }
    return sd_bus_reply_method_return(m, "");
}

int grantNiceLevel(sd_bus_message* m, const Limits& limits, pid_t process, uint64_t thread, int32_t nice) {
    uid_t user = 0;
    pid_t peerProcess = 0;
    if (const int r = peerOf(m, user, peerProcess); r < 0) {
        return refuse(m, std::string("the asking peer is unknown: ") + std::strerror(-r));
    }
    if (process == 0) {
        process = peerProcess;
    }
    const std::string why = TestRealtimeBroker::refusalOfNiceLevel(user, process, pid_t(thread), nice, limits);
    if (!why.empty()) {
        return refuse(m, why);
    }
    sched_param parameters{};
    // The policy is set first because a nice level has no effect on a real-time thread: one
    // granted real time earlier goes back to normal scheduling here. That policy demands priority
    // 0, which the zeroed parameters give. On Linux, setpriority with a thread id affects that
    // thread alone.
    if (sched_setscheduler(pid_t(thread), SCHED_OTHER | SCHED_RESET_ON_FORK, &parameters) != 0 ||
        setpriority(PRIO_PROCESS, id_t(thread), nice) != 0) {
        return sd_bus_reply_method_errno(m, errno, nullptr);
    }
    return sd_bus_reply_method_return(m, "");
}

int makeThreadRealtime(sd_bus_message* m, void* data, sd_bus_error*) {
    uint64_t thread = 0;
    uint32_t priority = 0;
    // A negative result returned from a handler makes sd-bus send the error reply itself.
    if (const int r = sd_bus_message_read(m, "tu", &thread, &priority); r < 0) {
        return r;
    }
    return grantRealtime(m, *static_cast<const Limits*>(data), 0, thread, priority);
}

int makeThreadRealtimeWithPid(sd_bus_message* m, void* data, sd_bus_error*) {
    uint64_t process = 0;
    uint64_t thread = 0;
    uint32_t priority = 0;
    if (const int r = sd_bus_message_read(m, "ttu", &process, &thread, &priority); r < 0) {
        return r;
    }
    // Refused here, as grantRealtime would take 0 to mean the caller's own process.
    if (process == 0) {
        return refuse(m, "no process named");
    }
    return grantRealtime(m, *static_cast<const Limits*>(data), pid_t(process), thread, priority);
}

int makeThreadHighPriority(sd_bus_message* m, void* data, sd_bus_error*) {
    uint64_t thread = 0;
    int32_t nice = 0;
    if (const int r = sd_bus_message_read(m, "ti", &thread, &nice); r < 0) {
        return r;
    }
    return grantNiceLevel(m, *static_cast<const Limits*>(data), 0, thread, nice);
}

int makeThreadHighPriorityWithPid(sd_bus_message* m, void* data, sd_bus_error*) {
    uint64_t process = 0;
    uint64_t thread = 0;
    int32_t nice = 0;
    if (const int r = sd_bus_message_read(m, "tti", &process, &thread, &nice); r < 0) {
        return r;
    }
    // The same rule as for real time: 0 must not fall back to the caller's process.
    if (process == 0) {
        return refuse(m, "no process named");
    }
    return grantNiceLevel(m, *static_cast<const Limits*>(data), pid_t(process), thread, nice);
}

int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data, sd_bus_error*) {
    const auto& limits = *static_cast<const Limits*>(data);
    // The type appended must match the one the table declares: a 64-bit "x" for this property, a
    // 32-bit "i" for the other two.
    if (std::strcmp(name, "RTTimeUSecMax") == 0) {
        return sd_bus_message_append(reply, "x", limits.rtTimeUSecMax);
    }
    return sd_bus_message_append(reply, "i",
                                 std::strcmp(name, "MaxRealtimePriority") == 0 ? limits.maxRealtimePriority
                                                                               : limits.minNiceLevel);
}

// Unprivileged: any user may ask; the broker decides itself whom it grants.
const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", makeThreadRealtime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadRealtimeWithPID", "ttu", "", makeThreadRealtimeWithPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", makeThreadHighPriority, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadHighPriorityWithPID", "tti", "", makeThreadHighPriorityWithPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("MaxRealtimePriority", "i", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinNiceLevel", "i", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

} // namespace

std::string TestRealtimeBroker::refusalOfRealtime(uid_t peer, pid_t pid, pid_t tid, int64_t priority,
                                                  const Limits& limits) {
    // The priority comes in as 64 bits, so an unsigned 4294967295 from the message stays large and
    // is refused instead of turning into -1.
    if (priority < sched_get_priority_min(SCHED_RR) || priority > limits.maxRealtimePriority) {
        return "priority " + std::to_string(priority) + " is outside 1.." + std::to_string(limits.maxRealtimePriority);
    }
    if (std::string why = refusalOfThread(peer, pid, tid); !why.empty()) {
        return why;
    }
    // The hard limit: the soft one only warns, and the process may raise it again up to the hard one.
    if (const std::optional<uint64_t> hard = realtimeCpuLimitOf(pid); !hard || *hard > uint64_t(limits.rtTimeUSecMax)) {
        // With a maximum of 200000 us, a hard limit of 200000 passes, while 200001, an unlimited
        // one or one that cannot be read is refused. The limit lets the kernel end a process whose
        // real-time thread never blocks.
        return "process " + std::to_string(pid) + " has no real-time CPU limit of at most " +
               std::to_string(limits.rtTimeUSecMax) + " us";
    }
    return {};
}

// Asks for no CPU limit, since a thread under normal scheduling cannot starve the others as a
// real-time one can. 19 is the weakest nice level Linux has.
std::string TestRealtimeBroker::refusalOfNiceLevel(uid_t peer, pid_t pid, pid_t tid, int64_t nice,
                                                   const Limits& limits) {
    if (nice < limits.minNiceLevel || nice > 19) {
        return "nice level " + std::to_string(nice) + " is outside " + std::to_string(limits.minNiceLevel) + "..19";
    }
    return refusalOfThread(peer, pid, tid);
}

TestRealtimeBroker::TestRealtimeBroker() : limits_(Limits{}) {}

TestRealtimeBroker::TestRealtimeBroker(Limits limits) : limits_(limits) {}

// The slot goes before the bus it is registered on, and flushing sends replies still queued. Both
// calls accept null, so a broker that never connected can be destroyed too.
TestRealtimeBroker::~TestRealtimeBroker() {
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

bool TestRealtimeBroker::connect(const std::string& address, std::string* why) {
    int r = sd_bus_new(&bus_);
    // Stops at the first step that fails, with r holding its negative errno. The table keeps a
    // pointer to limits_, so this object must stay where it is while the bus is in use.
    if (r >= 0 && (r = sd_bus_set_address(bus_, address.c_str())) >= 0 &&
        (r = sd_bus_set_bus_client(bus_, 1)) >= 0 && (r = sd_bus_start(bus_)) >= 0 &&
        (r = sd_bus_add_object_vtable(bus_, &slot_, DesktopRealtimeKit::kPath, DesktopRealtimeKit::kInterface,
                                      kTable, const_cast<Limits*>(&limits_))) >= 0) {
        // The name comes last, so that a client that sees it finds the object already in place.
        // With no flags, a name that already has an owner is an error and not a place in a queue.
        r = sd_bus_request_name(bus_, DesktopRealtimeKit::kService, 0);
    }
    if (r < 0 && why != nullptr) {
        *why = std::string("the real-time broker could not take its name on the bus: ") + std::strerror(-r);
    }
    return r >= 0;
}

void TestRealtimeBroker::serve(int stopFd) {
    if (bus_ == nullptr) {
        return;
    }
    while (true) {
        int r = 0;
        // Drained to 0 before sleeping: messages already read from the socket into the bus's queue
        // would not wake poll.
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {
        }
        if (r < 0) {
            return;
        }
        // The timeout is an absolute time in microseconds on CLOCK_MONOTONIC, and UINT64_MAX means
        // there is none, which leaves poll waiting without limit.
        uint64_t until = UINT64_MAX;
        sd_bus_get_timeout(bus_, &until);
        int wait = -1;
        if (until != UINT64_MAX) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const uint64_t nowMicros = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
            // Rounded up, so that poll does not wake just before the time and spin: 1500 us ahead
            // gives (1500 + 999) / 1000 = 2 ms. The cap of a minute keeps the value within an int;
            // waking early just goes round the loop again.
            wait = until <= nowMicros ? 0 : int(std::min<uint64_t>((until - nowMicros + 999) / 1000, 60'000));
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus_), short(sd_bus_get_events(bus_)), 0}, {stopFd, POLLIN, 0}};
        // After an interrupting signal revents are still the zeros set above, so the loop goes on.
        if (poll(fds, 2, wait) < 0 && errno != EINTR) {
            return;
        }
        // Any event counts, so closing the other end of a pipe stops the broker as well as writing
        // to it. The descriptor is not read and stays readable for others. poll ignores a negative
        // one, and serving then ends only with an error.
        if (fds[1].revents != 0) {
            return;
        }
    }
}

} // namespace hal::test
