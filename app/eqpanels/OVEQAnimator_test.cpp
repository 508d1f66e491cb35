#include "app/eqpanels/OVEQAnimator.h"

#include "app/eqpanels/OVEQLineView.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

class OVEQAnimatorTest : public ui::test::UiTest {
protected:
    // Lines showing `shown`, loaded as the run's start, then set to `targets` and loaded as its end.
    void prepare(const std::vector<float>& shown, const std::vector<float>& targets) {
        lines_.clear();
        for (float value : shown) {
            auto line = std::make_shared<OVEQLineView>(ui::Rect(0, 24, 12, 236));
            line->setFloatValue(value);
            lines_.push_back(line);
        }
        animator_.setEqLines(lines_);
        animator_.didUpdateSource();
        retarget(targets);
    }
    void retarget(const std::vector<float>& targets) {
        for (size_t i = 0; i < targets.size(); ++i) {
            lines_[i]->setFloatValue(targets[i]);
        }
        animator_.setEqLines(lines_);
    }
    void tick() { clock_->advance(OVEQAnimator::kTickInterval); }

    OVEQAnimator animator_;
    std::vector<std::shared_ptr<OVEQLineView>> lines_;
};

// 0 → 6 dB: a fifteenth of the way per tick on the run loop's clock, exactly on target after the fifteenth; a band
// that does not move is left alone and still ends on its target.
TEST_F(OVEQAnimatorTest, ARunTakesFifteenTicksAndEndsExactlyOnTarget) {
    prepare({0.0f, 3.0f}, {6.0f, 3.0f});
    animator_.startAnimating();
    ASSERT_TRUE(animator_.isAnimating());
    tick();
    EXPECT_NEAR(lines_[0]->floatValue(), 0.4f, 1e-4);
    EXPECT_EQ(lines_[1]->floatValue(), 3.0f);
    tick();
    EXPECT_NEAR(lines_[0]->floatValue(), 0.8f, 1e-4);
    for (int i = 2; i < 14; ++i) {
        tick();
    }
    EXPECT_TRUE(animator_.isAnimating());
    EXPECT_LT(lines_[0]->floatValue(), 6.0f);
    tick();
    EXPECT_FALSE(animator_.isAnimating());
    EXPECT_EQ(lines_[0]->floatValue(), 6.0f);
    EXPECT_EQ(animator_.prevEqLineValues(), (std::vector<float>{6.0f, 3.0f}));
}

TEST_F(OVEQAnimatorTest, ARunWithNothingToMoveEndsAtItsFirstTick) {
    prepare({2.0f}, {2.0f});
    animator_.startAnimating();
    tick();
    EXPECT_FALSE(animator_.isAnimating());
    EXPECT_EQ(lines_[0]->floatValue(), 2.0f);
}

// Aborted half way, the next run starts where the bands were left, not from the old values.
TEST_F(OVEQAnimatorTest, AnAbortedRunHandsItsStageToTheNext) {
    prepare({0.0f}, {6.0f});
    animator_.startAnimating();
    for (int i = 0; i < 7; ++i) {
        tick();
    }
    const float halfWay = lines_[0]->floatValue();
    EXPECT_NEAR(halfWay, 2.8f, 1e-4);
    animator_.abortAnimation();
    EXPECT_FALSE(animator_.isAnimating());
    tick();
    EXPECT_EQ(lines_[0]->floatValue(), halfWay);

    retarget({-6.0f});
    animator_.startAnimating();
    tick();
    EXPECT_NEAR(lines_[0]->floatValue(), halfWay + (-6.0f - halfWay) / 15, 1e-4);
}

// A second start during a run changes nothing; the run keeps its targets.
TEST_F(OVEQAnimatorTest, StartingDuringARunKeepsTheRun) {
    prepare({0.0f}, {6.0f});
    animator_.startAnimating();
    tick();
    animator_.startAnimating();
    tick();
    EXPECT_NEAR(lines_[0]->floatValue(), 0.8f, 1e-4);
}

// Bands beyond the previous values start from 0; NaN never counts as the same value.
TEST_F(OVEQAnimatorTest, ExtraBandsStartFromZeroAndNaNIsAlwaysNew) {
    prepare({1.0f}, {1.0f});
    auto extra = std::make_shared<OVEQLineView>(ui::Rect(0, 24, 12, 236));
    extra->setFloatValue(3.0f);
    lines_.push_back(extra);
    EXPECT_TRUE(animator_.animationSourceNeedsUpdate(lines_));
    animator_.setEqLines(lines_);
    EXPECT_FALSE(animator_.animationSourceNeedsUpdate(lines_));
    animator_.startAnimating();
    tick();
    EXPECT_NEAR(extra->floatValue(), 0.2f, 1e-4);

    extra->setFloatValue(std::numeric_limits<float>::quiet_NaN());
    animator_.abortAnimation();
    animator_.setEqLines(lines_);
    EXPECT_TRUE(animator_.animationSourceNeedsUpdate(lines_));
}

} // namespace
