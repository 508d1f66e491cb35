/*
 * Keeps a refusal count and an end of wait for each refused host and answers from them whether it
 * may be asked about again. Both mayAsk() and refused() drop long quiet entries first, so a stale
 * count cannot lengthen a new wait. The caller passes the time, which must come from one clock
 * throughout.
 */
#include "frameworks/nearbykit/LTInviteBackoff.h"

#include <algorithm>
#include <cmath>

bool LTInviteBackoff::mayAsk(const std::string& source, double now) {
    forgetQuiet(now);
    return waitLeft(source, now) <= 0;
}

void LTInviteBackoff::refused(const std::string& source, double now) {
    forgetQuiet(now);
    auto found = sources_.find(source);
    if (found == sources_.end()) {
        // Room is made only for a host that is new; a known one updates its entry in place.
        if (sources_.size() >= kMaxSources) {
            sources_.erase(std::min_element(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) {
                return a.second.waitUntil < b.second.waitUntil;
            }));
        }
        found = sources_.emplace(source, Entry{}).first;
    }
    Entry& entry = found->second;
    entry.refusals = std::min(entry.refusals + 1, 32);
    // The first refusal gives 30 * 1, the fifth 30 * 16 = 480; the sixth would give 960 and is
    // held at 900.
    const double wait = std::min(kLongestWait, kFirstWait * std::ldexp(1.0, entry.refusals - 1));
    entry.waitUntil = now + wait;
}

void LTInviteBackoff::accepted(const std::string& source) {
    sources_.erase(source);
}

double LTInviteBackoff::waitLeft(const std::string& source, double now) const {
    const auto found = sources_.find(source);
    return found == sources_.end() ? 0.0 : std::max(0.0, found->second.waitUntil - now);
}

void LTInviteBackoff::forgetQuiet(double now) {
    std::erase_if(sources_, [now](const auto& item) { return item.second.waitUntil + kLongestWait <= now; });
}
