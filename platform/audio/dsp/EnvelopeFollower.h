#pragma once

namespace dsp {

// A peak level detector with separate attack and release: the level moves towards a louder input with the attack
// time constant and towards a quieter one with the release time constant (63 % of a step in one time constant).
class EnvelopeFollower {
public:
    void prepare(double sampleRate) { sampleRate_ = sampleRate; }
    void setTimes(double attackSeconds, double releaseSeconds) noexcept; // real-time
    // The smoothing coefficient of one time constant: 0 (follow at once) below a thousandth of a frame.
    static double coefficientFor(double seconds, double sampleRate) noexcept;

    // Feeds one rectified sample and returns the new level. // real-time
    double next(double magnitude) noexcept {
        const double coefficient = magnitude > level_ ? attack_ : release_;
        level_ = magnitude + coefficient * (level_ - magnitude);
        return level_;
    }
    // Feeds a run of rectified samples, exactly as next() one by one. Both candidates are formed before the choice,
    // so the loop neither branches on the signal nor waits on more than a multiply-add and a select. // real-time
    void run(const float* magnitudes, int count) noexcept {
        double level = level_;
        const double attack = attack_, release = release_;
        for (int n = 0; n < count; ++n) {
            const double magnitude = magnitudes[n];
            const double rising = magnitude + attack * (level - magnitude);
            const double falling = magnitude + release * (level - magnitude);
            level = magnitude > level ? rising : falling;
        }
        level_ = level;
    }
    double level() const { return level_; }
    // Clears the level below -300 dB so silence reads as exact zero, and a level that a non-finite input left
    // (NaN, or infinity that would never release). // real-time
    void flushTiny() noexcept {
        if (!(level_ >= 1e-15 && level_ <= 1e300)) {
            level_ = 0;
        }
    }
    void reset() { level_ = 0; }

private:
    double sampleRate_ = 44100;
    double attack_ = 0;
    double release_ = 0;
    double level_ = 0;
};

} // namespace dsp
