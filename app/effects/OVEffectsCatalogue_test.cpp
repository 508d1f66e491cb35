/*
 * Pins down the constant data and pure functions of the effects code: the tile catalogue, the
 * legacy model list and the preamp gain arithmetic. The tests need no fixture or environment,
 * since they compare results with literal tables.
 */
#include "app/effects/OVEffectType.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(OVEffectTypeTest, TheCatalogueIsFiveSharedTilesInPanelOrder) {
    const auto& first = OVEffectType::effectTypeCatalogue();
    const auto& second = OVEffectType::effectTypeCatalogue();
    ASSERT_EQ(first.size(), 5u);
    // The vectors hold pointers, so equality means the very same tile objects, not just equal
    // titles.
    EXPECT_EQ(first, second);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Ambience", "com.lumentide.orvo3d.ambience"}, {"Fidelity", "com.lumentide.orvo3d.fidelity"},
        {"Night Mode", "com.lumentide.orvo3d.drc"},    {"Spatial Stereo", "com.lumentide.orvo3d.spatial"},
        {"Pitch", "com.lumentide.orvo3d.pitch"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(first[i]->effectName() && first[i]->effectIdentifier());
        EXPECT_EQ(*first[i]->effectName(), expected[i].first) << i;
        EXPECT_EQ(*first[i]->effectIdentifier(), expected[i].second) << i;
    }
}

TEST(OVEffectsConstantsTest, OnlyExactModelNamesAreLegacy) {
    // The negative cases cover a trailing blank, a different letter case, a bare prefix and an
    // empty name.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"MacBookAir5,2", true},   {"MacBookPro1,2", true},  {"MacBookPro10,2", true},
        {"MacBookAir5,2 ", false}, {"MacBookAir6,1", false}, {"MacBookPro11,3", false},
        {"macbookair5,2", false},  {"MacBookPro1", false},   {"", false},
    };
    for (const auto& [model, legacy] : cases) {
        EXPECT_EQ(oveffects::isLegacyMacModel(model), legacy) << '"' << model << '"';
    }
}

TEST(OVPreampGainFactorTest, GainPartIsClampedBetweenATenthAndUnity) {
    // The expected numbers fit 0.31625 × 10^(gain/20): -10 gives 0.316228 × 0.31625 = 0.100007,
    // just above the lower limit, while -20 would give 0.0316 and is raised to 0.1.
    const std::vector<std::pair<float, double>> cases = {
        {0.0f, 0.31625}, {10.0f, 1.0}, {-10.0f, 0.100007}, {-20.0f, 0.1}, {30.0f, 1.0}, {-60.0f, 0.1},
    };
    for (const auto& [gain, expected] : cases) {
        EXPECT_NEAR(oveffects::preampGainPart(gain), expected, 1e-5) << gain;
        // The median of 6 is passed but not applied, so it must leave the gain part unchanged.
        EXPECT_NEAR(oveffects::preampGainFactor(gain, false, 6.0f), expected, 1e-5) << gain;
    }
}

TEST(OVPreampGainFactorTest, AppliedAutoEQMultipliesByTheMedianPlusOne) {
    // A median of 0 dB doubles the factor; a median that is not applied changes nothing.
    EXPECT_FLOAT_EQ(oveffects::autoEQPart(true, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(oveffects::autoEQPart(false, 0.0f), 1.0f);
    // 0.31625 × (1 + 1) = 0.6325.
    EXPECT_NEAR(oveffects::preampGainFactor(0.0f, true, 0.0f), 0.6325, 1e-6);
    EXPECT_NEAR(oveffects::autoEQPart(true, -20.0f), 1.1, 1e-6);
    // The clamp covers the gain part alone: 1.0 × (0.1 + 1) = 1.1, so the whole factor may exceed
    // unity.
    EXPECT_NEAR(oveffects::preampGainFactor(10.0f, true, -20.0f), 1.1, 1e-6);
}

} // namespace
