/*
 * Checks the limiter effect's user ranges, the mapping of its values onto the unit and the
 * defaults it loads. The mapping is tested with tables set by hand, so its numbers do not depend
 * on the shipped table, while the defaults are compared with the table that was loaded.
 */
#include "engine/effects/OrvoLimiterEffect.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/PeakLimiterUnit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::PeakLimiterUnit;
using effectstest::EffectRig;

TEST(Limiter, UserRangesByRangeNumber) {
    // Indexed by range number; 0 and 4 lie outside 1 to 3 and give the range 1 to 1.
    const float expected[5][2] = {{1, 1}, {-40, 40}, {1, 30}, {1, 60}, {1, 1}};
    for (int64_t k = 0; k < 5; ++k) {
        EXPECT_EQ(OrvoLimiterEffect::minimumValueForParameterIndex(k), expected[k][0]) << k;
        EXPECT_EQ(OrvoLimiterEffect::maximumValueForParameterIndex(k), expected[k][1]) << k;
    }
}

TEST(Limiter, MapsEachValueOntoItsOwnRangeWhateverTheKeyOrder) {
    EffectRig<OrvoLimiterEffect> rig;
    rig.load();
    // An extra range "10" lists before "2" in a dictionary; parameter 1 still reads range 2.
    rig.effect->setMinimumValues(fnd::Value{{"1", -20.0}, {"10", 99.0}, {"2", 0.5}, {"3", 5.0}});
    rig.effect->setMaximumValues(fnd::Value{{"1", 20.0}, {"10", 99.0}, {"2", 20.0}, {"3", 50.0}});
    struct Case {
        uint32_t parameter;
        float user;
        au::ParameterId unitParameter;
        float unitValue;
    };
    // Pre-gain 0 is the middle of -40 to 40 and lands in the middle of -20 to 20. The top of each
    // user range lands on the table's maximum, for attack 20 ms, which the unit holds as 0.020 s.
    for (const Case& c :
         {Case{0, 0, PeakLimiterUnit::kParamPreGain, 0}, Case{0, 40, PeakLimiterUnit::kParamPreGain, 20},
          Case{1, 30, PeakLimiterUnit::kParamAttackTime, 0.020f},
          Case{2, 60, PeakLimiterUnit::kParamDecayTime, 0.050f}}) {
        rig.effect->setValueForParameter(c.user, c.parameter);
        EXPECT_NEAR(rig.unitParameter(c.unitParameter), c.unitValue, 1e-6) << c.parameter << " " << c.user;
    }
    rig.effect->setValueForParameter(1, 1);
    EXPECT_FLOAT_EQ(rig.effect->ov_valueForIndex(2, 1), 0.5f);
    // A range of width 0 gives the table's low end.
    EXPECT_FLOAT_EQ(rig.effect->ov_valueForIndex(10, 1), 99.0f);
}

TEST(Limiter, LoadsTheDefaultsFromItsTableAndKeepsPeaksBelowFullScale) {
    EffectRig<OrvoLimiterEffect> rig;
    rig.load();
    EXPECT_EQ(rig.effect->valueForParameterId(0), 0.0f);
    EXPECT_EQ(rig.effect->valueForParameterId(1), 1.0f);
    EXPECT_EQ(rig.effect->valueForParameterId(2), 5.0f);
    // The default of 1 ms is the low end of the user range, so the unit gets the table's minimum.
    const double attack = rig.effect->minimumValues()["2"].doubleValue() * 0.001;
    EXPECT_NEAR(rig.unitParameter(PeakLimiterUnit::kParamAttackTime), attack, 1e-7);
    EXPECT_NEAR(rig.unitParameter(PeakLimiterUnit::kParamPreGain), 0.0, 1e-6);
    // A loud sine comes out below 0 dBFS.
    rig.effect->setValueForParameter(40, 0);
    // The gain is measured against an input amplitude of 0.9, so an output at full scale would
    // read about 0.92 dB.
    EXPECT_LT(rig.gainDbAt(1000, 0.9), 0.0 - 20 * std::log10(0.9) + 0.01);
}

} // namespace
