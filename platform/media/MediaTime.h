#pragma once

#include <cmath>
#include <cstdint>

namespace media {

// A time as a count of units of 1/timescale second, or invalid (what a player answers without an item).
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
    bool valid = false;

    static MediaTime make(int64_t value, int32_t timescale) { return MediaTime{value, timescale, timescale > 0}; }
    static MediaTime withSeconds(double seconds, int32_t timescale) {
        return make(static_cast<int64_t>(std::llround(seconds * timescale)), timescale);
    }
    static MediaTime invalid() { return MediaTime{}; }
    bool isValid() const { return valid; }
    double seconds() const { return valid ? static_cast<double>(value) / timescale : NAN; }
};

} // namespace media
