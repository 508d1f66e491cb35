#pragma once

#include <cstdint>
#include <string>

// One player's listening session for the analytics report. A start records the time while the session has no end;
// a start after an end either carries the played time on (the pause was short) or reports the finished session and
// begins a new one (the pause was long). Sessions shorter than kMinimumReportedDuration are dropped, not reported.
// Times are fnd::Clock seconds; −1 means "not yet". Main thread only.
class OVPlayBackSession {
public:
    // The event list has no number of its own for the playback report; it follows the 3D surround report's.
    static constexpr int64_t kPlaybackSessionEvent = 50;
    // A pause up to this long (seconds) continues the same session.
    static constexpr double kSessionGap = 30.0 * 60.0;
    // Sessions with less played time than this (seconds) are too short to report.
    static constexpr double kMinimumReportedDuration = 10.0;

    explicit OVPlayBackSession(std::string playerName, double duration = 0.0);

    const std::string& playerName() const { return playerName_; }
    // The played time carried over from earlier parts of the session.
    double duration() const { return duration_; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    bool isRunning() const { return startTime_ >= 0.0 && endTime_ < 0.0; }

    void start();
    // Records now as the end of a running session; anything else is left as it is.
    void endSession();

private:
    void report(double duration) const;

    std::string playerName_;
    double duration_;
    double startTime_ = -1.0;
    double endTime_ = -1.0;
};
