#pragma once

// What the progress slider's cell asks of the mini player while the knob is dragged: playback pauses at the first
// drag step and resumes on release, so a position can be chosen without the audio running on.
class OVPlayerSliderDelegate {
public:
    virtual ~OVPlayerSliderDelegate() = default;

    virtual void pausePlaybackForScrubbing() = 0;
    virtual void resumePlaybackAfterScrubbing() = 0;
};
