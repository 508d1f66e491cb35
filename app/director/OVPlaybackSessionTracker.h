#pragma once

// The analytics' record of how long processed sound plays, keyed by the player that plays it. Main thread only.
class OVPlaybackSessionTracker {
public:
    virtual ~OVPlaybackSessionTracker() = default;

    virtual void startPlaybackSession(const void* sender) = 0;
    virtual void endPlaybackSession(const void* sender) = 0;
};
