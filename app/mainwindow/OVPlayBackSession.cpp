/*
 * Adds up one player's listening time over short pauses. Nothing is reported when a session ends:
 * the next start compares the pause with the allowed gap and reports then.
 */
#include "app/mainwindow/OVPlayBackSession.h"

#include "app/mainwindow/OVAnalyticsManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

#include <utility>

OVPlayBackSession::OVPlayBackSession(std::string playerName, double duration)
    : playerName_(std::move(playerName)), duration_(duration) {}

void OVPlayBackSession::start() {
    const double now = fnd::Clock::current()->now();
    if (endTime_ < 0.0) {
        // A second start of a running session keeps its first start, so no played time is lost.
        if (startTime_ < 0.0) {
            startTime_ = now;
        }
        return;
    }
    // An end that is not later than its start, as after the clock was set back, counts as no
    // played time.
    const double played = startTime_ >= 0.0 && endTime_ > startTime_ ? endTime_ - startTime_ : 0.0;
    if (now - endTime_ <= kSessionGap) {
        duration_ += played;
    } else {
        // Time carried from earlier parts counts too: 100 carried and 20 played report 120.
        const double total = duration_ + played;
        if (total >= kMinimumReportedDuration) {
            report(total);
        }
        duration_ = 0.0;
    }
    startTime_ = now;
    // Clearing the end is what makes the session run again.
    endTime_ = -1.0;
}

void OVPlayBackSession::endSession() {
    if (isRunning()) {
        endTime_ = fnd::Clock::current()->now();
    }
}

void OVPlayBackSession::report(double duration) const {
    OVAnalyticsManager::sharedManager()->trackWithEvent(
        kPlaybackSessionEvent,
        fnd::Dictionary{{"Player Name", fnd::Value(playerName_)}, {"Duration", fnd::Value(duration)}});
}
