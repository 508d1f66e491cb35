#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hal {

// A scripted mono signal for simulated inputs and processes: its value depends only on the sample position, so a
// test can compute what a device must deliver at any sample time.
class Signal {
public:
    // Silence.
    Signal() = default;
    static Signal sine(double frequency, float amplitude = 1.0f, double phase = 0.0);
    static Signal constant(float value);
    // Sample n of `samples` at position n (positions outside read 0, or wrap around when looping).
    static Signal samples(std::vector<float> samples, bool loop = false);

    // The value at a sample position of a stream at `sampleRate`. // real-time
    float valueAt(int64_t position, double sampleRate) const noexcept;
    // Adds `gain` x the values at positions start .. start+frames-1 to out[0], out[stride], ... // real-time
    void addTo(float* out, uint32_t stride, int64_t start, uint32_t frames, double sampleRate,
               float gain = 1.0f) const noexcept;
    bool isSilent() const { return kind_ == Kind::Silence; }

private:
    enum class Kind { Silence, Sine, Constant, Samples };
    Kind kind_ = Kind::Silence;
    double frequency_ = 0;
    double phase_ = 0;
    float amplitude_ = 0;
    bool loop_ = false;
    std::shared_ptr<const std::vector<float>> samples_;
};

} // namespace hal
