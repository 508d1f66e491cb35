/*
 * Asks the RealtimeKit service over D-Bus to raise a thread's scheduling. raise opens a bus
 * connection, reads the broker's limits, lowers the process's real-time CPU limit to fit, and then
 * requests real-time scheduling, falling back to a better nice level. The helpers report errors as
 * negative errno values or as text, and the connection closes when raise returns.
 */
#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"

#include <systemd/sd-bus.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace hal {

namespace {

// The broker answers at once; a bus that does not must not hold up the stream that asked for long.
constexpr uint64_t kCallTimeoutMicros = 1'000'000;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

// Prefers the error the bus returned, such as an access denial with its message, over the bare
// errno text. `result` must be a negative errno value.
std::string errorText(int result, const sd_bus_error& error) {
    if (sd_bus_error_is_set(&error)) {
        return std::string(error.name) + (error.message ? std::string(": ") + error.message : std::string());
    }
    return std::strerror(-result);
}

// Returns a negative errno value on failure. An empty address means the system bus; any other is
// set up step by step, as a client of a bus daemon.
int openBus(const std::string& address, Bus& out) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        const int r = sd_bus_open_system(&bus);
        out.reset(bus);
        return r;
    }
    int r = sd_bus_new(&bus);
    if (r < 0) {
        return r;
    }
    // `out` owns the connection before the next steps can fail, so the early return releases it.
    out.reset(bus);
    if ((r = sd_bus_set_address(bus, address.c_str())) < 0 || (r = sd_bus_set_bus_client(bus, 1)) < 0) {
        return r;
    }
    return sd_bus_start(bus);
}

// A property of the broker; `fallback` when it does not say.
template <typename T> T property(sd_bus* bus, const char* name, char type, T fallback) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    T value = fallback;
    // Any step that fails, a timeout included, leaves `value` at the fallback.
    if (sd_bus_message_new_method_call(bus, &call, DesktopRealtimeKit::kService, DesktopRealtimeKit::kPath,
                                       "org.freedesktop.DBus.Properties", "Get") >= 0 &&
        sd_bus_message_append(call, "ss", DesktopRealtimeKit::kInterface, name) >= 0 &&
        sd_bus_call(bus, call, kCallTimeoutMicros, &error, &reply) >= 0) {
        // The reply wraps the value in a variant. `T` must be the type sd-bus writes for `type`,
        // int64_t for 'x' and int32_t for 'i', since the read goes through an untyped pointer.
        const char contents[2] = {type, '\0'};
        T read{};
        if (sd_bus_message_enter_container(reply, 'v', contents) > 0 && sd_bus_message_read_basic(reply, type, &read) > 0) {
            value = read;
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    return value;
}

// Calls a method of the broker with (thread id, level); an empty string on success, else why not.
template <typename Level> std::string ask(sd_bus* bus, const char* method, const char* signature, pid_t tid, Level level) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, DesktopRealtimeKit::kService, DesktopRealtimeKit::kPath,
                                           DesktopRealtimeKit::kInterface, method);
    if (r >= 0) {
        // The arguments are variadic and read by `signature`, so their widths must match it: 't'
        // takes 64 bits, and `level` must arrive as uint32_t for 'u' or int32_t for 'i'.
        r = sd_bus_message_append(call, signature, static_cast<uint64_t>(tid), level);
    }
    if (r >= 0) {
        r = sd_bus_call(bus, call, kCallTimeoutMicros, &error, &reply);
    }
    std::string why = r < 0 ? errorText(r, error) : std::string();
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    return why;
}

} // namespace

DesktopRealtimeKit::DesktopRealtimeKit(std::string busAddress) : address_(std::move(busAddress)) {}

// Each bus call has its own timeout, so a raise that goes through all five, three properties and
// two requests, can wait about five seconds on a silent broker.
DesktopRealtimeKit::Result DesktopRealtimeKit::raise(pid_t tid, int priority) const {
    Result result;
    Bus bus;
    if (const int r = openBus(address_, bus); r < 0) {
        result.refusal = std::string("no system bus: ") + std::strerror(-r);
        return result;
    }
    // The broker grants real-time scheduling only to a process whose real-time CPU limit is under its ceiling, so a
    // thread that spins is stopped before it takes the machine.
    const int64_t ceiling = property<int64_t>(bus.get(), "RTTimeUSecMax", 'x', 200'000);
    rlimit limit{};
    // This must come before the request. The limit belongs to the whole process, not just to
    // `tid`, and a hard limit already at or under the ceiling is left alone.
    if (ceiling > 0 && getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(ceiling))) {
        limit.rlim_max = rlim_t(ceiling);
        // The soft limit may not exceed the hard one. With a ceiling of 200000, an unlimited soft
        // limit becomes 200000 and one of 50000 stays.
        limit.rlim_cur = limit.rlim_cur == RLIM_INFINITY ? limit.rlim_max : std::min(limit.rlim_cur, limit.rlim_max);
        setrlimit(RLIMIT_RTTIME, &limit);
    }
    // When the broker does not say, the fallback is the priority asked for, which leaves it
    // uncapped.
    const int highest = property<int32_t>(bus.get(), "MaxRealtimePriority", 'i', priority);
    // Asking for 4 with a highest of 3 gives 3; the result is at least 1, the lowest real-time
    // priority.
    const int level = std::max(1, std::min(priority, highest));
    std::string why = ask(bus.get(), "MakeThreadRealtime", "tu", tid, static_cast<uint32_t>(level));
    if (why.empty()) {
        result.grant = Grant::Realtime;
        result.level = level;
        return result;
    }
    const int nice = property<int32_t>(bus.get(), "MinNiceLevel", 'i', -11);
    if (ask(bus.get(), "MakeThreadHighPriority", "ti", tid, static_cast<int32_t>(nice)).empty()) {
        result.grant = Grant::HighPriority;
        result.level = nice;
        return result;
    }
    // Reports why real-time scheduling was refused; the reason for the second refusal is dropped.
    result.refusal = why;
    return result;
}

} // namespace hal
