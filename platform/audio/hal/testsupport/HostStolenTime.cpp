#include "platform/audio/hal/testsupport/HostStolenTime.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace hal::test {

namespace {

constexpr int64_t kProbePeriodNs = 2'000'000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

HostStolenTime::HostStolenTime() : start_(read()), probe_([this] { probe(); }) {}

HostStolenTime::~HostStolenTime() {
    stop_ = true;
    probe_.join();
}

// Sleeps to absolute deadlines so that one late wake-up does not move the next.
void HostStolenTime::probe() {
    int64_t due = monotonicNs() + kProbePeriodNs;
    while (!stop_.load()) {
        const timespec at{time_t(due / 1'000'000'000), long(due % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const int64_t now = monotonicNs();
        if (now - due > longestLateNs_.load()) {
            longestLateNs_ = now - due;
        }
        due = std::max(due + kProbePeriodNs, now + kProbePeriodNs / 2);
    }
}

double HostStolenTime::longestHoldUpMs() const {
    return double(longestLateNs_.load()) / 1e6;
}

double HostStolenTime::share() const {
    const Counts now = read();
    const uint64_t total = now.total - start_.total;
    return total > 0 ? double(now.steal - start_.steal) / double(total) : 0.0;
}

std::string HostStolenTime::whyNotJudged() const {
    const double stolen = share();
    const double heldUp = longestHoldUpMs();
    if (stolen < kMostForContinuityChecks && heldUp < kLongestHoldUpForContinuityChecksMs) {
        return {};
    }
    return "the host took " + std::to_string(stolen * 100) +
           " % of this virtual machine's CPU time and held a sleeping " + "thread up to " + std::to_string(heldUp) +
           " ms past its wake-up: what the streams lost cannot be told from the program's doing";
}

HostStolenTime::Counts HostStolenTime::read() {
    // The first line sums every CPU: user nice system idle iowait irq softirq steal guest guest_nice, in ticks.
    // Guest time is already inside user and nice, so it is not counted twice.
    std::ifstream stat("/proc/stat");
    std::string line;
    Counts counts;
    if (!std::getline(stat, line) || line.rfind("cpu ", 0) != 0) {
        return counts;
    }
    std::istringstream fields(line.substr(4));
    uint64_t value = 0;
    for (int i = 0; i < 8 && fields >> value; ++i) {
        counts.total += value;
        if (i == 7) {
            counts.steal = value;
        }
    }
    return counts;
}

} // namespace hal::test
