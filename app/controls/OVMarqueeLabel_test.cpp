/*
 * Runs a marquee label on a clock the tests advance by hand and checks what a pass does to the
 * text, the width, the scroll offset and the fade mask. The fixture builds a fresh label for each
 * test. A test sets text and width together, starts scrolling, then steps time in half-second
 * ticks and reads the offset from the leading constraint.
 */
#include "app/controls/OVMarqueeLabel.h"

#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class OVMarqueeLabelTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        label_ = std::make_shared<OVMarqueeLabel>();
        label_->view()->setFrame({0, 0, 140, 20});
    }
    // The width is given by hand rather than measured, so the tests choose exactly which side of
    // the label's limit a text falls on.
    void setText(const std::string& text, double width) {
        label_->runningLabel.lock()->setStringValue(text);
        label_->textWidth = width;
    }
    double offset() const { return label_->leadingConstraint.lock()->constant(); }
    void step(int n = 1) { clock_->advance(0.5 * n); }

    std::shared_ptr<OVMarqueeLabel> label_;
};

TEST_F(OVMarqueeLabelTest, ATextThatFitsNeverScrolls) {
    // 240 is wider than the 140-point view but below the default `labelWidth` of 250, so it is
    // `labelWidth` that decides here, not the view's frame.
    setText("Short title", 240);
    label_->startScrollingIfNeeded();
    EXPECT_EQ(label_->mouseTrackingArea(), nullptr);
    EXPECT_EQ(label_->animTimer(), nullptr);
    EXPECT_EQ(label_->runningLabel.lock()->stringValue(), "Short title");
}

TEST_F(OVMarqueeLabelTest, APassMovesOnePointPerHalfSecondUntilTextAndSeparatorHavePassed) {
    setText("A long song title", 300);
    label_->startScrollingIfNeeded();
    auto field = label_->runningLabel.lock();
    EXPECT_EQ(field->stringValue(), "A long song title    A long song title");
    // The separator is measured in the field's own font, since the width added to `textWidth`
    // depends on it.
    ui::TextAttributes attributes;
    attributes.font = field->font();
    double separator = ui::AttributedString(OVMarqueeLabel::kSeparator, attributes).size().width;
    EXPECT_DOUBLE_EQ(label_->textWidth, 300 + separator);

    // The 7-point fade at each edge of a 140-point view.
    auto* fade = dynamic_cast<ui::GradientLayer*>(label_->view()->layer()->mask().get());
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(fade->locations());
    // 7 / 140 = 0.05, and the right edge mirrors it at 1 - 0.05 = 0.95.
    EXPECT_EQ(*fade->locations(), (std::vector<double>{0, 0.05, 0.95, 1}));
    EXPECT_EQ(fade->colors(),
              (std::vector<ui::Color>{ui::Color::clear(), ui::Color::red(), ui::Color::red(), ui::Color::clear()}));

    // Rounded up because the offset moves in whole points: a width of 316.4 takes 317 ticks to
    // pass, and the 318th puts the offset back to 0 and ends the pass.
    int steps = static_cast<int>(std::ceil(label_->textWidth));
    step();
    EXPECT_TRUE(label_->isAnimationActive());
    EXPECT_EQ(offset(), -1);
    // Leaving the view during a pass changes nothing.
    label_->mouseExited(ui::Event());
    step(steps - 1);
    EXPECT_EQ(offset(), -steps);
    EXPECT_NE(label_->animTimer(), nullptr);
    step();
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(label_->isAnimationActive());
    EXPECT_EQ(label_->animTimer(), nullptr);
    EXPECT_EQ(label_->view()->layer()->mask(), nullptr);
    // With the timer gone, two more seconds must leave the offset alone.
    step(4);
    EXPECT_EQ(offset(), 0);

    // After the pass, leaving the view starts the next one from the start.
    label_->mouseExited(ui::Event());
    step(3);
    EXPECT_EQ(offset(), -3);
}

TEST_F(OVMarqueeLabelTest, StartingAgainWithoutANewTextNeitherDoublesItNorAddsATrackingArea) {
    setText("A long song title", 300);
    label_->startScrollingIfNeeded();
    double width = label_->textWidth;
    label_->startScrollingIfNeeded();
    EXPECT_EQ(label_->runningLabel.lock()->stringValue(), "A long song title    A long song title");
    EXPECT_EQ(label_->textWidth, width);
    EXPECT_EQ(label_->view()->trackingAreas().size(), 1u);
    // A fresh text is doubled again.
    setText("Another long title", 320);
    label_->startScrollingIfNeeded();
    EXPECT_EQ(label_->runningLabel.lock()->stringValue(), "Another long title    Another long title");
    EXPECT_GT(label_->textWidth, 320);
}

} // namespace
