/*
 * Loads the plain effect tile and the pitch tile from their nibs and checks what a panel hears
 * from them and how they look. The fixture registers both nibs, and loadedTile() hands out a tile
 * that is loaded, tagged and tied to a recording panel. A test then performs a gesture or calls
 * one of the tile's update methods and compares the panel's text reports or the state of the
 * controls. Reports pile up in the fixture's one panel, so a test that loops over tiles has to
 * clear them itself.
 */
#include "app/effectsui/OVEffectsCollectionViewItem.h"

#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVerticalSlider.h"
#include "app/effectsui/OVEffectsButtonActionDelegate.h"
#include "app/effectsui/OVPitchCollectionViewItem.h"

#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What a panel hears from its tiles, as text.
class RecordingPanel : public OVEffectsButtonActionDelegate {
public:
    void effectButtonClicked(int index) override { reports.push_back("click " + std::to_string(index)); }
    // std::to_string prints a float with six decimals, so a value of 2 at index 3 becomes "slider
    // 3 2.000000"; the expected strings depend on that format.
    void effectSliderChanged(int index, float value) override {
        reports.push_back("slider " + std::to_string(index) + " " + std::to_string(value));
    }
    void effectSliderScrolled(int index, double delta) override {
        reports.push_back("scroll " + std::to_string(index) + " " + std::to_string(delta));
    }
    void pitchPrecisionChanged(float value) override { reports.push_back("precision " + std::to_string(value)); }
    // In order of arrival. Tests compare the whole vector, so a missing, extra or reordered report
    // fails them.
    std::vector<std::string> reports;
};

// Where a scroll that the tile does not take goes next.
class ScrollRecordingView : public ui::View {
public:
    using ui::View::View;
    // Counts the event and does not pass it on, so the scroll ends here.
    void scrollWheel(const ui::Event&) override { ++scrolls; }
    int scrolls = 0;
};

class OVEffectsCollectionViewItemTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        OVEffectsCollectionViewItem::registerNib();
        OVPitchCollectionViewItem::registerNib();
    }
    void TearDown() override {
        // The override is static and would leak into tests that run later in the same process.
        // Clearing it here works even when a failed ASSERT has left the test body early.
        sys::PlatformVersion::setOverride(std::nullopt);
        UiTest::TearDown();
    }

    // A loaded tile whose controls carry the index 3, as the configuration leaves them.
    template <typename Tile> std::shared_ptr<Tile> loadedTile() {
        auto tile = std::make_shared<Tile>();
        tile->loadViewIfNeeded();
        tile->delegate = panel_;
        // The index travels as the controls' tag, and a scroll over the tile is expected to report
        // this 3 as well. The pitch tile's vertical slider needs no tag because its report carries
        // no index. The vector's element type brings the slider and button pointers to one base
        // type.
        for (ui::Control* control : std::vector<ui::Control*>{tile->circularSlider.get(), tile->effectsButton.get(),
                                                              tile->effectsTextButton.get()}) {
            control->setTag(3);
        }
        return tile;
    }

    // The fixture's own reference to the panel; a test can reset it to see how a tile behaves
    // without one.
    std::shared_ptr<RecordingPanel> panel_ = std::make_shared<RecordingPanel>();
};

TEST_F(OVEffectsCollectionViewItemTest, TheNibsBuildTilesOfTheRowsSizeWithEveryOutlet) {
    // Used straight from construction, without loadViewIfNeeded(), so asking for
    // collectionItemView() has to be enough to get the view and its outlets.
    auto tile = std::make_shared<OVEffectsCollectionViewItem>();
    auto pitch = std::make_shared<OVPitchCollectionViewItem>();
    // The cast lets the pitch tile run through the same checks as the plain one, since an
    // initializer list needs a single element type.
    for (OVEffectsCollectionViewItem* t : {tile.get(), static_cast<OVEffectsCollectionViewItem*>(pitch.get())}) {
        // ASSERT and not EXPECT, because the next line dereferences the view.
        ASSERT_TRUE(t->collectionItemView());
        EXPECT_EQ(t->collectionItemView()->frame().size, (ui::Size{130, 111}));
        EXPECT_TRUE(t->circularSlider && t->effectsButton && t->effectsTextButton && t->textToIconVerticalSpace &&
                    t->disabledEffectImageView && t->mainView);
        EXPECT_TRUE(t->disabledEffectImageView->isHidden());
    }
    EXPECT_TRUE(pitch->verticalSlider && pitch->pitchText && pitch->verticalSliderLeadingConstraint);
    EXPECT_EQ(tile->nibName(), "OVEffectsCollectionViewItem");
    EXPECT_EQ(pitch->nibName(), "OVPitchCollectionViewItem");
}

TEST_F(OVEffectsCollectionViewItemTest, EveryGestureReachesThePanelWithTheTilesIndex) {
    auto tile = loadedTile<OVPitchCollectionViewItem>();
    tile->effectsButton->performClick(nullptr);
    tile->effectsTextButton->performClick(nullptr);
    // Setting the value alone reports nothing; the single "slider" entry expected below comes from
    // sendAction().
    tile->circularSlider->setCurrentValue(2.0f);
    tile->circularSlider->sendAction();
    // Sideways 1 against vertical -10: the vertical part is the larger, so the tile takes the
    // scroll and reports -10.
    tile->scrollWheel(ui::Event::scrollEvent({10, 10}, 1, -10, true, 0));
    tile->verticalSlider->setFloatValue(0.456f);
    tile->verticalSlider->sendAction();
    EXPECT_EQ(panel_->reports, (std::vector<std::string>{"click 3", "click 3", "slider 3 2.000000",
                                                         "scroll 3 -10.000000", "precision 0.460000"}));
}

TEST_F(OVEffectsCollectionViewItemTest, ASidewaysScrollMovesTheRowNotTheKnob) {
    auto tile = loadedTile<OVEffectsCollectionViewItem>();
    // The row has to be the superview of the tile's view, since a scroll the tile declines travels
    // up to it.
    auto row = std::make_shared<ScrollRecordingView>(ui::Rect{0, 0, 400, 111});
    row->addSubview(tile->view());
    // Here 12 sideways outweighs 3 vertical, so the row counts one scroll and the panel hears
    // nothing.
    tile->scrollWheel(ui::Event::scrollEvent({10, 10}, -12, 3, true, 0));
    EXPECT_EQ(row->scrolls, 1);
    EXPECT_TRUE(panel_->reports.empty());
}

TEST_F(OVEffectsCollectionViewItemTest, ATileWhosePanelIsGoneIgnoresEveryGesture) {
    auto tile = loadedTile<OVPitchCollectionViewItem>();
    // Dropped only after loadedTile() has set the delegate, so the tile has had a panel and then
    // lost it.
    panel_.reset();
    tile->effectsButton->performClick(nullptr);
    tile->circularSlider->sendAction();
    tile->scrollWheel(ui::Event::scrollEvent({10, 10}, 0, 4, true, 0));
    tile->verticalSlider->sendAction();
    // There is no report left to compare; getting through all four gestures is the check.
    SUCCEED();
}

TEST_F(OVEffectsCollectionViewItemTest, ThePrecisionSliderSendsHundredthsRoundedHalfAway) {
    struct Case {
        float position;
        std::string report;
    };
    // 0.456 is 45.6 hundredths, rounds to 46 and is sent as 0.46; 0.454 is 45.4 and rounds down to
    // 0.45. A position of 2.0 lies above the slider's range and comes out as 0.99.
    for (const Case& c : std::vector<Case>{{0.456f, "precision 0.460000"},
                                           {0.454f, "precision 0.450000"},
                                           {0.99f, "precision 0.990000"},
                                           {0.0f, "precision 0.000000"},
                                           {2.0f, "precision 0.990000"}}) {
        auto tile = loadedTile<OVPitchCollectionViewItem>();
        // The range goes in before the position, so the 2.0 case meets the maximum already in
        // force.
        tile->verticalSlider->setMinValue(0);
        tile->verticalSlider->setMaxValue(OVPitchCollectionViewItem::kPrecisionMaximum);
        tile->verticalSlider->setFloatValue(c.position);
        // The panel outlives each case's tile; without this the previous case's report would still
        // be in the list.
        panel_->reports.clear();
        tile->verticalSlider->sendAction();
        EXPECT_EQ(panel_->reports, std::vector<std::string>{c.report}) << c.position;
    }
}

TEST_F(OVEffectsCollectionViewItemTest, OnAndOffLooks) {
    auto tile = loadedTile<OVEffectsCollectionViewItem>();
    // Set before the look changes, to show that restyling truncates only the drawing and leaves
    // the full title readable.
    tile->effectsTextButton->setTitle("A very long effect name that cannot fit");
    tile->updateEffectState(true, "ambience_selected");
    EXPECT_FALSE(tile->circularSlider->isHidden());
    EXPECT_TRUE(tile->effectsButton->isSelected());
    EXPECT_EQ(tile->effectsButton->state(), ui::kControlStateValueOn);
    EXPECT_EQ(tile->textToIconVerticalSpace->constant(), 14);
    ui::TextAttributes title = tile->effectsTextButton->attributedTitle().attributesAtIndex(0);
    // 0.99609375 is 255/256, and the off color further down is 195, 201 and 219 over 256. Such
    // fractions are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(title.foregroundColor, ui::Color::rgb(0.99609375, 0.99609375, 0.99609375));
    ASSERT_TRUE(title.paragraphStyle);
    EXPECT_EQ(title.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
    EXPECT_EQ(tile->effectsTextButton->title(), "A very long effect name that cannot fit");

    // Switches the same tile off again, so the test covers undoing the on look and not just a
    // fresh tile's state.
    tile->updateEffectState(false, "ambience_normal");
    EXPECT_TRUE(tile->circularSlider->isHidden());
    EXPECT_FALSE(tile->effectsButton->isSelected());
    EXPECT_EQ(tile->effectsButton->state(), ui::kControlStateValueOff);
    EXPECT_EQ(tile->textToIconVerticalSpace->constant(), 4);
    EXPECT_EQ(tile->effectsTextButton->attributedTitle().attributesAtIndex(0).foregroundColor,
              ui::Color::rgb(0.76171875, 0.78515625, 0.85546875));
}

TEST_F(OVEffectsCollectionViewItemTest, ThePitchTileShowsItsExtrasOnlyWhileOn) {
    struct Case {
        bool on, hidePrecision;
        bool knobShown, precisionShown, textShown;
    };
    for (const Case& c : std::vector<Case>{
             {true, false, true, true, true}, {true, true, true, false, true}, {false, false, false, false, false}}) {
        auto tile = loadedTile<OVPitchCollectionViewItem>();
        // Set before updateEffectState(), which takes it into account when it shows the extras. It
        // matters only while the effect is on and hides the slider alone: the second case still
        // shows the knob and the text.
        tile->hidePrecisionSlider = c.hidePrecision;
        tile->updateEffectState(c.on, c.on ? "pitch_selected" : "pitch_normal");
        EXPECT_EQ(!tile->circularSlider->isHidden(), c.knobShown);
        EXPECT_EQ(!tile->verticalSlider->isHidden(), c.precisionShown);
        EXPECT_EQ(!tile->pitchText->isHidden(), c.textShown);
        EXPECT_EQ(tile->effectsButton->isSelected(), c.on);
        EXPECT_EQ(tile->textToIconVerticalSpace->constant(), c.on ? 14 : 4);
    }
}

TEST_F(OVEffectsCollectionViewItemTest, TheNewerSystemMovesThePrecisionSliderIn) {
    for (int64_t major : {25, 26}) {
        // In place before the tile loads, since nothing called after loading would move the
        // slider. TearDown removes it.
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{major, 0, 0});
        auto tile = loadedTile<OVPitchCollectionViewItem>();
        // 25 gives 8 and 26 gives 12, which pins the boundary itself and not just two distant
        // versions.
        EXPECT_EQ(tile->verticalSliderLeadingConstraint->constant(), major >= 26 ? 12 : 8) << major;
    }
}

// The knob's steps: a tick knob keeps its unrounded position and shows (and sends) the nearest whole value, halves
// away from zero; every knob clamps, and what it shows is what is sent.
TEST_F(OVEffectsCollectionViewItemTest, KnobStepsRoundTicksAndSendTheClampedValue) {
    struct Case {
        OVSliderType type;
        float minimum, maximum, start;
        // Passed to stepKnob() one after the other on the same knob; only the value returned by
        // the last one is compared.
        std::vector<float> steps;
        float sent, tickPosition;
    };
    // From 2, one step of 0.48 reaches 2.48 and still shows 2; a second starts from 2.48 and not
    // from 2, reaches 2.96 and shows 3. Stepping from the rounded value would never leave 2. From
    // 11, a step of 4.8 shows 12 while the kept position is 15.8, so the clamp applies to the
    // shown value only.
    const std::vector<Case> cases = {
        {OVSliderType::eSemiCircularTickSlider, -12, 12, 2, {0.96f}, 3, 2.96f},
        {OVSliderType::eSemiCircularTickSlider, -12, 12, 2, {0.48f}, 2, 2.48f},
        {OVSliderType::eSemiCircularTickSlider, -12, 12, 2, {0.48f, 0.48f}, 3, 2.96f},
        {OVSliderType::eSemiCircularTickSlider, -12, 12, 2, {0.5f}, 3, 2.5f},
        {OVSliderType::eSemiCircularTickSlider, -12, 12, -2, {-0.5f}, -3, -2.5f},
        {OVSliderType::eSemiCircularTickSlider, -12, 12, 11, {4.8f}, 12, 15.8f},
        {OVSliderType::eSemiCircularSlider, 0, 1, 0.5f, {0.2f}, 0.7f, 0.5f},
        {OVSliderType::eSemiCircularSlider, 0, 1, 0.9f, {0.5f}, 1, 0.9f},
        {OVSliderType::eSemiCircularGradientSlider, -1, 1, -0.9f, {-0.5f}, -1, -0.9f},
    };
    for (const Case& c : cases) {
        auto tile = loadedTile<OVEffectsCollectionViewItem>();
        OVGenericCircularSlider& knob = *tile->circularSlider;
        knob.setSliderType(c.type);
        knob.minimumValue = c.minimum;
        knob.maximumValue = c.maximum;
        knob.setCurrentValue(c.start);
        // Both positions begin at the same start, so the rows for knobs without ticks can show
        // that tickSliderValue() stays where it was.
        knob.setTickSliderValue(c.start);
        float sent = 0;
        for (float step : c.steps) {
            sent = tile->stepKnob(step);
        }
        // Compared within a few float steps, because sums such as 2 + 0.96f are not exact.
        EXPECT_FLOAT_EQ(sent, c.sent) << c.start;
        EXPECT_FLOAT_EQ(knob.currentValue(), c.sent) << c.start;
        EXPECT_FLOAT_EQ(knob.tickSliderValue(), c.tickPosition) << c.start;
    }
}

TEST_F(OVEffectsCollectionViewItemTest, AValueOfExactlyZeroShowsAsAHundredth) {
    for (OVSliderType type : {OVSliderType::eSemiCircularTickSlider, OVSliderType::eSemiCircularSlider}) {
        auto tile = loadedTile<OVEffectsCollectionViewItem>();
        tile->circularSlider->setSliderType(type);
        tile->circularSlider->minimumValue = -1;
        tile->circularSlider->maximumValue = 1;
        // A marker that neither call below passes in: it shows that showKnobValue() writes the
        // tick position for a tick knob and leaves it alone for the other type.
        tile->circularSlider->setTickSliderValue(0.5f);
        tile->showKnobValue(0.0f);
        EXPECT_FLOAT_EQ(tile->circularSlider->currentValue(), 0.01f);
        EXPECT_FLOAT_EQ(tile->circularSlider->tickSliderValue(),
                        type == OVSliderType::eSemiCircularTickSlider ? 0.01f : 0.5f);
        // Not rounded to a whole value even on the tick knob, unlike what stepKnob() does.
        tile->showKnobValue(-0.25f);
        EXPECT_FLOAT_EQ(tile->circularSlider->currentValue(), -0.25f);
    }
}

// One rule for negative pitches: the whole part truncated toward zero, the fraction of the magnitude.
TEST_F(OVEffectsCollectionViewItemTest, PitchTextAndPrecisionForAValue) {
    struct Case {
        float pitch;
        std::string text;
        bool precisionShown;
        float precision;
    };
    // -2.25 splits into -2 and 0.25, so the slider shows 0.25 and not -0.25. 0.456 is rounded in
    // the text only; the slider keeps 0.456. At either end of the range, 12 or -12, the slider
    // hides and goes to 0, while 11.95 just below the end still shows it.
    for (const Case& c : std::vector<Case>{{3.5f, "3.50", true, 0.5f},
                                           {-2.25f, "-2.25", true, 0.25f},
                                           {0.456f, "0.46", true, 0.456f},
                                           {12.0f, "12.00", false, 0.0f},
                                           {-12.0f, "-12.00", false, 0.0f},
                                           {11.95f, "11.95", true, 0.95f}}) {
        auto tile = loadedTile<OVPitchCollectionViewItem>();
        tile->verticalSlider->setMinValue(0);
        tile->verticalSlider->setMaxValue(OVPitchCollectionViewItem::kPrecisionMaximum);
        // No case expects 0.7, so a slider that was never written is noticed, also where the
        // expected precision is 0.
        tile->verticalSlider->setFloatValue(0.7f);
        tile->showPitchText(c.pitch, -12, 12);
        tile->showPitchPrecision(c.pitch, -12, 12);
        EXPECT_EQ(tile->pitchText->stringValue(), c.text);
        EXPECT_EQ(tile->hidePrecisionSlider, !c.precisionShown) << c.pitch;
        EXPECT_EQ(!tile->verticalSlider->isHidden(), c.precisionShown) << c.pitch;
        // Floats near 12 lie about a millionth apart, so 11.95 less 11 misses 0.95 slightly and
        // needs the tolerance.
        EXPECT_NEAR(tile->verticalSlider->floatValue(), c.precision, 1e-5) << c.pitch;
    }
}

} // namespace
