/*
 * Checks that a tap description survives the trip through its dictionary, that malformed
 * dictionaries are refused, and how flags steer process and channel choice.
 */
#include "platform/audio/hal/TapDescription.h"

#include <gtest/gtest.h>

namespace hal {
namespace {

TEST(TapDescriptionTest, TravelsAsADictionaryAndBack) {
    TapDescription d;
    d.name = "Tap";
    d.uid = "tap-1";
    d.processes = {40, 41};
    d.isMono = true;
    d.deviceUID = "speakers";
    d.stream = 1;
    d.muteBehavior = TapMuteBehavior::MutedWhenTapped;
    auto back = TapDescription::fromValue(d.toValue());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, d);

    fnd::Value wrong = d.toValue();
    // Right type but outside 0 to 2, so the range check must catch it.
    wrong.set("mute", 7);
    EXPECT_FALSE(TapDescription::fromValue(wrong).ok());
    wrong = d.toValue();
    wrong.set("processes", "40");
    EXPECT_FALSE(TapDescription::fromValue(wrong).ok());
    EXPECT_FALSE(TapDescription::fromValue(fnd::Value("tap")).ok());
}

TEST(TapDescriptionTest, ChoosesProcessesAndChannels) {
    TapDescription d;
    d.processes = {7};
    EXPECT_TRUE(d.includes(7));
    EXPECT_FALSE(d.includes(8));
    d.isExclusive = true;
    EXPECT_FALSE(d.includes(7));
    EXPECT_TRUE(d.includes(8));

    // Mixdown is on by default, so six channels become two.
    EXPECT_EQ(d.channelCount(6), 2u);
    // Mixdown is still set, which shows that mono takes precedence.
    d.isMono = true;
    EXPECT_EQ(d.channelCount(6), 1u);
    d.isMono = false;
    d.isMixdown = false;
    EXPECT_EQ(d.channelCount(6), 6u);
}

} // namespace
} // namespace hal
