#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace hal::test {

// The share of this machine's CPU time its host (a hypervisor running it beside other guests) kept for itself since
// construction, from the kernel's "steal" count, and the longest a sleeping probe thread was held past its wake-up
// meanwhile. A virtual machine whose CPUs are taken away for milliseconds at a time breaks every real-time stream on
// it, the server's own included: a continuity check measures the program only where both stay near zero. The share
// sums every CPU, the idle ones too, so a few long holds on a quiet machine show only in the probe.
class HostStolenTime {
public:
    HostStolenTime();
    ~HostStolenTime();
    HostStolenTime(const HostStolenTime&) = delete;
    HostStolenTime& operator=(const HostStolenTime&) = delete;

    // Stolen time over all CPU time since construction, 0 to 1; 0 where the kernel counts none.
    double share() const;
    // The longest the probe woke late since construction, in milliseconds.
    double longestHoldUpMs() const;

    // A continuity check means what it says only below this share and this hold-up.
    static constexpr double kMostForContinuityChecks = 0.01;
    static constexpr double kLongestHoldUpForContinuityChecksMs = 4.0;

    // Empty while both stay below those; otherwise why a check of what real-time streams lost cannot be told from
    // the machine's doing, with the figures: what a test reports as it skips the check.
    std::string whyNotJudged() const;

private:
    struct Counts {
        uint64_t steal = 0;
        uint64_t total = 0;
    };
    static Counts read();
    void probe();

    Counts start_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> longestLateNs_{0};
    std::thread probe_;
};

} // namespace hal::test
