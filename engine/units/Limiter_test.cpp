/*
 * Checks how the limiter converts its settings and how its gain moves from sample to sample,
 * reading the public fields directly. The gain outlives each call, so every test starts with a new
 * limiter and the order of calls within a test matters.
 */
#include "engine/units/Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Limiter, StartsWithTheValuesOfAnAttackOf041AndAReleaseOf09) {
    Limiter limiter(48000);
    const float attack = limiter.attackCoefficient;
    const float release = limiter.releaseCoefficient;
    EXPECT_FLOAT_EQ(attack, 0.15135613f);
    EXPECT_FLOAT_EQ(release, 1.9952626e-05f);
    EXPECT_EQ(limiter.threshold, 1.0f);
    // Both arguments sit at their upper clamp: 10^(-2 * 0.41) = 0.15136 and 10^(-3 * 0.9 - 2) =
    // 10^-4.7 = 1.995e-5.
    limiter.setAttack(0.41f);
    limiter.setRelease(0.9f);
    EXPECT_FLOAT_EQ(limiter.attackCoefficient, attack);
    EXPECT_FLOAT_EQ(limiter.releaseCoefficient, release);
}

// Member pointers let one test body cover every setter and the field it changes. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct SettingCase {
    const char* name;
    void (Limiter::*set)(float);
    float value;
    float Limiter::*field;
    float expected;
};

class LimiterSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(LimiterSettings, ClampAndConvert) {
    const SettingCase& c = GetParam();
    Limiter limiter(44100);
    (limiter.*c.set)(c.value);
    EXPECT_FLOAT_EQ(limiter.*c.field, c.expected);
}

// Attack and release below 0.001 take a fixed coefficient instead of the power formula. An attack
// of 0.1 gives 10^-0.2 = 0.631, and -6 dB gives 10^(-6 / 20) = 0.501.
INSTANTIATE_TEST_SUITE_P(
    Table, LimiterSettings,
    ::testing::Values(
        SettingCase{"TinyAttack", &Limiter::setAttack, 0.0005f, &Limiter::attackCoefficient, 0.9954054171337982f},
        SettingCase{"HugeAttackClamped", &Limiter::setAttack, 5.0f, &Limiter::attackCoefficient, 0.15135613f},
        SettingCase{"Attack01", &Limiter::setAttack, 0.1f, &Limiter::attackCoefficient, 0.63095734f},
        SettingCase{"TinyRelease", &Limiter::setRelease, 0.0f, &Limiter::releaseCoefficient, 0.009931160480950916f},
        SettingCase{"HugeReleaseClamped", &Limiter::setRelease, 3.0f, &Limiter::releaseCoefficient, 1.9952626e-05f},
        SettingCase{"ThresholdMinus6", &Limiter::setThreshold, -6.0f, &Limiter::threshold, 0.50118723f},
        SettingCase{"ThresholdClampedAt10", &Limiter::setThreshold, 20.0f, &Limiter::thresholdDB, 10.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Limiter, FullScaleAtTheThresholdIsNeverReduced) {
    Limiter limiter(48000);
    std::vector<float> square(512);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 16) % 2 ? -1.0f : 1.0f;
    }
    std::vector<float> out = square;
    limiter.processMono(out.data(), static_cast<int>(out.size()));
    // Exact equality holds because a magnitude of 1 does not exceed the threshold, and releasing
    // from a gain of 1 adds 0.
    EXPECT_EQ(out, square);
    EXPECT_EQ(limiter.gain, 1.0f);
}

TEST(Limiter, AttacksAnOvershootAndReleasesSlowly) {
    Limiter limiter(48000);
    std::vector<float> loud(2000, 2.0f);
    limiter.processMono(loud.data(), static_cast<int>(loud.size()));
    // The gain moves before it is applied, so even the first sample is reduced: 1 - (2 - 1) *
    // 0.15135613 = 0.84864, times 2 is 1.69729.
    EXPECT_NEAR(loud[0], 1.6972877f, 1e-6);
    EXPECT_LT(loud[1], loud[0]);
    EXPECT_NEAR(limiter.gain, 0.5f, 1e-4);
    EXPECT_NEAR(loud.back(), 1.0f, 2e-4);

    // Quiet input lets the gain drift back towards 1 at the release rate; the gain carries over between buffers.
    std::vector<float> quiet(100, 0.1f);
    const float before = limiter.gain;
    limiter.processMono(quiet.data(), static_cast<int>(quiet.size()));
    EXPECT_GT(limiter.gain, before);
    // Each quiet sample regains about 2e-5 of the remaining 0.5, so 100 of them lift the gain by
    // only about 0.001.
    EXPECT_LT(limiter.gain, 0.51f);
    limiter.processMono(quiet.data(), 0);
    limiter.processMono(quiet.data(), -3);
}

TEST(Limiter, StereoFollowsEachChannelOnItsOwnAndReportsThePeak) {
    Limiter limiter(48000);
    std::vector<float> left(64, 3.0f);
    std::vector<float> right(64, 0.25f);
    const float ratio = limiter.processStereo(left.data(), right.data(), 64);
    // The ratio uses the input peak before limiting: 3.0 over a threshold of 1.
    EXPECT_FLOAT_EQ(ratio, 3.0f);
    // The right channel stays below the threshold, so it would change only if the left channel's
    // gain were applied to it.
    EXPECT_EQ(right, std::vector<float>(64, 0.25f));
    EXPECT_LT(left.back(), 1.01f);
    EXPECT_EQ(limiter.secondGain, 1.0f);
    EXPECT_EQ(limiter.processStereo(left.data(), right.data(), 0), 0.0f);
}

TEST(Limiter, AnInfiniteOrNaNSampleIsDroppedAndTheGainKeepsItsCourse) {
    Limiter limiter(48000);
    std::vector<float> loud(200, 2.0f);
    // Brings the gain down to about 0.5 first, so that a jump in either direction would show.
    limiter.processMono(loud.data(), 200);
    const float gain = limiter.gain;
    std::vector<float> bad = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(), 0.25f};
    limiter.processMono(bad.data(), 4);
    EXPECT_EQ(bad[0], 0.0f);
    EXPECT_EQ(bad[1], 0.0f);
    EXPECT_EQ(bad[2], 0.0f);
    EXPECT_TRUE(std::isfinite(bad[3]));
    // The three dropped samples leave the gain alone; the final 0.25 then releases it slightly.
    EXPECT_GE(limiter.gain, gain);
    EXPECT_LT(limiter.gain, 1.0f);
}

TEST(Limiter, StridedProcessingLimitsOneChannelOfAnInterleavedBuffer) {
    Limiter first(48000);
    Limiter reference(48000);
    std::vector<float> interleaved = {2.0f, 0.5f, 2.0f, 0.5f, 2.0f, 0.5f};
    std::vector<float> plain = {2.0f, 2.0f, 2.0f};
    // The count is in frames, not floats: 3 samples at stride 2 touch indices 0, 2 and 4.
    first.processStrided(interleaved.data(), 3, 2);
    reference.processMono(plain.data(), 3);
    EXPECT_EQ(interleaved[0], plain[0]);
    EXPECT_EQ(interleaved[4], plain[2]);
    EXPECT_EQ(interleaved[1], 0.5f);
    EXPECT_EQ(interleaved[5], 0.5f);
}

} // namespace
