/*
 * Checks the tone control against a loaded equalizer unit: the band layout after loading, the
 * mapping from values and switches to gains, and that a reload restores the tone. Expected gains
 * are derived from the effect's own loaded ranges rather than written as decibels, so the tests
 * hold when the table's numbers change.
 */
#include "engine/effects/BandAdjustmentFilter.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/NBandEQUnit.h"

#include <gtest/gtest.h>

namespace {

using dsp::NBandEQUnit;
using effectstest::EffectRig;

// Loads the effect before each test body, so every test starts from a configured unit. Gains are
// read back from the unit, which shows that they reached it and not just the effect's store.
class BandAdjustmentTest : public testing::Test {
protected:
    BandAdjustmentTest() { rig.load(); }
    float bandGain(uint32_t band) { return rig.unitParameter(NBandEQUnit::kParamGain + band); }
    // The table's ends for a value id.
    double minimum(const char* id) { return rig.effect->minimumValues()[id].doubleValue(); }
    double maximum(const char* id) { return rig.effect->maximumValues()[id].doubleValue(); }

    EffectRig<BandAdjustmentFilter> rig;
};

TEST_F(BandAdjustmentTest, SetsUpAShelfAPeakAndAShelf) {
    uint32_t bands = 0;
    ASSERT_EQ(rig.harness.unit().getPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, bands),
              au::kNoErr);
    EXPECT_EQ(bands, 3u);
    // Each row is one band: filter type, frequency, bypass. The types are compared as the plain
    // numbers the unit stores.
    const float expected[3][3] = {{7, 90, 0}, {0, 900, 0}, {8, 3000, 0}};
    for (uint32_t b = 0; b < 3; ++b) {
        EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamFilterType + b), expected[b][0]) << b;
        EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamFrequency + b), expected[b][1]) << b;
        EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamBypassBand + b), expected[b][2]) << b;
        // No switch has been set yet, so each band is flat whatever its range.
        EXPECT_EQ(bandGain(b), 0.0f) << b;
    }
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamBandwidth + 1), 2.0f);
}

TEST_F(BandAdjustmentTest, ValuesMapOntoTheTableAndSwitchesSilenceTheirBand) {
    rig.effect->setValueForParameter(1, BandAdjustmentFilter::kBassSwitch);
    rig.effect->setValueForParameter(6, BandAdjustmentFilter::kBassValue);
    EXPECT_FLOAT_EQ(bandGain(0), maximum("7"));
    rig.effect->setValueForParameter(-6, BandAdjustmentFilter::kBassValue);
    EXPECT_FLOAT_EQ(bandGain(0), minimum("7"));
    rig.effect->setValueForParameter(0, BandAdjustmentFilter::kBassSwitch);
    EXPECT_EQ(bandGain(0), 0.0f);
    // The mid value waits for its switch, which alone brings it in.
    rig.effect->setValueForParameter(3, BandAdjustmentFilter::kMidValue);
    EXPECT_EQ(bandGain(1), 0.0f);
    rig.effect->setValueForParameter(1, BandAdjustmentFilter::kMidSwitch);
    // A value of 3 lies (3 + 6) / 12 = 9/12 of the way up the range.
    EXPECT_FLOAT_EQ(bandGain(1), minimum("5") + (maximum("5") - minimum("5")) * 9 / 12);
    EXPECT_FLOAT_EQ(rig.effect->valueForParameterId(BandAdjustmentFilter::kMidValue), bandGain(1));
}

TEST_F(BandAdjustmentTest, AReloadKeepsTheUsersToneAndItSoundsAsSet) {
    for (uint32_t id :
         {BandAdjustmentFilter::kBassSwitch, BandAdjustmentFilter::kMidSwitch, BandAdjustmentFilter::kTrebleSwitch}) {
        rig.effect->setValueForParameter(1, id);
    }
    rig.effect->setValueForParameter(6, BandAdjustmentFilter::kBassValue);
    rig.effect->setValueForParameter(-6, BandAdjustmentFilter::kTrebleValue);
    // The same effect object is unloaded and loaded again, so its stored values are what must
    // carry the tone over.
    rig.effect->unloadSettings();
    rig.load();
    EXPECT_FLOAT_EQ(bandGain(0), maximum("7"));
    EXPECT_FLOAT_EQ(bandGain(2), minimum("8"));
    // Mid is switched on but its value was never set, so it counts as 0, halfway up the range.
    EXPECT_FLOAT_EQ(bandGain(1), (minimum("5") + maximum("5")) / 2);
    // 30 Hz lies well below the 90 Hz shelf and 14 kHz well above the 3 kHz one, where each shelf
    // is close to its full gain; the 1 dB tolerance covers what remains.
    EXPECT_NEAR(rig.gainDbAt(30), maximum("7"), 1.0);
    EXPECT_NEAR(rig.gainDbAt(14000), minimum("8"), 1.0);
}

} // namespace
