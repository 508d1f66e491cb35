/*
 * Exercises the consultant from one thread: its default settings, the equalizer gain it derives,
 * the filing of units, the reads meant for render code, the night mode answer and the profile
 * notices. Each test builds its own consultant, so no state passes between tests. The units come
 * from a small helper as shared pointers, and the tests keep their own handle after filing. That
 * lets them mute or set a unit directly and see the change through the consultant, or the other
 * way round.
 */
#include "engine/units/LTQualityConsultant.h"

#include "engine/units/LTUnitType.h"
#include "engine/units/testsupport/TestEffects.h"

#include <gtest/gtest.h>

namespace {

using enginetest::TestEffect;

std::shared_ptr<TestEffect> unitOfType(int64_t type) {
    return std::make_shared<TestEffect>(enginetest::kTestGainDescription, type);
}

TEST(LTQualityConsultant, StartsWithItsDefaults) {
    LTQualityConsultant consultant;
    EXPECT_FALSE(consultant.supports3D());
    EXPECT_FALSE(consultant.useGlobal());
    EXPECT_FALSE(consultant.requiresDistortionControl());
    EXPECT_EQ(consultant.playbackSampleRate(), 0.0f);
    // This is the member's initial value, before any setter has derived a gain. Setting profile,
    // quality and mode explicitly to 0 gives 0.86 * 0.95 = 0.817 instead, as the first row of the
    // table below shows.
    EXPECT_FLOAT_EQ(consultant.equalizerGlobalGain(), 0.95f);
    EXPECT_EQ(consultant.preampGainFactor(), 1.0f);
    EXPECT_EQ(consultant.spatialBassMultiple(), 1.0);
    EXPECT_EQ(consultant.renderingMode(), 0);
    EXPECT_TRUE(consultant.qualityUnitsList().empty());
    EXPECT_EQ(LTQualityConsultant::minimumDBValue(), -120.0f);
}

// The three integers share a type, so swapping two columns in a row still compiles. The order here
// differs from the order of the setter calls in the test.
struct GainCase {
    int64_t systemProfile;
    int64_t renderingMode;
    int64_t quality;
    float expected;
};

class EqualizerGlobalGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(EqualizerGlobalGain, FollowsProfileModeAndQuality) {
    const GainCase& c = GetParam();
    LTQualityConsultant consultant;
    consultant.setSystemProfile(c.systemProfile);
    consultant.setQualitySetting(c.quality);
    consultant.setRenderingMode(c.renderingMode);
    EXPECT_NEAR(consultant.equalizerGlobalGain(), c.expected, 1e-6);
}

// With mode 1 and quality 0 the profile alone picks the gain, and 6, 9 and -1 all give 0.86. The
// mode 0 rows carry a further factor of 0.95. Quality 1 brings in 0.7: profile 1 in mode 0 ends at
// 0.817 * 0.7 = 0.5719.
INSTANTIATE_TEST_SUITE_P(Table, EqualizerGlobalGain,
                         ::testing::Values(GainCase{0, 0, 0, 0.86f * 0.95f}, GainCase{5, 1, 1, 0.42f},
                                           GainCase{2, 1, 0, 0.91f}, GainCase{3, 1, 0, 0.87f}, GainCase{4, 1, 0, 0.82f},
                                           GainCase{6, 1, 0, 0.86f}, GainCase{7, 1, 0, 0.6f}, GainCase{8, 1, 0, 0.6f},
                                           GainCase{9, 1, 0, 0.86f}, GainCase{-1, 1, 0, 0.86f},
                                           GainCase{1, 0, 1, 0.86f * 0.95f * 0.7f}));

TEST(LTQualityConsultant, FilesOneUnitPerTypeAndReachesItsParameters) {
    LTQualityConsultant consultant;
    // With nothing filed, lookups answer 0 or an empty std::any instead of failing, so a caller
    // cannot tell a missing unit from a parameter that is 0.
    EXPECT_EQ(consultant.hasActiveUnit(kUnitTypeReverb), 0.0f);
    EXPECT_EQ(consultant.qualityParameter(4, kUnitTypeReverb), 0.0f);
    EXPECT_FALSE(consultant.qualityCustomParameter(4, kUnitTypeReverb).has_value());

    auto reverb = unitOfType(kUnitTypeReverb);
    consultant.addAudioUnitForQualityConsultion(reverb);
    EXPECT_EQ(consultant.hasActiveUnit(kUnitTypeReverb), 1.0f);
    consultant.setParameter(0.25f, 4, kUnitTypeReverb);
    EXPECT_EQ(reverb->valueForParameterId(4), 0.25f);
    EXPECT_EQ(consultant.qualityParameter(4, kUnitTypeReverb), 0.25f);
    // any_cast needs the exact stored type, hence the explicit std::string; a bare literal would
    // be a const char pointer.
    reverb->setCustomValue(std::string("custom"), 7);
    EXPECT_EQ(std::any_cast<std::string>(consultant.qualityCustomParameter(7, kUnitTypeReverb)), "custom");
    // Muting after filing takes effect without filing the unit again.
    reverb->setMute(true);
    EXPECT_EQ(consultant.hasActiveUnit(kUnitTypeReverb), 0.0f);

    consultant.removeAudioUnitFromQualityConsultation(*reverb);
    EXPECT_EQ(consultant.hasActiveUnit(kUnitTypeReverb), 0.0f);
    consultant.addAudioUnitForQualityConsultion(reverb);
    consultant.reset();
    EXPECT_TRUE(consultant.qualityUnitsList().empty());
}

TEST(LTQualityConsultant, RenderReadsFollowTheFiledUnitsThroughTheirSlots) {
    LTQualityConsultant consultant;
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.0f);
    auto first = unitOfType(kUnitTypeGraphicEQ);
    // Set on the unit before it is filed, so the render read has to find a value that never went
    // through the consultant.
    first->setValueForParameter(0.6f, 1);
    consultant.addAudioUnitForQualityConsultion(first);
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.6f);
    EXPECT_EQ(consultant.renderQualityParameter(2, kUnitTypeGraphicEQ), 0.0f) << "never set";

    // A later unit of the type replaces the earlier one for render code too.
    auto second = unitOfType(kUnitTypeGraphicEQ);
    second->setValueForParameter(0.2f, 1);
    consultant.addAudioUnitForQualityConsultion(second);
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.2f);
    consultant.setParameter(0.9f, 1, kUnitTypeGraphicEQ);
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.9f);

    // Removal has to empty the render table too: it holds raw pointers, and the map that keeps the
    // units alive no longer holds this one.
    consultant.removeAudioUnitFromQualityConsultation(*second);
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.0f);
    consultant.addAudioUnitForQualityConsultion(second);
    consultant.reset();
    EXPECT_EQ(consultant.renderQualityParameter(1, kUnitTypeGraphicEQ), 0.0f);
    // -1 and 32 lie just outside the table's indices 0 to 31, so they must be answered without
    // indexing it.
    EXPECT_EQ(consultant.renderQualityParameter(1, -1), 0.0f);
    EXPECT_EQ(consultant.renderQualityParameter(1, LTQualityConsultant::kRenderUnitTypes), 0.0f);
}

TEST(LTQualityConsultant, NightModeConcernsAmbienceAndSurroundTogether) {
    LTQualityConsultant consultant;
    EXPECT_TRUE(consultant.hasNightModeConcerningFXTurnedOn());
    auto ambience = unitOfType(kUnitTypeAmbience);
    auto surround = unitOfType(kUnitType3DSurround);
    ambience->setMute(true);
    surround->setMute(true);
    consultant.addAudioUnitForQualityConsultion(ambience);
    // One muted unit is not enough; the answer turns false only once both are filed and muted.
    EXPECT_TRUE(consultant.hasNightModeConcerningFXTurnedOn());
    consultant.addAudioUnitForQualityConsultion(surround);
    EXPECT_FALSE(consultant.hasNightModeConcerningFXTurnedOn());
    surround->setMute(false);
    EXPECT_TRUE(consultant.hasNightModeConcerningFXTurnedOn());
}

TEST(LTQualityConsultant, ProfileNoticesGoToTheLatestEqualizer) {
    LTQualityConsultant consultant;
    auto first = unitOfType(kUnitTypeGraphicEQ);
    auto second = unitOfType(kUnitTypeGraphicEQ);
    consultant.addAudioUnitForQualityConsultion(first);
    consultant.setSystemProfile(2);
    EXPECT_EQ(first->profileNotices, 1);
    consultant.addAudioUnitForQualityConsultion(second);
    consultant.setSystemProfile(3);
    consultant.setDeviceProfile(1);
    consultant.setCorrectionType(4);
    EXPECT_EQ(first->profileNotices, 1);
    // One notice each for system profile, device profile and correction type. Filing adds none,
    // and the replaced unit stays at 1.
    EXPECT_EQ(second->profileNotices, 3);
    EXPECT_EQ(consultant.correctionType(), 4);
    EXPECT_EQ(consultant.deviceProfile(), 1);
}

} // namespace
