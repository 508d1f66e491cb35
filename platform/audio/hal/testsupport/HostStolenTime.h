#pragma once

#include <cstdint>
#include <string>

namespace hal::test {

// The share of this machine's CPU time its host (a hypervisor running it beside other guests) kept for itself since
// construction, from the kernel's "steal" count. A virtual machine whose CPUs are taken away for milliseconds at a
// time breaks every real-time stream on it, the server's own included: a continuity check measures the program only
// where this stays near zero.
class HostStolenTime {
public:
    HostStolenTime();

    // Stolen time over all CPU time since construction, 0 to 1; 0 where the kernel counts none.
    double share() const;

    // A continuity check means what it says only below this share.
    static constexpr double kMostForContinuityChecks = 0.01;

    // Empty while the share stays below that; otherwise why a check of what real-time streams lost cannot be told
    // from the machine's doing, with the share: what a test reports as it skips the check.
    std::string whyNotJudged() const;

private:
    struct Counts {
        uint64_t steal = 0;
        uint64_t total = 0;
    };
    static Counts read();

    Counts start_;
};

} // namespace hal::test
