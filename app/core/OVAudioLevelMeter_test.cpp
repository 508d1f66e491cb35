#include "app/core/OVAudioLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A block of constant samples has exactly that value as its root mean square.
float levelOf(float sample, uint32_t frames = 256) {
    OVAudioLevelMeter meter(0);
    meter.setPause(false);
    const std::vector<float> block(frames, sample);
    meter.updateDBLevel(block.data(), frames);
    return meter.averageLevel();
}

TEST(OVAudioLevelMeter, ShowsOneHundredTimesTheSquareRootOfTheRootMeanSquare) {
    struct Case {
        float rms;
        float average;
    };
    for (const Case& c : {Case{1.0f, 100.0f}, Case{0.5f, 70.711f}, Case{0.1f, 31.623f}, Case{0.01f, 10.0f},
                          Case{1e-8f, 0.01f}}) { // -80 dB still shows
        SCOPED_TRACE(c.rms);
        EXPECT_NEAR(levelOf(c.rms), c.average, 0.001f);
        EXPECT_NEAR(levelOf(-c.rms), c.average, 0.001f); // the sign does not matter
    }
    // Mixed signs: the root mean square of ±0.5 is 0.5.
    OVAudioLevelMeter meter(1);
    meter.setPause(false);
    const float alternating[] = {0.5f, -0.5f, 0.5f, -0.5f};
    meter.updateDBLevel(alternating, 4);
    EXPECT_NEAR(meter.averageLevel(), 70.711f, 0.001f);
    EXPECT_NEAR(meter.peakLevel(), 74.0f - 3.0103f, 0.001f);
}

TEST(OVAudioLevelMeter, SilenceAndExactlyMinus74ShowNothing) {
    EXPECT_EQ(levelOf(0.0f), 0.0f);
    EXPECT_EQ(levelOf(0.5f, 0), 0.0f); // an empty block is silence

    // Find the sample whose level rounds to -74 exactly: only that value is cut, not the ones around it.
    float exact = std::pow(10.0f, -7.4f);
    for (int step = 0; step < 64 && 10.0f * std::log10(exact) != -74.0f; ++step) {
        exact = std::nextafter(exact, 10.0f * std::log10(exact) < -74.0f ? 1.0f : 0.0f);
    }
    ASSERT_EQ(10.0f * std::log10(exact), -74.0f);
    EXPECT_EQ(levelOf(exact), 0.0f);
    EXPECT_GT(levelOf(exact * 1.01f), 0.0f);
    EXPECT_GT(levelOf(exact * 0.99f), 0.0f); // below -74 still shows
}

TEST(OVAudioLevelMeter, StartsPausedAndShowsNothingWhilePaused) {
    OVAudioLevelMeter meter(3);
    EXPECT_TRUE(meter.isPaused());
    EXPECT_EQ(meter.channelIndex(), 3u);
    EXPECT_EQ(meter.maximumLevel(), 74.0f);
    EXPECT_EQ(meter.criticalLevel(), 55.5f);
    EXPECT_EQ(meter.warningLevel(), 37.0f);
    const float loud[] = {1.0f, 1.0f};
    meter.updateDBLevel(loud, 2);
    EXPECT_EQ(meter.averageLevel(), 0.0f);
    meter.setPause(false);
    meter.updateDBLevel(loud, 2);
    EXPECT_EQ(meter.averageLevel(), 100.0f);
    meter.setPause(true);
    meter.updateDBLevel(loud, 2);
    EXPECT_EQ(meter.averageLevel(), 0.0f); // a paused meter drops what it showed
}

} // namespace
