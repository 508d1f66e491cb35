/*
 * Drives a live equalizer panel through a simulated window server and checks what it shows and
 * what reaches the active preset. The fixture starts from a flat "Rock" preset and shows the panel
 * in its own world; the tests then click, drag, press keys, post notifications or change the model
 * from outside, and read the result back from the panel's controls and from the world's active
 * gains. Alerts run modally, so their answers are queued before the action that raises them.
 * Delayed effects need the world's clock moved first and the main run loop run afterwards. A few
 * static helpers are checked without a panel.
 */
#include "app/eqpanels/OVEqualizerViewController.h"

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVSearchTextField.h"
#include "app/core/OVServiceLocator.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVAutoEQSearchList.h"
#include "app/eqpanels/OVCustomEQTextField.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/OVVerticalTickSlider.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/mainwindow/OVHelperPopOverVC.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/Application.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// pressOnCurve derives the character from the code: kReturnKey is sent with a carriage return, and
// whatever else is passed goes out with the escape character. A third key would need its own case
// there.
constexpr uint16_t kReturnKey = 36;
constexpr uint16_t kEscapeKey = 53;
// Bands are numbered 0 to 30 in both layouts, and the ten-band one uses every third, 2 + 3 ×
// index, so index 5 is "17". The order is from left to right, which the layout test relies on for
// its x positions.
const std::vector<std::string> kTenBandKeys = {"2", "5", "8", "11", "14", "17", "20", "23", "26", "29"};

// Lives outside the fixture because it has to outlast it. A queued answer holds the fixture's
// address and may still be waiting when that fixture is gone; it compares this number before
// touching a member.
int alertEpoch = 0;

// Gives the tests a fresh world and a shown panel, plus helpers that act the way a user would. The
// helpers read the panel's state at the moment of the call, so they follow a band layout that has
// been rebuilt.
class EqualizerPanelTest : public testing::Test {
protected:
    // The epoch is raised first, so that answers left in the queue are already stale when showing
    // the panel runs any loop.
    void SetUp() override {
        ++alertEpoch;
        // Every band of "Rock" at 0 dB, applied: a known curve.
        std::map<std::string, float> flat;
        // Covers 31 keys, 0 to 30, so that switching to the advanced layout also starts from a
        // flat curve.
        for (int band = 0; band <= 30; ++band) {
            flat[std::to_string(band)] = 0.0f;
        }
        // Set before the panel is shown, so the first display already has the known curve and the
        // tests can expect exact gains such as 0 + 2 = 2.
        world.setPresetGains("Rock", flat);
        panel = world.showPanel();
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use the
        // panel without checking it.
        ASSERT_TRUE(panel);
    }

    ui::HeadlessWindowServer& server() { return world.effects().headless(); }
    ui::Window& window() { return *world.window(); }

    // Aims at the centre of the view in window coordinates, so the view must already have its
    // final frame. switchAutoEQ renders first for that reason.
    void click(const ui::View& view) { server().click(window(), EqualizerPanelWorld::centreInWindow(view)); }

    // Drags the band's knob by dy points (upward positive) in a few steps.
    void dragBand(const std::string& key, double dy) {
        // The start point is worked out once, before the press. The later points are offsets from
        // it and not from the knob, which moves during the drag.
        const std::shared_ptr<OVEQLineView>& line = panel->eqBands().at(key);
        const ui::Point knob = line->knobPointForValue(line->floatValue());
        // A null target converts to window coordinates, the ones the server is given together with
        // the window.
        const ui::Point start = panel->eqWaveView->convertPointToView(knob, nullptr);
        server().pressMouse(window(), start);
        // With dy = 60 the moves go to 15, 30, 45 and 60 points above the start, and the release
        // repeats the last point, so letting go adds no further movement.
        for (int step = 1; step <= 4; ++step) {
            server().moveMouse(window(), {start.x, start.y + dy * step / 4.0});
        }
        server().releaseMouse(window(), {start.x, start.y + dy});
    }

    // Return and Escape as the curve has them.
    void pressOnCurve(uint16_t key) {
        // Keys go to the first responder. After a name has been typed that could be the text
        // field, so the curve is given the focus explicitly.
        window().makeFirstResponder(panel->eqWaveView.get());
        server().pressKey(key, key == kReturnKey ? "\r" : "\x1b");
    }

    void moveIncrementer(float value) {
        // The value is set before the action is sent, because the panel's handler works out the
        // shift from the slider's new value.
        panel->presetValueIncrementer->setFloatValue(value);
        panel->presetValueIncrementer->sendAction();
    }

    // Reads the active gains anew on each call. A test that compares before and after has to store
    // the earlier number first.
    double gain(const std::string& key) { return world.activeGains()[key].doubleValue(); }
    bool editing() { return panel->eqVM().isEditingPreset(); }

    // Answers the next custom alerts in turn (0 Replace / Okay, 1 New, 2 Cancel) and counts those that ran. An
    // answer waits for an alert on screen, so a spare one only counts an alert that came.
    void answerAlerts(std::vector<size_t> answers, bool tickBox = false) {
        // Ends the chain: each answer queues the remaining ones, and the last leaves an empty
        // list.
        if (answers.empty()) {
            return;
        }
        // The block is queued for the modal mode only, so it runs inside the alert's own loop
        // while the click that raised the alert is still waiting. Calling this after that click
        // would be too late. The answers are copied into the block, since the caller's list is
        // gone by then.
        fnd::RunLoop::main().perform(
            [this, answers, tickBox, epoch = alertEpoch] {
                // A spare answer left by an earlier test stays out of this one.
                if (epoch != alertEpoch) {
                    return;
                }
                // No modal window, one of another kind, or one not yet visible uses up no answer:
                // the same list is queued again and nothing is counted.
                ui::Window* modal = ui::Application::shared().modalWindow();
                auto* alert = modal ? dynamic_cast<OVCustomAlertWindowController*>(modal->delegate()) : nullptr;
                if (!alert || !modal->isVisible()) {
                    answerAlerts(answers, tickBox);
                    return;
                }
                ++alertsShown;
                if (tickBox) {
                    // The box is ticked before the answer is given, because the answer ends the
                    // alert.
                    alert->suppressCheckboxButton->performClick(nullptr);
                }
                // The rest is queued before the button is pressed, so that an alert raised as a
                // result of the press already finds its answer waiting. With {0, 0} the first
                // alert gets button 0 and the second 0 stays queued; if another alert came,
                // alertsShown would reach 2.
                answerAlerts(std::vector<size_t>(answers.begin() + 1, answers.end()), tickBox);
                alert->buttonsArray.at(answers.front())->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // Declared before the panel, so it is destroyed after the fixture has let go of its panel
    // reference.
    EqualizerPanelWorld world;
    std::shared_ptr<OVEqualizerViewController> panel;
    // A running total for the whole test, which is why the expected numbers go up from step to
    // step.
    int alertsShown = 0;
};

// ---- Structure and layout.

TEST_F(EqualizerPanelTest, TheRouterLaysTheRealPanelIntoTheEqualizerContainer) {
    OVMainContent* content = world.router().ov_mainViewController();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(panel->view()->superview(), content->equalizerContainerView());
    EXPECT_EQ(panel->eqBands().size(), 10u);
    EXPECT_TRUE(panel->isListening());
    EXPECT_TRUE(panel->searchList());
    EXPECT_EQ(panel->presetText(), "Rock");
    // Only asks that the close button and the preset button are not both hidden; which of them
    // shows is left open.
    EXPECT_FALSE(panel->presetCloseButton->isHidden() && panel->presetButton->isHidden());
}

// A fixed width of 600 makes the numbers independent of the window. The ten lines start 65 points
// apart, so the last one begins at 9 × 65 = 585 and ends at 597, inside the curve.
TEST_F(EqualizerPanelTest, TenLinesSpreadOverTheCurveWidth) {
    ui::Rect frame = panel->eqWaveView->frame();
    frame.size.width = 600;
    panel->eqWaveView->setFrame(frame);
    panel->layoutBands(false);
    // Checked before the loop, because at() throws on a missing key.
    ASSERT_EQ(panel->eqBands().size(), 10u);
    for (size_t index = 0; index < kTenBandKeys.size(); ++index) {
        SCOPED_TRACE(kTenBandKeys[index]);
        const ui::Rect line = panel->eqBands().at(kTenBandKeys[index])->frame();
        EXPECT_DOUBLE_EQ(line.origin.x, 65.0 * static_cast<double>(index));
        EXPECT_DOUBLE_EQ(line.origin.y, 24);
        EXPECT_DOUBLE_EQ(line.size.width, 12);
        EXPECT_DOUBLE_EQ(line.size.height, 236);
    }
    EXPECT_EQ(panel->band10ButtonWidth->constant(), panel->band31ButtonWidth->constant());
}

// A count of 31 subviews, and not 41, shows that the ten old lines were taken out. There is a
// label for each of the 31 bands, but just 11 are visible.
TEST_F(EqualizerPanelTest, ThirtyOneBandsReplaceTheTenWithElevenFixedLabels) {
    world.setAdvancedMode(true);
    ASSERT_EQ(panel->eqBands().size(), 31u);
    EXPECT_EQ(panel->eqWaveView->subviews().size(), 31u);
    EXPECT_EQ(panel->eqFrequecyView->subviews().size(), 31u);
    int shown = 0;
    for (const auto& label : panel->frequencyLabels()) {
        shown += label->isHidden() ? 0 : 1;
    }
    EXPECT_EQ(shown, 11);
    // The thick lines are 0, 3, 6 and so on to 30, eleven of them. The keys of the ten-band
    // layout, such as 2 and 29, leave a remainder of 2 and are therefore thin here.
    for (int index = 0; index < 31; ++index) {
        EXPECT_EQ(panel->eqBands().at(std::to_string(index))->isThinLine(), index % 3 != 0) << index;
    }
    EXPECT_EQ(panel->numberOfLines(), 31);
    EXPECT_EQ(panel->band31Button->state(), ui::kControlStateValueOn);
}

TEST(EqualizerPanelLooks, HeaderImageNamesFollowThePresetsKind) {
    struct Case {
        std::string name;
        int64_t type;
        std::string family;
        std::string image;
    };
    // Type 0 takes the lower-case preset name, type 1 the computer family, and types 2 and 5 the
    // same custom picture whatever the name. "Bass Boost" also gets the word "preset" in its image
    // name.
    const Case cases[] = {
        {"Bass Boost", 0, "", "bass boost preset_normal"}, {"Rock", 0, "", "rock_normal"},
        {"Late Night", 0, "", "late night_normal"},        {"Jazz", 1, "macbook air", "macbook air_normal"},
        {"Mine", 2, "", "custom_preset_normal"},           {"Old Favourite", 5, "", "custom_preset_normal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVEqualizerViewController::presetHeaderImageName(c.name, c.type, c.family), c.image) << c.name;
    }
    // A computer without a picture of its own falls back to a default image, and the flag picks
    // the on or off variant.
    EXPECT_EQ(OVEqualizerViewController::systemPresetImageName("No Such Computer", true), "Default_EQ_ON");
    EXPECT_EQ(OVEqualizerViewController::systemPresetImageName("No Such Computer", false), "Default_EQ_OFF");
}

// The low end is -12 minus the smallest gain and the high end 12 minus the largest. For 6 and -3
// that gives -12 + 3 = -9 and 12 - 6 = 6. A single band at -12 would allow 24 upwards, but the
// result is capped at 12. A gain that is text must not upset the range: with 4 beside it the high
// end is still 8.
TEST(EqualizerPanelLooks, GhostRangeIsTheShiftThatKeepsEveryBandInBounds) {
    struct Case {
        fnd::Value gains;
        float low;
        float high;
    };
    const Case cases[] = {
        {fnd::Value{{"2", 6.0}, {"5", -3.0}}, -9, 6},
        {fnd::Value{{"2", 0.0}, {"5", 0.0}}, -12, 12},
        {fnd::Value{{"2", 4.0}, {"5", "not a number"}}, -12, 8},
        {fnd::Value{{"2", -12.0}}, 0, 12},
    };
    for (const Case& c : cases) {
        const auto [low, high] = OVEqualizerViewController::ghostRange(c.gains);
        EXPECT_FLOAT_EQ(low, c.low);
        EXPECT_FLOAT_EQ(high, c.high);
    }
}

// The preset changes while the panel is already on screen, so the ghost range has to follow the
// model. The slider's own limits stay at -12 and 12; 41 ticks make 40 steps of 0.6 over those 24.
TEST_F(EqualizerPanelTest, TheIncrementerGhostsFollowThePreset) {
    world.setPresetGains("Rock", {{"2", 6}, {"29", -3}});
    EXPECT_FLOAT_EQ(panel->presetValueIncrementer->ghostMinValue(), -9);
    EXPECT_FLOAT_EQ(panel->presetValueIncrementer->ghostMaxValue(), 6);
    EXPECT_DOUBLE_EQ(panel->presetValueIncrementer->minValue(), -12);
    EXPECT_DOUBLE_EQ(panel->presetValueIncrementer->maxValue(), 12);
    EXPECT_EQ(panel->presetValueIncrementer->numberOfTickMarks(), 41);
}

TEST_F(EqualizerPanelTest, ToolTipsCarryTheHotkeysOfEntriesFourAndFive) {
    const auto tips = OVToolTipService::shared();
    // Asserted first, because the hotkey checks below dereference these entries.
    ASSERT_TRUE(tips->registeredToolTip("EqualizerButtonToolTip"));
    ASSERT_TRUE(tips->registeredToolTip("PresetViewToolTipItem"));
    EXPECT_EQ(tips->registeredToolTip("EqualizerButtonToolTip")->hotKeys, std::vector<std::string>{"Ctrl+Alt+4"});
    EXPECT_EQ(tips->registeredToolTip("PresetViewToolTipItem")->hotKeys, std::vector<std::string>{"Ctrl+Alt+5"});
    EXPECT_TRUE(tips->registeredToolTip("AdvancedCheckBoxToolTip"));
}

TEST_F(EqualizerPanelTest, TheFavouritesTipShowsTenSecondsPerAppearanceUntilClicked) {
    EXPECT_FALSE(panel->addToFavoritesTutorialButton->isHidden());
    // Moving the clock makes the hiding due and the run loop then carries it out; both calls are
    // needed. The time starts afresh with the next appearance, whereas a click is remembered
    // across appearances.
    world.advance(10.0);
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(panel->addToFavoritesTutorialButton->isHidden());
    panel->viewDidAppear();
    EXPECT_FALSE(panel->addToFavoritesTutorialButton->isHidden());
    panel->addToFavoritesTutorialButton->performClick(nullptr);
    EXPECT_TRUE(panel->addToFavoritesTutorialButton->isHidden());
    panel->viewDidAppear();
    EXPECT_TRUE(panel->addToFavoritesTutorialButton->isHidden());
}

// ---- Editing.

TEST_F(EqualizerPanelTest, AFirstDragOpensTheEditAndReturnSavesItUnderTheTypedName) {
    ASSERT_FALSE(editing());
    dragBand("17", 60);
    ASSERT_TRUE(editing());
    // A loose lower bound, so the check does not depend on how many points make one decibel.
    EXPECT_GT(gain("17"), 3.0);
    EXPECT_FALSE(panel->presetCloseButton->isHidden());
    EXPECT_FALSE(panel->presetApplyButton->isHidden());
    EXPECT_TRUE(panel->presetButton->isHidden());
    // The name field starts empty with the old name as placeholder. Saving without typing
    // therefore uses the old name, which the replace test relies on.
    EXPECT_EQ(panel->presetTextField->stringValue(), "");
    EXPECT_EQ(panel->presetTextField->placeholderAttributedString().string(), "Rock");

    panel->presetTextField->setStringValue("Evening");
    const double lifted = gain("17");
    // The key goes to the curve and not the name field, so the typed name has to survive the
    // change of focus.
    pressOnCurve(kReturnKey);
    EXPECT_FALSE(editing());
    EXPECT_TRUE(panel->presetApplyButton->isHidden());
    const std::vector<std::string> names = world.presetNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Evening"), names.end());
    EXPECT_EQ(panel->presetText(), "Evening");
    EXPECT_DOUBLE_EQ(gain("17"), lifted);
}

// The dB box begins the typing through the service locator's defaults; the router and the buttons end it through the
// shared ones, so both must see one flag.
TEST_F(EqualizerPanelTest, TypingABandValueIsEndedByTheRouter) {
    const std::shared_ptr<OVEQLineView>& line = panel->eqBands().at("17");
    // The dB field is reached through the hover box, so the box is shown first; selecting its text
    // is what starts the typing and sets the flag.
    line->showDBHoverValue();
    ASSERT_TRUE(line->dbHoverField());
    line->dbHoverField()->selectText(nullptr);
    ASSERT_TRUE(OVDefaults::sharedDefaults()->hasEQValueEditMode());
    world.router().exitEqualizerEditingIfNeeded();
    EXPECT_FALSE(OVServiceLocator::sharedServiceLocator().orvoDefaults()->hasEQValueEditMode());
    EXPECT_FALSE(OVDefaults::sharedDefaults()->hasEQValueEditMode());
}

// Besides putting the gain back to 0, Escape has to clear tempEqDict. That is where an unfinished
// edit is kept for the next opening, and a leftover would bring the discarded edit back.
TEST_F(EqualizerPanelTest, EscapeDiscardsTheEdit) {
    dragBand("8", -50);
    ASSERT_TRUE(editing());
    ASSERT_LT(gain("8"), -2.0);
    pressOnCurve(kEscapeKey);
    EXPECT_FALSE(editing());
    EXPECT_DOUBLE_EQ(gain("8"), 0.0);
    EXPECT_TRUE(panel->presetCloseButton->isHidden());
    EXPECT_FALSE(panel->presetButton->isHidden());
    EXPECT_FALSE(OVDefaults::sharedDefaults()->tempEqDict);
}

TEST_F(EqualizerPanelTest, SavingUnderAnExistingNameAsksReplaceNewOrCancel) {
    dragBand("11", 40);
    const double lifted = gain("11");
    // The empty field saves under its placeholder, "Rock", which exists.
    answerAlerts({2});
    // The click returns only once the alert has been answered, so the count and the edit state can
    // be checked straight away.
    panel->presetApplyButton->performClick(nullptr);
    EXPECT_EQ(alertsShown, 1);
    EXPECT_TRUE(editing()) << "Cancel keeps the edit";

    answerAlerts({1});
    panel->presetApplyButton->performClick(nullptr);
    EXPECT_EQ(alertsShown, 2);
    EXPECT_TRUE(editing()) << "New keeps the edit with a free name";
    EXPECT_EQ(panel->presetTextField->stringValue(), "Rock1");

    // "New" left "Rock1" in the field, so the taken name is typed again to bring up the question a
    // third time.
    panel->presetTextField->setStringValue("Rock");
    answerAlerts({0});
    panel->presetApplyButton->performClick(nullptr);
    EXPECT_EQ(alertsShown, 3);
    EXPECT_FALSE(editing());
    EXPECT_EQ(panel->presetText(), "Rock");
    EXPECT_DOUBLE_EQ(gain("11"), lifted);
}

TEST_F(EqualizerPanelTest, ApplyDoesNothingAwayFromTheMainScreen) {
    dragBand("11", 40);
    world.router().setActiveScreen(OVActiveScreen::eThreeDScreen);
    // The name is not in use and no answer is queued, so the active screen is what holds the save
    // back.
    panel->presetTextField->setStringValue("Elsewhere");
    panel->presetApplyButton->performClick(nullptr);
    EXPECT_TRUE(editing());
    world.router().setActiveScreen(OVActiveScreen::eMainScreen);
}

// The slider gives an absolute position but the curve moves by the difference from the last one: 0
// to 2 adds 2, and 2 to 3 adds 1. Adding the position itself would end at 5 instead of 3.
TEST_F(EqualizerPanelTest, TheIncrementerShiftsByItsOwnMovement) {
    moveIncrementer(2);
    EXPECT_TRUE(editing());
    EXPECT_DOUBLE_EQ(gain("2"), 2.0);
    moveIncrementer(3);
    EXPECT_DOUBLE_EQ(gain("2"), 3.0);
    EXPECT_DOUBLE_EQ(gain("29"), 3.0);
    EXPECT_FLOAT_EQ(*panel->prevIncrementValue(), 3.0f);
}

TEST_F(EqualizerPanelTest, OneWarningPerPresetAndTheRefusedShiftPutsTheKnobBack) {
    world.setPresetGains("Rock", {{"2", 11}});
    // One answer is for the expected warning; the spare one would raise the count if a second
    // warning came.
    answerAlerts({0, 0});
    // 11 + 2 = 13 is over the limit of 12, so the shift is refused for the whole curve and not
    // clipped for one band. Slider and remembered position both return to 0.
    moveIncrementer(2);
    EXPECT_EQ(alertsShown, 1);
    EXPECT_DOUBLE_EQ(gain("2"), 11.0) << "the refused shift changes nothing";
    EXPECT_FLOAT_EQ(panel->presetValueIncrementerValue(), 0.0f) << "the knob stays with the curve";
    EXPECT_FLOAT_EQ(*panel->prevIncrementValue(), 0.0f);

    // From 0 to 1 is a shift of +1, which takes band "2" to exactly 12. Had the remembered
    // position stayed at 2, the same move would have counted as -1 and lowered the curve to 10.
    moveIncrementer(1);
    EXPECT_EQ(alertsShown, 1) << "at most one warning per preset";
    EXPECT_DOUBLE_EQ(gain("2"), 12.0);
    EXPECT_DOUBLE_EQ(gain("5"), 1.0);
    moveIncrementer(0);
    EXPECT_DOUBLE_EQ(gain("5"), 0.0) << "knob and curve moved together";
}

TEST_F(EqualizerPanelTest, TheWarningsBoxEndsTheWarningsForGood) {
    world.setPresetGains("Rock", {{"2", 11}});
    answerAlerts({0}, true);
    moveIncrementer(2);
    EXPECT_EQ(alertsShown, 1);
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("shouldShowEQIncrementAlert"));
}

TEST_F(EqualizerPanelTest, TheEditSurvivesClosingAndReopeningTheMainWindow) {
    dragBand("14", 50);
    const double lifted = gain("14");
    panel->presetTextField->setStringValue("Kept");
    // Closing ends the old panel's listening and leaves the edit in tempEqDict, from which the
    // next panel picks it up. The fixture still holds the old panel, so its state can be read
    // after the close.
    world.closeWindow();
    EXPECT_FALSE(panel->isListening());
    ASSERT_TRUE(OVDefaults::sharedDefaults()->tempEqDict);

    auto reopened = world.showPanel();
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->eqVM().isEditingPreset());
    EXPECT_FALSE(reopened->presetApplyButton->isHidden());
    // The typed name returns as the placeholder, so saving without typing again still uses "Kept".
    EXPECT_EQ(reopened->presetTextField->placeholderAttributedString().string(), "Kept");
    EXPECT_DOUBLE_EQ(gain("14"), lifted);
    EXPECT_TRUE(reopened->isListening());
}

// removeObservers also drops the search list, so viewWillAppear has to restore both. The last step
// changes the model from outside to show that events really arrive again.
TEST_F(EqualizerPanelTest, AKeptPanelListensAgainOnItsNextAppearance) {
    panel->removeObservers();
    ASSERT_FALSE(panel->isListening());
    ASSERT_FALSE(panel->searchList());
    panel->viewWillAppear();
    EXPECT_TRUE(panel->isListening());
    EXPECT_TRUE(panel->searchList());
    world.setEqualizerOn(false);
    EXPECT_EQ(panel->equalizerButton->state(), ui::kControlStateValueOff);
}

TEST_F(EqualizerPanelTest, APresetChangeFromElsewhereEndsTheEditAndRefreshesTheHeader) {
    dragBand("5", 40);
    ASSERT_TRUE(editing());
    world.applyPreset("Mine");
    EXPECT_FALSE(editing());
    EXPECT_EQ(panel->presetText(), "Mine");
    EXPECT_TRUE(panel->presetApplyButton->isHidden());
    EXPECT_FALSE(panel->presetButton->isHidden());

    // A hotkey's preset change ends an edit at once, before the model's event.
    dragBand("5", 40);
    ASSERT_TRUE(editing());
    fnd::NotificationCenter::defaultCenter().post("PresetChangeThroughHotkey");
    EXPECT_FALSE(editing());
    EXPECT_TRUE(panel->presetCloseButton->isHidden());

    // A computer's own preset takes the curve's place, the "Change Presets" button the picture's.
    world.applyPreset("Jazz");
    EXPECT_FALSE(panel->systemPresetView->isHidden());
    EXPECT_FALSE(panel->systemPresetButton->isHidden());
    EXPECT_TRUE(panel->presetButton->isHidden());
    EXPECT_EQ(panel->myMacTitle->stringValue(), "Jazz");
}

TEST_F(EqualizerPanelTest, ProfileCreationSavesTheEditUnderItsName) {
    dragBand("20", 30);
    // The name comes with the notification and not from the text field, and the edit is saved
    // without an alert to answer.
    fnd::NotificationCenter::defaultCenter().post(
        "OVActionWillExecutNotification", nullptr,
        fnd::Value{{"OVActionEventType", 16}, {"OVActionEventUserInfo", "CustomPreset 3"}});
    const std::vector<std::string> names = world.presetNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "CustomPreset 3"), names.end());
    fnd::NotificationCenter::defaultCenter().post("OVActionWillExecutNotification", nullptr,
                                                  fnd::Value{{"OVActionEventType", 15}});
}

TEST_F(EqualizerPanelTest, TheEditIsReportedWithOneDecimalPerBand) {
    world.setPresetGains("Rock", {{"2", 1.25f}, {"29", -3}});
    // The values are listed in band order, so index 0 is band "2", index 1 band "5" and index 9
    // band "29".
    const fnd::Dictionary properties = OVEqualizerViewController::presetEditProperties();
    const fnd::Array* values = properties.at("Preset Values").asArray();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->size(), 10u);
    // 1.25 is exactly representable in binary, so it is a true tie, and the tie goes to the even
    // digit: "1.2", not "1.3".
    EXPECT_EQ((*values)[0].stringValue(), "1.2");
    EXPECT_EQ((*values)[1].stringValue(), "0.0");
    EXPECT_EQ((*values)[9].stringValue(), "-3.0");
    EXPECT_FALSE(properties.at("Advanced Mode State").boolValue(true));
    EXPECT_TRUE(properties.count("Vendor Name") && properties.count("Days"));
}

TEST_F(EqualizerPanelTest, SwitchingTheEqualizerOffGreysTheBandSelector) {
    click(*panel->equalizerButton);
    EXPECT_FALSE(OVEqualizerViewController::equalizerOn());
    EXPECT_FALSE(panel->band10Button->isEnabled());
    EXPECT_FALSE(panel->band31Button->isEnabled());
    EXPECT_FALSE(panel->presetValueIncrementer->isEnabled());
    EXPECT_EQ(panel->equalizerButton->state(), ui::kControlStateValueOff);
}

// ---- Drop zone.

TEST_F(EqualizerPanelTest, DroppedSongFilesReachThePlayersUpNextList) {
    // Answers whether the zone took the drag; the songs come later, from the main queue.
    auto drop = [this](const fnd::Value& value, const std::string& type) {
        // The drag pasteboard is looked up by name and used again for each drop, so the previous
        // contents are cleared first.
        auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::Pasteboard::kDragName);
        pasteboard->clearContents();
        auto item = std::make_shared<ui::PasteboardItem>();
        item->setPropertyList(value, type);
        pasteboard->writeObjects({item});
        ui::DraggingInfo info(pasteboard, ui::kDragOperationCopy, nullptr, &window());
        // The steps run in the order of a real drag and stop at the first refusal, so false means
        // that one of the three said no.
        return panel->dragView->draggingEntered(info) != ui::kDragOperationNone &&
               panel->dragView->prepareForDragOperation(info) && panel->dragView->performDragOperation(info);
    };
    const std::string files = OVDragAndDropView::kFilenamesPboardType;
    ASSERT_TRUE(drop(fnd::Value(fnd::Array{fnd::Value("/music/one.flac"), fnd::Value("/music/two.MP3")}), files));
    // The songs arrive after the drop has returned, so the list is waited for. Both files must
    // come as one batch, in the order they were dropped, and the upper-case extension must be
    // accepted.
    ASSERT_TRUE(fnd::test::eventually([&] { return !world.queued.empty(); }));
    ASSERT_EQ(world.queued.size(), 1u);
    std::vector<std::string> paths;
    for (const OVMediaItemRef& song : world.queued[0]) {
        EXPECT_FALSE(song.identifier.empty());
        paths.push_back(song.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/music/one.flac", "/music/two.MP3"}));

    EXPECT_FALSE(drop(fnd::Value("just text"), ui::Pasteboard::kTypeString));
    EXPECT_FALSE(drop(fnd::Value(fnd::Array{fnd::Value("/music/notes.txt")}), files));
    // Gives a wrongly accepted drop the chance to deliver its songs before the count is checked.
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(world.queued.size(), 1u);
}

// ---- Auto-EQ row.

class EqualizerAutoEQTest : public EqualizerPanelTest {
protected:
    // An empty string stands for an empty model list; the caller then skips its test.
    std::string firstModel() {
        const std::vector<std::string> models = OVEffectsEnvironment::knownHeadphoneModels();
        return models.empty() ? std::string() : models.front();
    }
    // A chosen model switches Auto-EQ on by itself; the tests start from a switch that shows off.
    void chooseModel(const std::string& model) {
        // The order matters: choosing the model may switch Auto-EQ on, so it is switched off
        // afterwards, and the button is set last so that the refresh cannot leave it showing on.
        world.setHeadphone(model);
        world.setAutoEQ(false);
        panel->refreshAutoEQControls();
        panel->setAutoEQButtonState(false);
    }
    void switchAutoEQ() {
        // Rendering first brings the layout up to date, because the click is aimed at the button's
        // centre.
        world.render();
        click(*panel->autoEqButton);
    }
};

TEST_F(EqualizerAutoEQTest, SwitchingOnWithoutAModelExplainsAndStaysOff) {
    ASSERT_EQ(panel->autoEqButton->state(), ui::kControlStateValueOff);
    EXPECT_TRUE(panel->autoEqSearchContainer->isHidden());
    switchAutoEQ();
    EXPECT_EQ(panel->autoEqButton->state(), ui::kControlStateValueOff);
    EXPECT_FALSE(panel->autoEqSearchContainer->isHidden()) << "the search is offered";
    ASSERT_TRUE(panel->autoEQInfoPopOver());
    // Compared with the localized text and not with a literal, so the check holds in whichever
    // language is active.
    EXPECT_EQ(panel->autoEQInfoPopOver()->infoLabel->attributedStringValue().string(),
              OVEqualizerViewController::localized("Auto Equaliser Select Headphone Message"));
    panel->autoEQInfoPopOver()->actionButton->performClick(nullptr);
    ASSERT_EQ(world.openedPages.size(), 1u);
    // Tests only that the page begins with the secure scheme; the address itself may change
    // freely.
    EXPECT_EQ(world.openedPages[0].rfind("https://", 0), 0u);
}

TEST_F(EqualizerAutoEQTest, SwitchingOnWithAModelShowsItInTheSearch) {
    const std::string model = firstModel();
    if (model.empty()) {
        GTEST_SKIP() << "no headphone models in this build's list";
    }
    chooseModel(model);
    switchAutoEQ();
    EXPECT_EQ(panel->autoEqButton->state(), ui::kControlStateValueOn);
    EXPECT_FALSE(panel->autoEqSearchContainer->isHidden());
    EXPECT_EQ(panel->autoEqSearchField->placeholderAttributedString().string(), model);
    // The info button makes room for the search field: its leading distance is 255 while the
    // search is shown and 7 once it is hidden.
    EXPECT_DOUBLE_EQ(panel->autoEqInfoButtonLeadingConstraint->constant(), 255);
    switchAutoEQ();
    EXPECT_EQ(panel->autoEqButton->state(), ui::kControlStateValueOff);
    EXPECT_TRUE(panel->autoEqSearchContainer->isHidden());
    EXPECT_DOUBLE_EQ(panel->autoEqInfoButtonLeadingConstraint->constant(), 7);
}

TEST_F(EqualizerAutoEQTest, CancellingWithTextResetsTheListAFewTenthsLater) {
    panel->activateSearch(nullptr);
    world.advance(0.2);
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(panel->autoEqSearchListContainer->isHidden());
    EXPECT_DOUBLE_EQ(panel->autoEqSearchContainerHeightConstraint->constant(), 256);
    panel->autoEqSearchField->setStringValue("zzzz no such model");
    // The field and the filter are set separately: the filter works on the string passed here,
    // while cancelSearch goes by the text in the field.
    panel->searchTextChangedWithString("zzzz no such model");
    ASSERT_TRUE(panel->searchList()->filteredList());
    EXPECT_EQ(*panel->searchList()->filteredList(), std::vector<std::string>{"No matches found"});

    panel->cancelSearch(nullptr);
    EXPECT_TRUE(panel->autoEqSearchListContainer->isHidden());
    // The list is hidden at once but keeps its old contents until the delayed reset, which has run
    // by 0.4 seconds.
    EXPECT_EQ(*panel->searchList()->filteredList(), std::vector<std::string>{"No matches found"});
    world.advance(0.4);
    fnd::RunLoop::main().runOnce();
    EXPECT_NE(*panel->searchList()->filteredList(), std::vector<std::string>{"No matches found"});

    // An empty field leaves the list alone.
    panel->searchTextChangedWithString("zzzz");
    // "zzzz" was handed to the filter but not put in the field, so cancelling finds no text and
    // starts no reset. Waiting a full second goes well past the 0.4 that sufficed above.
    panel->cancelSearch(nullptr);
    world.advance(1.0);
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(*panel->searchList()->filteredList(), std::vector<std::string>{"No matches found"});
}

} // namespace
