#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace hal::test {

// Interleaved stereo noise, left and right apart: no period, so its place in a mix is found to the frame.
inline std::vector<float> stereoNoise(uint32_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> out(size_t(frames) * 2);
    for (float& s : out) {
        s = sample(random);
    }
    return out;
}

// How far `heard` is from `expected` over the length of `expected`, as the largest sample difference (1 when it
// is shorter).
inline float largestDifference(const std::vector<float>& heard, const std::vector<float>& expected) {
    if (heard.size() < expected.size()) {
        return 1.0f;
    }
    float most = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i) {
        most = std::max(most, std::fabs(heard[i] - expected[i]));
    }
    return most;
}

} // namespace hal::test
