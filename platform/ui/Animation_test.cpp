/*
 * Checks animation timing without layers or a clock: the tests set up animations, ask about a
 * chosen local time and compare the answer with figures worked out by hand. They cover how missing
 * end values are filled in, repetition and fill, easing, and which group members are visited at
 * what time.
 */
#include "platform/ui/Animation.h"

#include "platform/ui/AnimationGroup.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace ui {
namespace {

double number(const std::optional<AnimationValue>& v) {
    // NAN fails every comparison used below, so a missing value or one of another kind cannot pass
    // as a number.
    return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : NAN;
}

TEST(AnimationTest, FromToAndByResolveAgainstTheBaseValue) {
    struct Case {
        AnimationValue from, to, by;
        double atHalf;
    };
    // The property's own value is 10.
    const Case cases[] = {
        {0.0, 1.0, {}, 0.5}, {4.0, {}, 2.0, 5.0},  {{}, 20.0, 4.0, 18.0},
        {2.0, {}, {}, 6.0},  {{}, 30.0, {}, 20.0}, {{}, {}, 6.0, 13.0},
    };
    // With a duration of 1, time 0.5 is halfway. To 20 by 4 runs from 16 to 20 and gives 18; by 6
    // alone runs from the base 10 to 16 and gives 13; from 2 alone runs to the base and gives 6.
    for (const Case& c : cases) {
        Animation a("opacity");
        a.setFromValue(c.from);
        a.setToValue(c.to);
        a.setByValue(c.by);
        a.setDuration(1.0);
        EXPECT_DOUBLE_EQ(number(a.valueAt(0.5, 10.0)), c.atHalf);
    }
}

TEST(AnimationTest, RepeatsReversesAccumulatesAndFills) {
    Animation a("opacity");
    a.setFromValue(1.0);
    a.setToValue(0.0);
    a.setDuration(0.3);
    a.setAutoreverses(true);
    a.setRepeatCount(2);
    // 0.3 out and 0.3 back make one pass of 0.6, and two passes make 1.2.
    EXPECT_DOUBLE_EQ(a.activeDuration(), 1.2);
    EXPECT_NEAR(number(a.valueAt(0.15, 1.0)), 0.5, 1e-12);
    EXPECT_NEAR(number(a.valueAt(0.45, 1.0)), 0.5, 1e-12); // on the way back
    EXPECT_NEAR(number(a.valueAt(0.9, 1.0)), 0.0, 1e-12);  // second pass, turned
    EXPECT_FALSE(a.valueAt(1.2, 1.0));                     // removed: no effect after the end
    EXPECT_FALSE(a.valueAt(-0.1, 1.0));
    a.setFillMode(Animation::FillMode::Both);
    EXPECT_NEAR(number(a.valueAt(5.0, 1.0)), 1.0, 1e-12); // autoreversed: ends where it began
    // Before the start the fill shows the from value 1.0, not the base value 0.3.
    EXPECT_NEAR(number(a.valueAt(-1.0, 0.3)), 1.0, 1e-12);

    // A spinner: half a turn every 0.4 s, cumulative, for ever.
    Animation spin("transform.rotation.z");
    spin.setFromValue(0.0);
    spin.setToValue(-M_PI);
    spin.setDuration(0.4);
    spin.setCumulative(true);
    spin.setRepeatCount(FLT_MAX);
    EXPECT_TRUE(spin.repeatsForever());
    EXPECT_NEAR(number(spin.valueAt(0.2, 0.0)), -M_PI / 2, 1e-9);
    // 10.1 / 0.4 is 25.25 passes: 25 whole ones add −π each and the current one adds a quarter of
    // that.
    EXPECT_NEAR(number(spin.valueAt(10.1, 0.0)), -25.25 * M_PI, 1e-9);

    Animation eased("opacity");
    eased.setFromValue(0.0);
    eased.setToValue(1.0);
    eased.setTimingFunction(TimingFunction::easeOut());
    EXPECT_GT(number(eased.valueAt(0.125, 0.0)), 0.5); // default duration 0.25, ahead of an even pace
}

TEST(AnimationTest, GroupsRunMembersOnTheirTimeline) {
    auto fade = Animation::animationWithKeyPath("opacity");
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setDuration(1.0);
    auto move = Animation::animationWithKeyPath("position");
    move->setFromValue(Point(0, 0));
    move->setToValue(Point(100, 50));
    move->setDuration(1.0);
    move->setBeginTime(1.0);
    AnimationGroup group;
    group.setAnimations({fade, move});
    group.setDuration(2.0);
    std::vector<std::pair<std::string, double>> seen;
    // At 1.5 the fade, which ran from 0 to 1, is over and is not visited; the move began at 1 and
    // is 0.5 into its own time.
    group.forEachActive(1.5, [&](const Animation& a, double t) { seen.push_back({a.keyPath(), t}); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "position");
    EXPECT_DOUBLE_EQ(seen[0].second, 0.5);
    auto copy = group.copy();
    fade->setDuration(9.0); // the copy keeps its own members
    EXPECT_DOUBLE_EQ(static_cast<AnimationGroup&>(*copy).animations()[0]->duration(), 1.0);
}

} // namespace
} // namespace ui
