#pragma once

// What the files of OrvoMac3DEffect share: the mixer and graphic equalizer parameters it writes, and the mean of a
// left and right factor.

#include <cstdint>

namespace mac3d {

inline constexpr uint32_t kParameterVolume = 0;
inline constexpr uint32_t kParameterEnable = 1;
// The graphic equalizer's parameters this effect writes and reads.
inline constexpr uint32_t kEQIntensity = 1;
inline constexpr uint32_t kEQMidLevel = 3;
inline constexpr uint32_t kEQBassLevel = 4;
inline constexpr uint32_t kEQWooferState = 5;
inline constexpr uint32_t kEQFullBass = 6;

// real-time
inline float mean(float a, float b) {
    return static_cast<float>((double(a) + double(b)) / 2.0);
}

} // namespace mac3d
