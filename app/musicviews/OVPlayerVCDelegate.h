#pragma once

// What the mini player asks of the bar that owns it: the one-second progress timer runs while it shows playing.
class OVPlayerVCDelegate {
public:
    virtual ~OVPlayerVCDelegate() = default;

    virtual void startPlayTimer() = 0;
    virtual void stopPlayTimer() = 0;
};
