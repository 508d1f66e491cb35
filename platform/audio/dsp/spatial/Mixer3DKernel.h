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
class Mixer3DKernel {
public:
    // The set may be null: HRTF placement then falls back to the equal-power pan. The setup's channels are the
    // output's, two.
    void prepare(const ProcessSpec& setup, int sources, std::shared_ptr<const HrtfSet> set);
    int sourceCount() const { return static_cast<int>(sources_.size()); }
    const HrtfSet* hrtfSet() const { return set_.get(); }

    // All three take effect at the next process(). // real-time
    void setSource(int index, const SpatialSource::Settings& settings) noexcept;
    // With the room off, reverb blends count as 0 % and the room's tail rings out.
    void setRoom(bool enabled, const MatrixReverbKernel::Settings& room) noexcept;
    void setOutputVolume(double volume) noexcept { volume_ = volume; }

    // inputs[i] holds `frames` (at most maxFrames) mono samples of source i, or is null for silence. Writes left
    // and right. // real-time
    void process(const float* const* inputs, float* left, float* right, int frames) noexcept;
    // Clears every source and the room. // real-time
    void reset() noexcept;
    // How long the output rings after the inputs stop.
    double tailSeconds() const;

private:
    double sampleRate_ = 44100;
    int maxFrames_ = 0;
    std::shared_ptr<const HrtfSet> set_;
    std::vector<SpatialSource> sources_;
    MatrixReverbKernel room_;
    bool roomEnabled_ = true;
    MatrixReverbKernel::Settings roomSettings_;
    long roomTailFrames_ = 0;
    long framesSinceSend_ = 0;
    std::vector<float> send_; // left, then right, maxFrames each
    // Still head-related sources' spectra, summed so that each ear takes one inverse transform per partition.
    AlignedFloats bus_;
    double volume_ = 1;
    double currentVolume_ = 1;
    bool fresh_ = true;
};

} // namespace dsp
