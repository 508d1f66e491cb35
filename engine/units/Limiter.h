#pragma once

// A soft limiter for one output channel (its second gain serves the right channel of the stereo form). The output
// and destination units keep one per output channel; the gain carries over from one render slice to the next.
struct Limiter {
    float sampleRate;
    float attackCoefficient = 0.15135613f;     // share of the overshoot removed from the gain per sample
    float releaseCoefficient = 1.9952626e-05f; // share of the distance to unity regained per sample
    float thresholdDB = 0;
    float threshold = 1.0f;
    float gain = 1.0f;
    float secondGain = 1.0f;

    explicit Limiter(float rate) : sampleRate(rate) {}

    void setSampleRate(float rate) { sampleRate = rate; }
    // a is clamped to at most 0.41; 0.41 gives the construction value.
    void setAttack(float a);
    // r is clamped to at most 0.9; 0.9 gives the construction value.
    void setRelease(float r);
    // t (dB) is clamped to at most 10.
    void setThreshold(float t);

    // Limits `count` samples in place with the first gain. // real-time
    void processMono(float* samples, int count) noexcept;
    // The same over every `stride`-th sample, for one channel of an interleaved buffer. // real-time
    void processStrided(float* samples, int count, int stride) noexcept;
    // Limits both channels in place, each with its own gain; returns the largest input magnitude over the linear
    // threshold (0 for an empty count). // real-time
    float processStereo(float* left, float* right, int count) noexcept;
};
