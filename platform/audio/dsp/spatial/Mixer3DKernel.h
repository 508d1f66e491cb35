#pragma once

#include "platform/audio/dsp/MatrixReverbKernel.h"
#include "platform/audio/dsp/spatial/SpatialSource.h"

#include <memory>
#include <vector>

namespace dsp {

class HrtfSet;

// The signal processing of the 3D mixer: mono sources placed around the listener (SpatialSource, which documents
// the laws) summed into two channels, plus a shared room: every source's room send, panned by its azimuth, runs
// through a stereo matrix reverb whose output is added. Then the output volume. The room sleeps once its sends
// have been silent for longer than its tail.
//
// Whatever the caller's block size, the mixer renders whole partitions of SpatialSource::kPartition frames, the
// size its head-related filters are transformed in, so that every cycle runs the FFT convolution and the spectral
// bus: the inputs gather in a partition, which is rendered once full, and the output is served one partition
// behind. The output therefore lags the input by exactly kLatencyFrames, at every rate and block size, and does
// not depend on how the stream is cut into blocks (a block-size change mid-stream is seamless). Changes set
// between two process() calls take effect from the next partition rendered and glide over that partition.
class Mixer3DKernel {
public:
    static constexpr int kLatencyFrames = SpatialSource::kPartition;

    // The set may be null: HRTF placement then falls back to the equal-power pan. The setup's channels are the
    // output's, two.
    void prepare(const ProcessSpec& setup, int sources, std::shared_ptr<const HrtfSet> set);
    int sourceCount() const { return static_cast<int>(sources_.size()); }
    const HrtfSet* hrtfSet() const { return set_.get(); }

    // All take effect at the next partition rendered. // real-time
    void setSource(int index, const SpatialSource::Settings& settings) noexcept;
    // With the room off, reverb blends count as 0 % and the room's tail rings out.
    void setRoom(bool enabled, const MatrixReverbKernel::Settings& room) noexcept;
    void setOutputVolume(double volume) noexcept { volume_ = volume; }
    // Bypassed, each input's first channel goes to the left and its second (or its first again) to the right,
    // unplaced and unscaled, through the same partition delay, so that the output keeps its timing either way.
    // Placing again starts from silent sources and a silent room.
    void setBypass(bool bypassed) noexcept { bypass_ = bypassed; }

    // inputs[i] holds `frames` mono samples of source i, or is null for silence. Writes left and right, which lag
    // the inputs by kLatencyFrames. Any number of frames. // real-time
    void process(const float* const* inputs, float* left, float* right, int frames) noexcept;
    // The same with stereo sources: seconds (itself or any entry null for mono) holds each source's second channel;
    // a stereo source is placed as its mono mix, half the sum of its channels. // real-time
    void process(const float* const* inputs, const float* const* seconds, float* left, float* right,
                 int frames) noexcept;
    // Clears every source, the room and the partition under way. // real-time
    void reset() noexcept;
    // How long the output rings after the inputs stop, the partition delay included.
    double tailSeconds() const;
    double latencySeconds() const { return kLatencyFrames / sampleRate_; }

private:
    // What has gathered of one source's input in the partition under way.
    struct Gathered {
        bool heard = false;  // some of it came from a non-null input
        bool stereo = false; // some of it had a second channel; `second` is valid from the partition's start
    };
    // Renders the partition gathered into out_. // real-time
    void renderPartition() noexcept;
    void renderPlaced() noexcept;
    void renderUnplaced() noexcept;
    void resetSignal() noexcept;
    float* firstOf(std::size_t source) noexcept { return gathered_.data() + source * 2 * kLatencyFrames; }
    float* secondOf(std::size_t source) noexcept { return firstOf(source) + kLatencyFrames; }

    double sampleRate_ = 44100;
    std::shared_ptr<const HrtfSet> set_;
    std::vector<SpatialSource> sources_;
    MatrixReverbKernel room_;
    bool roomEnabled_ = true;
    MatrixReverbKernel::Settings roomSettings_;
    long roomTailFrames_ = 0;
    long framesSinceSend_ = 0;
    std::vector<float> send_; // left, then right, one partition each
    // Still head-related sources' spectra, summed so that each ear takes one inverse transform per partition.
    AlignedFloats bus_;
    double volume_ = 1;
    double currentVolume_ = 1;
    bool fresh_ = true;
    bool bypass_ = false;
    bool bypassed_ = false; // how the last partition was rendered
    // The partition under way: per source its first channel, then its second, kLatencyFrames each.
    std::vector<float> gathered_;
    std::vector<Gathered> state_;
    std::vector<const float*> pointers_; // per source: its gathered mono input, or null for silence
    int fill_ = 0;                       // frames gathered of the partition under way
    std::vector<float> out_;             // the last partition rendered: left, then right
};

} // namespace dsp
