/*
 * Checks the ramps inside and beyond their ranges.
 */
#include "engine/units/LTFadeUtility.h"

#include <gtest/gtest.h>

namespace {

TEST(LTFadeUtility, MapsLinearlyWithoutClamping) {
    EXPECT_FLOAT_EQ(LTFadeUtility::findValueFrom(5, 0, 10, 100, 200), 150);
    // Past the range the line simply continues: 15 lies half a range above 10, so the result is
    // 250, not 200.
    EXPECT_FLOAT_EQ(LTFadeUtility::findValueFrom(15, 0, 10, 100, 200), 250);
    EXPECT_FLOAT_EQ(LTFadeUtility::fadeInVolumeForMediaTime(11, 10, 4), 0.25f);
    EXPECT_FLOAT_EQ(LTFadeUtility::fadeInVolumeForMediaTime(9, 10, 4), -0.25f);
    EXPECT_FLOAT_EQ(LTFadeUtility::fadeOutVolumeForTime(19, 20, 4), 0.25f);
    // The fade-out begins at 20 - 4 = 16, still at full volume.
    EXPECT_FLOAT_EQ(LTFadeUtility::fadeOutVolumeForTime(16, 20, 4), 1.0f);
}

} // namespace
