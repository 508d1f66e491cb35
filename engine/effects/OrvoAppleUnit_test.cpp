/*
 * Checks the choice of unit, the scaling in both directions, the spread of the master threshold
 * and the preset tables. Apart from the first test, values go in through the effect and are
 * compared with what the rig reads from the unit's parameters.
 */
#include "engine/effects/OrvoAppleUnit.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "engine/units/LTAudioComponentDescription.h"

#include <gtest/gtest.h>

namespace {

using effectstest::EffectRig;

EffectRig<OrvoAppleUnit> rigFor(const std::string& identifier) {
    return EffectRig<OrvoAppleUnit>(std::make_shared<OrvoAppleUnit>(identifier));
}

TEST(AppleUnit, TheIdentifierChoosesTheUnit) {
    // The last two rows cover the fallback: an empty and an unknown identifier both give the
    // multiband compressor.
    const struct {
        const char* identifier;
        au::ComponentDescription description;
    } table[] = {{"Delay", LTAudioComponentDescription::getDelayComponentDescription()},
                 {"DynamicProcessor", LTAudioComponentDescription::getDynamicProcessorComponentDescription()},
                 {"", LTAudioComponentDescription::getMultiBandCompressorComponentDescription()},
                 {"Reverb", LTAudioComponentDescription::getMultiBandCompressorComponentDescription()}};
    for (const auto& row : table) {
        OrvoAppleUnit unit(row.identifier);
        EXPECT_EQ(unit.componentDescription().componentSubType, row.description.componentSubType) << row.identifier;
        EXPECT_EQ(unit.unitType(), 15);
        EXPECT_TRUE(unit.isAudioUnitWithoutNode());
    }
}

TEST(AppleUnit, MapsTheUserScaleOntoEachUnitsRange) {
    const struct {
        const char* identifier;
        uint32_t id;
        au::ParameterId unitParameter;
        // The middle column proves the map is linear: 0 lies halfway, at 1 between 0 and 2, and at
        // -10 between -40 and 20.
        float atMinus5, at0, at5;
    } table[] = {{"Delay", 0, 1, 0, 1, 2}, {"DynamicProcessor", 2, 0, -40, -10, 20}};
    for (const auto& row : table) {
        auto rig = rigFor(row.identifier);
        const float expected[] = {row.atMinus5, row.at0, row.at5};
        const float values[] = {-5, 0, 5};
        for (int i = 0; i < 3; ++i) {
            rig.effect->setValueForParameter(values[i], row.id);
            EXPECT_FLOAT_EQ(rig.unitParameter(row.unitParameter), expected[i]) << row.identifier << " " << values[i];
            // The value is read back from the unit, so this also checks that convertValue undoes
            // getValueForId.
            EXPECT_NEAR(rig.effect->getParameterValue(), values[i], 1e-5) << row.identifier;
        }
    }
    // The master threshold: -50 dB in the middle, spread over the four bands.
    auto rig = rigFor("");
    // Id 1 spans -100 to 0, so the user value 0 gives -100 + 100 × 5 / 10 = -50.
    rig.effect->setValueForParameter(0, 1);
    EXPECT_FLOAT_EQ(rig.effect->multiBandMasterThreshold(), -50.0f);
    rig.effect->setValueForParameter(-5, 7);
    EXPECT_FLOAT_EQ(rig.effect->multiBandMasterThreshold(), -100.0f) << "ids above 4 are master thresholds too";
}

TEST(AppleUnit, TheMasterThresholdSpreadsOverTheBandsAndReadsBack) {
    auto rig = rigFor("MultiBand");
    // Twice the reference of -30.75, so each band gets twice its scale.
    rig.effect->setMultiBandMasterThreshold(-61.5f);
    const float bands[] = {-44, -64, -66, -72};
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_FLOAT_EQ(rig.unitParameter(5 + b), bands[b]) << b;
    }
    rig.effect->setMultiBandMasterThreshold(-30.75f);
    // (-30.75 + 100) × 10 / 100 - 5 = 1.925.
    EXPECT_NEAR(rig.effect->getParameterValue(), 1.925f, 1e-5);
}

TEST(AppleUnit, PresetsSetTheirTablesAndOtherNumbersNothing) {
    auto dynamics = rigFor("DynamicProcessor");
    // 3.7 is cut to preset 3, the second row of the table.
    dynamics.effect->setValueForParameter(3.7f, 3);
    const float preset3[] = {-10, 20, 10, 0, 0.02f, 0.1f, -5};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(dynamics.unitParameter(i), preset3[i]) << i;
    }
    // There is no preset 9, so the threshold of preset 3 must still be in place.
    dynamics.effect->setValueForParameter(9, 3);
    EXPECT_FLOAT_EQ(dynamics.unitParameter(0), -10.0f);

    auto multiband = rigFor("");
    multiband.effect->setValueForParameter(7, 4);
    // Parameters 5 to 8 are the band thresholds, all -50 in preset 7.
    for (uint32_t i = 5; i < 9; ++i) {
        EXPECT_FLOAT_EQ(multiband.unitParameter(i), -50.0f) << i;
    }
    EXPECT_FLOAT_EQ(multiband.unitParameter(2), 3000.0f);
    multiband.effect->setValueForParameter(6, 4);
    EXPECT_FLOAT_EQ(multiband.unitParameter(2), 120.0f);
    // Parameter 12 is the last of the four head rooms, the only one of them with a fraction in
    // preset 6.
    EXPECT_FLOAT_EQ(multiband.unitParameter(12), 7.5f);
    // The user value 0 stores a master threshold of -50, which preset 5 then spreads again; the
    // first band gets about -35.77.
    multiband.effect->setValueForParameter(0, 1);
    multiband.effect->setValueForParameter(5, 4);
    EXPECT_FLOAT_EQ(multiband.unitParameter(5), -50.0f * -22.0f / -30.75f);
}

} // namespace
