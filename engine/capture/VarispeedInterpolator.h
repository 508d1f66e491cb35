#pragma once

#include <cstdint>
#include <vector>

// A short windowed-sinc interpolator for the small rate changes of drift control (rates within a few tenths of a
// percent of 1). The converter behind the format converter adds some 240 frames of delay; this one adds kHalfTaps
// (24 frames, half a millisecond at 48 kHz) and keeps aliasing and interpolation error below -100 dB for tones
// up to about a third of the sample rate, which is where its pass band ends.
//
// The kernel is a Kaiser-windowed sinc tabulated at kPhases fractional positions and interpolated linearly between
// them. The table is made once and shared; prepare() sizes the per-channel state on the main thread, and the render
// thread then only reads, copies and multiplies.
class VarispeedInterpolator {
public:
    static constexpr int kTaps = 48;
    static constexpr int kHalfTaps = kTaps / 2;
    static constexpr int kPhases = 2048;

    // Main thread: room for `channels` channels and blocks of up to `maxFrames` output frames at rates up to 1.01.
    void prepare(uint32_t channels, uint32_t maxFrames);
    uint32_t channels() const { return channels_; }
    // Forgets the input history and the fractional position. // real-time
    void reset() noexcept;

    // Input frames the next render of `frames` output frames at `rate` needs beyond those it holds. // real-time
    uint32_t inputFramesFor(uint32_t frames, double rate) const noexcept;
    // Takes `inputFrames` frames (exactly inputFramesFor(frames, rate)) of the first `channels` channels from `input`
    // and writes `frames` frames of each to `output`; a rate above 1 reads the input faster. // real-time
    void render(const float* const* input, uint32_t channels, uint32_t inputFrames, float* const* output,
                uint32_t frames, double rate) noexcept;
    // While the signal passes by at rate 1: keeps its last frames as the history the next render starts after, so that
    // taking over costs neither a fade-in from silence nor a repeat: that render reads the delay ahead. // real-time
    void pushHistory(const float* const* input, uint32_t channels, uint32_t frames) noexcept;

    // Builds the shared kernel table (once), so that no render thread builds it: prepare() does, and so must any
    // user of renderAt() before it renders.
    static void makeKernel();
    // Without state: writes `frames` frames of each of the first `channels` channels of `input` (`inputFrames` frames
    // each) as read at positions `position + k * rate`, in input frames from input[c][0]. Taps that fall outside the
    // input read as silence; firstInputFrame() and inputEnd() say which frames a read needs. // real-time
    static void renderAt(const float* const* input, uint32_t channels, uint32_t inputFrames, double position,
                         double rate, float* const* output, uint32_t frames) noexcept;
    // The first input frame, and the one past the last, that `frames` outputs from `position` at `rate` read.
    static int64_t firstInputFrame(double position) noexcept;
    static int64_t inputEnd(double position, double rate, uint32_t frames) noexcept;

    // Delay from input to output in input frames.
    static constexpr double delayFrames() { return kHalfTaps; }

private:
    // The read position after `frames` more outputs at `rate`.
    double positionAfter(uint32_t frames, double rate) const noexcept { return position_ + double(frames) * rate; }

    uint32_t channels_ = 0;
    uint32_t capacity_ = 0;
    // Per channel: held input frames, oldest first; the first kTaps - 1 are history before the read position.
    std::vector<std::vector<float>> held_;
    uint32_t count_ = 0;
    // Read position in held frames: output k is the input at position_ + k * rate.
    double position_ = kHalfTaps - 1;
};
