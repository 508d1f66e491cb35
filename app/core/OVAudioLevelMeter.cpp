#include "app/core/OVAudioLevelMeter.h"

#include <cmath>

void OVAudioLevelMeter::updateDBLevel(const float* samples, uint32_t numFrames) {
    if (paused_) {
        averageLevel_ = 0.0f;
        return;
    }
    double sumOfSquares = 0.0;
    for (uint32_t i = 0; i < numFrames; ++i) {
        sumOfSquares += static_cast<double>(samples[i]) * samples[i];
    }
    const float rms = numFrames ? static_cast<float>(std::sqrt(sumOfSquares / numFrames)) : 0.0f;
    // The power-ratio form applied to the root mean square: half the usual amplitude decibels, which is what makes
    // the shown level 100·√rms rather than 100·rms.
    const float level = 10.0f * std::log10(rms);
    if (!std::isfinite(level) || level == -74.0f) {
        dbLevel_ = 0.0f;
        averageLevel_ = 0.0f;
    } else {
        dbLevel_ = level;
        averageLevel_ = static_cast<float>(100.0 * std::pow(10.0, 0.05 * static_cast<double>(level)));
    }
    peakLevel_ = maximumLevel() - std::fabs(dbLevel_);
}
