#include "engine/units/Limiter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// One step of the soft limiting: the gain follows the overshoot down at the attack rate and drifts back to unity
// at the release rate. // real-time
inline float limitSample(float x, float& g, float threshold, float attack, float release) noexcept {
    const float m = std::fabs(x);
    if (!(m <= FLT_MAX)) {
        // An infinite overshoot would drive the gain to minus infinity and every later sample to NaN: the sample is
        // dropped and the gain keeps its course.
        return 0.0f;
    }
    if (g * m > threshold) {
        g = g - (g * m - threshold) * attack;
    } else {
        g = static_cast<float>(double(g) + (1.0 - double(g)) * double(release));
    }
    return x * g;
}

} // namespace

void Limiter::setAttack(float a) {
    a = std::min(a, 0.41f);
    attackCoefficient = a < 0.001f ? 0.9954054171337982f : static_cast<float>(std::pow(10.0, -2.0 * a));
}

void Limiter::setRelease(float r) {
    r = std::min(r, 0.9f);
    releaseCoefficient = r < 0.001f ? 0.009931160480950916f : static_cast<float>(std::pow(10.0, -3.0 * r - 2.0));
}

void Limiter::setThreshold(float t) {
    t = std::min(t, 10.0f);
    thresholdDB = t;
    threshold = static_cast<float>(std::pow(10.0, t / 20.0));
}

// real-time
void Limiter::processMono(float* samples, int count) noexcept {
    processStrided(samples, count, 1);
}

// real-time
void Limiter::processStrided(float* samples, int count, int stride) noexcept {
    float g = gain;
    for (int i = 0; i < count; ++i) {
        float& x = samples[i * stride];
        x = limitSample(x, g, threshold, attackCoefficient, releaseCoefficient);
    }
    gain = g;
}

// real-time
float Limiter::processStereo(float* left, float* right, int count) noexcept {
    if (count <= 0) {
        return 0;
    }
    float peak = 0;
    float g1 = gain;
    float g2 = secondGain;
    for (int i = 0; i < count; ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        left[i] = limitSample(left[i], g1, threshold, attackCoefficient, releaseCoefficient);
        right[i] = limitSample(right[i], g2, threshold, attackCoefficient, releaseCoefficient);
    }
    gain = g1;
    secondGain = g2;
    return peak / threshold;
}
