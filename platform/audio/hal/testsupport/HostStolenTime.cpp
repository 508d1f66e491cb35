#include "platform/audio/hal/testsupport/HostStolenTime.h"

#include <fstream>
#include <sstream>
#include <string>

namespace hal::test {

HostStolenTime::HostStolenTime() : start_(read()) {}

double HostStolenTime::share() const {
    const Counts now = read();
    const uint64_t total = now.total - start_.total;
    return total > 0 ? double(now.steal - start_.steal) / double(total) : 0.0;
}

std::string HostStolenTime::whyNotJudged() const {
    const double stolen = share();
    if (stolen < kMostForContinuityChecks) {
        return {};
    }
    return "the host took " + std::to_string(stolen * 100) +
           " % of this virtual machine's CPU time: what the streams lost cannot be told from the program's doing";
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
