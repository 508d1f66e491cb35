#pragma once

#include <cstddef>
#include <map>
#include <string>

// How long a host whose question the user refused must wait before it may raise another: 30 s after the first
// refusal, doubling with each further one up to 15 minutes, so that nobody on the local network can put the modal
// question up again and again. A host whose phone the user accepts starts afresh; one quiet for a whole longest wait
// after its last one is forgotten. At most `kMaxSources` hosts are remembered (the one whose wait ends first gives
// way). Times are the run loop's clock in seconds. Main thread only.
class LTInviteBackoff {
public:
    static constexpr double kFirstWait = 30.0;
    static constexpr double kLongestWait = 15.0 * 60.0;
    static constexpr std::size_t kMaxSources = 256;

    // Whether `source` may be asked about now.
    bool mayAsk(const std::string& source, double now);
    void refused(const std::string& source, double now);
    void accepted(const std::string& source);
    // Seconds `source` still has to wait (0 when none).
    double waitLeft(const std::string& source, double now) const;

private:
    struct Entry {
        int refusals = 0;
        double waitUntil = 0;
    };
    void forgetQuiet(double now);

    std::map<std::string, Entry> sources_;
};
