/*
 * Opens the volume column in a window, clicks it, posts notifications to it and checks its layout,
 * stored defaults, prompts and installations. The column tests share the VolumeColumnWorld
 * fixture: members such as access, outputState and answers are what the column will find, while
 * prompts, installationTypes and the counters record what it did. An input has to be set before
 * the press, notification or viewWillAppear that makes the column read it, and pass() moves time
 * on for delayed work. A second fixture at the end replaces the set access state with the one that
 * follows from the program's own capture question.
 */
#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "app/alerts/OVCapturePermissionPrompt.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVToolTip.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVPopOverWindowController.h"
#include "app/volumepanel/testsupport/VolumeColumnWorld.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using volumepaneltest::VolumeColumnWorld;

// The same store the column reads and writes, so a test can prepare a setting here and check what
// the column left behind.
std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// A text as the column shows it: the string table's value for the key.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

// Carries nothing but the name; the column has to read the new state for itself, so tests change
// the state first and post afterwards.
void post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// The share is (level - 1) / (maximum - 1) in percent: 2.5 of 4 is 1.5 / 3, hence 50, and 1.339 of
// 2 is 33.9, shown as 33. The last three rows need handling of their own, because dividing by zero
// or converting a NaN to an integer gives no usable number.
TEST(OVVolumeBoostViewControllerPercentage, TruncatesTheShareOfTheRangeAboveOne) {
    const struct {
        double level;
        double maximum;
        int64_t shown;
    } cases[] = {
        {1.0, 4.0, 0},    // the bottom of the range
        {2.5, 4.0, 50},   // halfway
        {1.339, 2.0, 33}, // 33.9 is cut, not rounded
        {4.0, 4.0, 100},  // the top
        {1.5, 1.0, 0},    // a maximum of 1 leaves no range to divide by
        {1.0, 0.5, 0},    // nor does one below it
        {NAN, 4.0, 0},    // a level that is no number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OVVolumeBoostViewController::boostPercentage(c.level, c.maximum), c.shown)
            << c.level << " of " << c.maximum;
    }
}

class VolumeColumnTest : public VolumeColumnWorld {
protected:
    // Reads the constraint's constant, not the distance on screen; a layout pass is needed before
    // the frames agree with it.
    double headphoneSpacing() const { return column->headphoneTrailing->constant(); }
    bool perApplicationHidden() const { return column->appVolumeControlView->isHidden(); }
};

TEST_F(VolumeColumnTest, ThePowerButtonKeepsItsPlaceAndAClickSwitchesTheEffectsOffOnce) {
    auto& panel = open();
    const ui::Point centre = centreInWindow(*panel.orvoButton());
    // Window coordinates count from the bottom, so the distance from the top is this height minus
    // the centre's y.
    const double height = window->contentView()->frame().height();
    // Where the running program's power button has always been: (150, 110) from the window's top left.
    EXPECT_DOUBLE_EQ(centre.x, 150);
    EXPECT_DOUBLE_EQ(height - centre.y, 110);
    EXPECT_FALSE(panel.orvoButton()->isHidden());

    // Clicks at a point of the window instead of calling the button, so the test also fails if the
    // button moves or something covers it.
    click(centre);
    EXPECT_EQ(effectsOffActions, 1);
    EXPECT_TRUE(panel.orvoButton()->isHidden()) << "the router's effects-off look hides the power button";

    // A refused switch leaves the look alone.
    router->showEffectsOnState();
    effectsOffSucceeds = false;
    click(centre);
    // The count still rises, because the action was attempted; just the look must stay as it was.
    EXPECT_EQ(effectsOffActions, 2);
    EXPECT_FALSE(panel.orvoButton()->isHidden());
}

// Each row sets the inputs and names the expected spacing between headphone box and
// per-application box. Positive values leave room for the notice or the system-wide button; -37
// lets the headphone box slide into the place of the hidden per-application box. The FaceTime row
// with tap capture shows the precedence: the notice needs its room, so the spacing is 37 and not
// -37.
TEST_F(VolumeColumnTest, TheLayoutFollowsAccessStateTapCaptureAndOutputState) {
    using State = OVDeviceAccessState;
    const struct {
        const char* name;
        State access;
        bool tap;
        // An empty value stands for no player, which is laid out like a usable output when the
        // driver runs.
        std::optional<int64_t> output;
        double spacing;
        bool perApplication;
        bool systemWideButton;
        std::string notice; // the notice's image, empty while hidden
        bool multiLine;
    } cases[] = {
        {"running, no player", State::enabled, false, std::nullopt, 10, true, false, "", false},
        {"running, usable output", State::enabled, false, 0, 10, true, false, "", false},
        {"AirPlay", State::enabled, false, 1, 37, false, false, "Airplay", false},
        {"FaceTime", State::enabled, false, 2, 37, false, false, "Facetime", false},
        {"unsupported driver", State::enabled, false, 3, 37, false, false, "driverON", true},
        {"tap capture", State::enabled, true, 0, -37, false, false, "", false},
        {"tap capture during FaceTime", State::enabled, true, 2, 37, false, false, "Facetime", false},
        {"no driver", State::driverUnavailable, false, std::nullopt, 37, false, true, "", false},
        {"capture refused", State::microphoneDenied, false, std::nullopt, 60, false, true, "", false},
        {"capture not asked", State::microphoneNotDetermined, false, std::nullopt, 60, false, true, "", false},
    };
    // One panel goes through all the rows, so each layout must also undo what the previous row
    // left, such as a notice still showing or the tap spacing.
    auto& panel = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access = c.access;
        outputState = c.output;
        // Written in each row, false included, so the tap setting of one row does not leak into
        // the next.
        defaults()->setBool(OVVolumeBoostViewController::kShouldUseTapPlaythrough, c.tap);
        // Called directly, as this is where the column reads access, tap and output state again.
        panel.viewWillAppear();
        EXPECT_DOUBLE_EQ(headphoneSpacing(), c.spacing);
        EXPECT_EQ(!perApplicationHidden(), c.perApplication);
        EXPECT_EQ(!panel.appVolumeControlButton->isHidden(), c.perApplication);
        EXPECT_EQ(!panel.sysWideButton->isHidden(), c.systemWideButton);
        EXPECT_EQ(panel.isFaceTimeButtonHidden(), c.notice.empty());
        // Image and line mode are compared just for a visible notice; what a hidden one still
        // holds does not matter.
        if (!c.notice.empty()) {
            EXPECT_EQ(panel.facetimeButtonImageName(), c.notice);
            EXPECT_EQ(panel.facetimeButton->isMultiLineButton(), c.multiLine);
        }
        // The spacing is what the boxes show: the headphone box ends that far before the per-application box.
        panel.view()->layoutSubtreeIfNeeded();
        EXPECT_DOUBLE_EQ(panel.appVolumeControlView->frame().minX() - panel.headphoneView->frame().maxX(), c.spacing);
    }
}

// At a spacing of 37 the notice is 110 points wide, little room for a picture and a text. The test
// checks that it stays inside the column and that its longest word still fits on a line.
TEST_F(VolumeColumnTest, TheUnsupportedDeviceNoticeFitsTheColumnAndBreaksOnlyBetweenWords) {
    access = OVDeviceAccessState::enabled;
    outputState = 3;
    auto& panel = open();
    panel.viewWillAppear();
    // Needed before measuring: the constraints turn into frames in the layout pass.
    panel.view()->layoutSubtreeIfNeeded();
    const OVCustomButton& notice = *panel.facetimeButton;
    ASSERT_FALSE(notice.isHidden());
    const ui::Rect box = notice.convertRectToView(notice.bounds(), panel.view().get());
    EXPECT_GE(box.minX(), 0);
    EXPECT_LE(box.maxX(), panel.view()->bounds().maxX()) << "the notice leaves the column";
    // The title's field starts right of the picture, as the button draws it.
    const auto picture = notice.image();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(notice.isOffesetNeeded());
    // The picture's width and three offsets are lost to the title. With a notice 110 wide, a
    // picture of 24 and an offset of 2 would leave 110 - 30 = 80 points for the text.
    const double field = notice.bounds().width() - (picture->size().width + 3 * notice.offset());
    const ui::AttributedString title = notice.attributedTitle();
    // The first character's attributes are used to measure each word, so the widths match the
    // title's own font.
    const ui::TextAttributes look = title.attributesAtIndex(0);
    std::istringstream words(title.string());
    // Words are split at white space, where a line may break anyway. A single word wider than the
    // field would have to break inside.
    for (std::string word; words >> word;) {
        const double width = ui::AttributedString(word, look).size().width;
        EXPECT_LE(width, field) << "\"" << word << "\" is broken inside the word";
    }
}

// The button starts with its ordinary title, then capture is refused and the notification makes
// the column replace that look with the warning.
TEST_F(VolumeColumnTest, TheSystemWideButtonShowsItsTitleOrThePermissionWarning) {
    access = OVDeviceAccessState::driverUnavailable;
    auto& panel = open();
    EXPECT_EQ(panel.sysWideButton->attributedTitle().string(), localized("Go System Wide"));
    EXPECT_EQ(panel.sysWideButton->toolTip(), localized("Go System Wide"));
    EXPECT_FALSE(panel.sysWideButton->shouldBehaveAsNormalButton());

    // Changing the state alone does nothing; the column asks for it again when the notification
    // below arrives.
    access = OVDeviceAccessState::microphoneDenied;
    post(OVVolumeBoostViewController::kOrvoDeviceStateChangeNotification);
    EXPECT_EQ(panel.sysWideButtonImageName(), "permission_warning");
    EXPECT_TRUE(panel.sysWideButton->shouldBehaveAsNormalButton());
    EXPECT_EQ(panel.sysWideButton->toolTip(), localized("Allow Orvo to be the audio input device"));
}

// The same setting leads to two spacings: -37 when the column appears and -60 after this
// notification. In both cases the per-application box is hidden; switching the setting back
// restores 10 and shows the box.
TEST_F(VolumeColumnTest, ThePlaythroughApproachNoticeUsesTheWiderTapSpacing) {
    auto& panel = open();
    defaults()->setBool(OVVolumeBoostViewController::kShouldUseTapPlaythrough, true);
    post(OVVolumeBoostViewController::kPlaythroughApproachDidChangeNotification);
    EXPECT_DOUBLE_EQ(headphoneSpacing(), -60);
    EXPECT_TRUE(perApplicationHidden());

    defaults()->setBool(OVVolumeBoostViewController::kShouldUseTapPlaythrough, false);
    post(OVVolumeBoostViewController::kPlaythroughApproachDidChangeNotification);
    EXPECT_DOUBLE_EQ(headphoneSpacing(), 10);
    EXPECT_FALSE(perApplicationHidden());
    (void)panel;
}

// Follows the pop-over through opening, closing by loss of key status, the guarded click and a
// fresh opening. The guard is needed because one click does two things: it takes the keyboard from
// the pop-over, which closes it, and then presses the button that would open it again.
TEST_F(VolumeColumnTest, TheAppsButtonOpensThePopoverUnderItsBoxAndTheClickThatClosedItIsIgnored) {
    auto& panel = open();
    const ui::Point apps = centreInWindow(*panel.appVolumeControlButton);
    click(apps);
    ASSERT_TRUE(panel.popOverWindowController());
    // Holding this pointer keeps the first pop-over alive after the column lets it go, so its
    // state can still be read and its address cannot be reused by the second one, which the later
    // comparison relies on.
    const auto popover = panel.popOverWindowController();
    EXPECT_FALSE(popover->isHidden());
    EXPECT_EQ(listsMade, 1);
    EXPECT_FALSE(lastListWasTap);
    // The wait matters for what follows: the pop-over can close by losing key status only after it
    // has become the key window.
    pass(OVPopOverWindowController::kFadeInDuration);
    ASSERT_TRUE(popover->window()->isKeyWindow()) << "the pop-over takes the keyboard once it has faded in";

    // Hung centred under the box: its top edge on the box's bottom edge.
    const ui::Rect box = window->convertRectToScreen(frameInWindow(*panel.appVolumeControlView));
    const ui::Rect frame = popover->window()->frame();
    // The y axis grows upwards, so maxY is the pop-over's top edge and minY the box's bottom edge.
    EXPECT_DOUBLE_EQ(frame.maxY(), box.minY());
    EXPECT_DOUBLE_EQ(frame.midX(), box.midX());

    // The click on the button takes the key status first: the pop-over closes and the same click finds the guard.
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(popover->isHidden());
    EXPECT_FALSE(panel.popOverWindowController()) << "a closed pop-over is let go";
    EXPECT_TRUE(panel.shouldDisableVolumeControlAction());
    click(apps);
    EXPECT_FALSE(panel.popOverWindowController()) << "the click that closed the pop-over opened it again";

    // A hundredth of a second past the delay, so the guard's timer has surely run out.
    pass(OVVolumeBoostViewController::kActionGuardDelay + 0.01);
    EXPECT_FALSE(panel.shouldDisableVolumeControlAction());
    click(apps);
    ASSERT_TRUE(panel.popOverWindowController());
    EXPECT_NE(panel.popOverWindowController(), popover) << "each opening makes a fresh pop-over";
    EXPECT_EQ(listsMade, 2);

    // The status menu opening closes it.
    post(OVVolumeBoostViewController::kStatusWindowDidOpenNotification);
    EXPECT_FALSE(panel.popOverWindowController());
}

// The picture is on at first; storing the switch as off changes it once the notification has been
// posted.
TEST_F(VolumeColumnTest, ThePerApplicationPictureFollowsTheStoredSwitch) {
    auto& panel = open();
    EXPECT_EQ(panel.appVolumeControlImageName(), "other-app-icon_ON");
    defaults()->setBool(OVVolumeBoostViewController::kApplicationWideVolumeState, false);
    post(OVVolumeBoostViewController::kAppWideVolumeStateChangeNotification);
    EXPECT_EQ(panel.appVolumeControlImageName(), "other-app-icon_OFF");
}

// Two posts must give two sounds: one sound would mean releases are merged, four that the observer
// is registered twice. The notification names no slider, so the release may come from any of them.
TEST_F(VolumeColumnTest, EverySliderReleaseAnywherePlaysTheVolumeSoundOnce) {
    open();
    post(OVVolumeBoostViewController::kSliderMouseUpNotification);
    post(OVVolumeBoostViewController::kSliderMouseUpNotification);
    EXPECT_EQ(volumeSounds, 2);
}

// Tool tips pick their hot keys by position in the list: the fourth entry goes to the power
// button, the second and third to the slider. The headphone tip has none. The tip for the apps
// button is registered only after its tutorial has been shown.
TEST_F(VolumeColumnTest, ToolTipsTakeTheirHotKeysFromTheListAndTheAppsTipWaitsForItsTutorial) {
    for (const char* shortcut : {"⌘0", "⌘1", "⌘2", "⌘3"}) {
        // Filled before open(), because viewDidLoad registers the tool tips and reads the list
        // then.
        hotKeys.push_back(fnd::Value{{"ShortCutString", shortcut}});
    }
    open();
    auto service = OVToolTipService::shared();
    const auto power = service->registeredToolTip(OVVolumeBoostViewController::kOrvoOnOffToolTip);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->hotKeys, (std::vector<std::string>{"⌘3"}));
    const auto slider = service->registeredToolTip(OVVolumeBoostViewController::kBoostSliderToolTip);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->hotKeys, (std::vector<std::string>{"⌘1", "⌘2"}));
    const auto headphone = service->registeredToolTip(OVVolumeBoostViewController::kHeadphoneProxyButtonToolTip);
    ASSERT_TRUE(headphone);
    EXPECT_FALSE(headphone->hotKeys);
    EXPECT_FALSE(service->registeredToolTip(OVVolumeBoostViewController::kAppVolumeControlButtonToolTipItem));

    // Stored before the post, so the column finds the tutorial marked as shown when the
    // notification reaches it.
    defaults()->setBool(OVDefaults::kXASAppControlTutorialShown, true);
    post(OVVolumeBoostViewController::kAppsVolumeControlTutorialShowNotification);
    EXPECT_TRUE(service->registeredToolTip(OVVolumeBoostViewController::kAppVolumeControlButtonToolTipItem));
}

// With two entries the power button's fourth place is missing, and of the slider's two places just
// the first exists. Showing "⌘1" alone would be half an answer, so the slider's hot keys are left
// out altogether, while its description stays.
TEST_F(VolumeColumnTest, AShortHotKeyListGivesNoHotKeyTextRatherThanAPartOfOne) {
    hotKeys.push_back(fnd::Value{{"ShortCutString", "⌘0"}});
    hotKeys.push_back(fnd::Value{{"ShortCutString", "⌘1"}});
    open();
    auto service = OVToolTipService::shared();
    EXPECT_FALSE(service->registeredToolTip(OVVolumeBoostViewController::kOrvoOnOffToolTip)->hotKeys);
    EXPECT_FALSE(service->registeredToolTip(OVVolumeBoostViewController::kBoostSliderToolTip)->hotKeys);
    EXPECT_TRUE(service->registeredToolTip(OVVolumeBoostViewController::kBoostSliderToolTip)->tipDescription);
}

// FaceTime has quit but the output state still says 2, so the notice is still up when pressed. The
// press reports the end once; the layout waits for the notification.
TEST_F(VolumeColumnTest, NoticePressedAfterFaceTimeQuitEndsTheEpisodeWithoutLayingOut) {
    outputState = 2;
    auto& panel = open();
    ASSERT_FALSE(panel.isFaceTimeButtonHidden());
    faceTimeRunning = false;
    panel.facetimeButton->performClick(nullptr);
    EXPECT_EQ(faceTimeEnds, 1);
    EXPECT_FALSE(panel.isFaceTimeButtonHidden()) << "the end notice brings the layout back, not the press";

    // The output becomes usable before the end notification is posted, since the column lays
    // itself out by the state it finds then.
    outputState = 0;
    post(OVVolumeBoostViewController::kFaceTimeEndedNotification);
    EXPECT_TRUE(panel.isFaceTimeButtonHidden());
    EXPECT_DOUBLE_EQ(headphoneSpacing(), 10);
}

// While the call runs, a press explains the notice through the router's tutor and must not report
// the end of the episode.
TEST_F(VolumeColumnTest, NoticePressedDuringACallExplainsThroughTheRoutersTutor) {
    outputState = 2;
    faceTimeRunning = true;
    auto& panel = open();
    panel.facetimeButton->performClick(nullptr);
    ASSERT_TRUE(router->onScreenTutor());
    EXPECT_EQ(router->onScreenTutor()->shownUnavailableReason(), std::optional<int>(0));
    EXPECT_EQ(faceTimeEnds, 0);

    // The second press (the notice's off state) explains nothing new.
    const auto tutor = router->onScreenTutor();
    // The notice toggles, so this press switches it off. The tutor being the same object as before
    // shows that no new one was made.
    panel.facetimeButton->performClick(nullptr);
    EXPECT_EQ(router->onScreenTutor(), tutor);
}

// Covers two ways of closing: first by loss of key status, after which the guard swallows the
// click, and later by a press that meets the pop-over still open.
TEST_F(VolumeColumnTest, TheHeadphoneButtonOpensAndClosesTheRoutersPopoverAndTheClosingClickDoesNotReopen) {
    auto& panel = open();
    const ui::Point headphone = centreInWindow(*panel.headphoneProxyButton());
    click(headphone);
    ASSERT_TRUE(router->isHeadphoneUIPresented());
    // Gives the pop-over time to come up and become the key window, which the closing step below
    // depends on.
    pass(0.3);
    ASSERT_TRUE(router->headphonePopOverWC());
    ASSERT_TRUE(router->headphonePopOverWC()->window()->isKeyWindow());

    // The click on the button first takes the key status from the pop-over, which closes it; the click itself then
    // finds the guard.
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(router->isHeadphoneUIPresented());
    click(headphone);
    EXPECT_FALSE(router->isHeadphoneUIPresented()) << "the closing click opened the pop-over again";

    pass(OVVolumeBoostViewController::kActionGuardDelay + 0.01);
    click(headphone);
    EXPECT_TRUE(router->isHeadphoneUIPresented());
    // A press while it shows closes it.
    pass(0.3);
    // The main window is not made key beforehand here, so it is the press itself that closes the
    // pop-over.
    click(headphone);
    EXPECT_FALSE(router->isHeadphoneUIPresented());
}

// The pop-over's arrow points at the headphone box. When the notice appears, the spacing goes from
// 10 to 37 and the box moves 27 points to the left, so the arrow has to follow, but not before the
// new layout is in place.
TEST_F(VolumeColumnTest, AnOutputChangeMovesTheHeadphonePopoverATenthOfASecondLater) {
    auto& panel = open();
    click(centreInWindow(*panel.headphoneProxyButton()));
    pass(0.3);
    const auto popover = router->headphonePopOverWC();
    ASSERT_TRUE(popover);
    const double arrowBefore = popover->backgroundView->arrowX;

    // FaceTime takes the output: the notice shows beside the headphone box, which moves over.
    outputState = 2;
    post(OVVolumeBoostViewController::kFaceTimeIsStartedNotification);
    EXPECT_FALSE(panel.isFaceTimeButtonHidden());
    EXPECT_EQ(popover->backgroundView->arrowX, arrowBefore) << "moved before the column's layout settled";
    // Passing exactly the delay has to be enough for the move to happen.
    pass(OVVolumeBoostViewController::kHeadphoneRepositionDelay);
    EXPECT_NE(popover->backgroundView->arrowX, arrowBefore);
}

// ---- The system-wide enable flow.

TEST_F(VolumeColumnTest, TheCompletionHearsNoWhenAccessHadToBeAskedOrWasRefused) {
    const struct {
        OVDeviceAccessState access;
        int questions;
    } cases[] = {{OVDeviceAccessState::microphoneNotDetermined, 1}, {OVDeviceAccessState::microphoneDenied, 0}};
    auto& panel = open();
    for (const auto& c : cases) {
        access = c.access;
        // The counter belongs to the fixture and runs on, so it is reset for each row.
        microphoneQuestions = 0;
        std::vector<bool> heard;
        panel.enableSystemwidePlaybackWithCompletion([&](bool accepted) { heard.push_back(accepted); });
        // Compares the whole list, so a completion called twice or not at all fails too. It is
        // read straight after the call, which shows that the answer does not come later.
        EXPECT_EQ(heard, std::vector<bool>{false}) << static_cast<int>(c.access);
        EXPECT_EQ(microphoneQuestions, c.questions);
    }
    EXPECT_TRUE(prompts.empty()) << "no prompt of the product while access is missing";
    EXPECT_TRUE(installationTypes.empty());
}

TEST_F(VolumeColumnTest, ARefusedCaptureShowsThePermissionWindowAndLaterPressesTheSameOne) {
    access = OVDeviceAccessState::microphoneDenied;
    auto& panel = open();
    panel.sysWideButton->performClick(nullptr);
    const auto notice = router->devicePermissionUIController();
    ASSERT_TRUE(notice);
    panel.sysWideButton->performClick(nullptr);
    // Compared with the pointer held from the first press: the second press has to reuse the
    // window, not make another.
    EXPECT_EQ(router->devicePermissionUIController(), notice);
    EXPECT_EQ(microphoneQuestions, 0);
}

TEST_F(VolumeColumnTest, StartingTheFlowEndsTheTutorialAndItsTimers) {
    access = OVDeviceAccessState::driverUnavailable;
    auto& panel = open();
    // The router hands out its main content as a more general type, while the timers belong to
    // this class.
    auto* content = dynamic_cast<OVMainViewController*>(router->ov_mainViewController());
    ASSERT_NE(content, nullptr);
    // The timers are started by hand, so their absence after the press can only come from the
    // flow.
    content->startSystemWideTimer();
    content->startBlinkTimer();
    ASSERT_TRUE(content->systemWideTimer());
    // An answer of 0 cancels the prompt; the tutorial must end all the same.
    answers = {0};
    panel.sysWideButton->performClick(nullptr);
    EXPECT_TRUE(defaults()->boolForKey(OVVolumeBoostViewController::kSystemwideTutorialShownKey));
    EXPECT_FALSE(content->systemWideTimer());
    EXPECT_FALSE(content->blinkTimer());
    EXPECT_EQ(prompts, std::vector<std::string>{"prompt"}) << "the box is offered only once login start is off";
}

// Runs three requests in a row: cancelled, confirmed, and confirmed through the plain alert with
// no driver present. heard collects across the first two, hence the expected list grows from
// {false} to {false, true}.
TEST_F(VolumeColumnTest, AConfirmedPromptInstallsAndRecordsTheVersionBeforeItACancelledOneNothing) {
    access = OVDeviceAccessState::driverUnavailable;
    driverVersion = "1.1.0";
    auto& panel = open();
    const std::string previous = "previousInstalledDriverVersion";

    answers = {0};
    std::vector<bool> heard;
    panel.enableSystemwidePlaybackWithCompletion([&](bool accepted) { heard.push_back(accepted); });
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_TRUE(installationTypes.empty());
    // A cancelled prompt must not even create the entry, so the raw object is checked for being
    // absent.
    EXPECT_TRUE(defaults()->object(previous).isNull());

    answers = {1};
    panel.enableSystemwidePlaybackWithCompletion([&](bool accepted) { heard.push_back(accepted); });
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(installationTypes, std::vector<OVDeviceInstallationType>{OVDeviceInstallationType::inApp});
    // Checked before pass(0) lets the installer start, so the stored version is the one from
    // before the installation.
    EXPECT_EQ(defaults()->stringForKey(previous), "1.1.0");
    pass(0);
    ASSERT_TRUE(installer);
    EXPECT_TRUE(installer->started());

    // No driver before: the record goes.
    driverVersion.reset();
    // Each prompt needs an answer of its own, so the list is set anew before the next request.
    answers = {1};
    panel.enableSystemwidePlayback();
    EXPECT_EQ(prompts.back(), "alert");
    EXPECT_TRUE(defaults()->object(previous).isNull());
}

// Login start begins switched off, so the first prompt carries the box, and ticking it turns the
// setting on. The second prompt therefore has no box.
TEST_F(VolumeColumnTest, TheLoginBoxIsOfferedUntilTickedOnceAndTickingStartsTheHelperAtLogin) {
    access = OVDeviceAccessState::driverUnavailable;
    auto& panel = open();
    OVDefaults::sharedDefaults()->setShowOrvoAtLoginWebsite(false);

    answers = {1};
    tickBox = true;
    panel.requestSystemwidePlayback();
    EXPECT_EQ(prompts, std::vector<std::string>{"prompt with box"});
    EXPECT_EQ(launchAtLogin, std::vector<bool>{true});
    EXPECT_TRUE(OVDefaults::sharedDefaults()->showOrvoAtLoginState());

    answers = {1};
    panel.requestSystemwidePlayback();
    EXPECT_EQ(prompts.back(), "prompt");
    // tickBox is still true for the second prompt, but a box that was not offered must not count,
    // so the helper is not started again.
    EXPECT_EQ(launchAtLogin.size(), 1u);
}

// The tick takes effect only with a confirmation: an answer of 0 leaves login start off and
// installs nothing.
TEST_F(VolumeColumnTest, ACancelledPromptWithTheBoxTickedStoresNothing) {
    access = OVDeviceAccessState::driverUnavailable;
    auto& panel = open();
    OVDefaults::sharedDefaults()->setShowOrvoAtLoginWebsite(false);
    answers = {0};
    tickBox = true;
    panel.requestSystemwidePlayback();
    EXPECT_TRUE(launchAtLogin.empty());
    EXPECT_FALSE(OVDefaults::sharedDefaults()->showOrvoAtLoginState());
    EXPECT_TRUE(installationTypes.empty());
}

// An enabled state does not end the flow: the plain alert still appears, and confirming it starts
// an installation.
TEST_F(VolumeColumnTest, OutsideCallersInStateThreeStillGetThePlainPromptAndOKInstalls) {
    auto& panel = open();
    answers = {1};
    panel.enableSystemwidePlayback();
    EXPECT_EQ(prompts, std::vector<std::string>{"alert"});
    EXPECT_EQ(installationTypes.size(), 1u);
}

// The access state is never changed and no notification is posted, so what the column shows at the
// end comes from the installation's success callback alone.
TEST_F(VolumeColumnTest, ASuccessfulInstallationShowsTheSwitchBeforeAnyStateNotice) {
    access = OVDeviceAccessState::driverUnavailable;
    auto& panel = open();
    ASSERT_FALSE(panel.sysWideButton->isHidden());
    answers = {1};
    panel.requestSystemwidePlayback();
    // Lets the queued start run; the installer is looked at only after that.
    pass(0);
    ASSERT_TRUE(installer);
    installer->finish(OVDeviceInstallerState::succeeded);
    // The result also reaches the column later than the call to finish(), so waiting work has to
    // run once more.
    pass(0);
    EXPECT_FALSE(panel.appVolumeControl->isHidden());
    EXPECT_TRUE(panel.sysWideButton->isHidden());
    EXPECT_DOUBLE_EQ(headphoneSpacing(), 10);
    EXPECT_TRUE(defaults()->boolForKey(OVVolumeBoostViewController::kInstallationCompleted));
    EXPECT_FALSE(defaults()->boolForKey(OVVolumeBoostViewController::kRadioOrvoState));
    // boolForKey gives false for a missing entry as well; this line proves that false was really
    // stored.
    EXPECT_FALSE(defaults()->object(OVVolumeBoostViewController::kRadioOrvoState).isNull());
}

} // namespace

namespace {

using Status = sys::CapturePermission::Status;

// The program's own capture question answers for the column: its access state follows the stored answer.
class VolumeColumnCaptureTest : public VolumeColumnWorld {
protected:
    // The order matters: the base fixture sets up its services first, then a changed copy of them
    // is made the shared one, and the stored permission is reset before the prompt is installed.
    void SetUp() override {
        VolumeColumnWorld::SetUp();
        OVVolumePanelServices s = services();
        // Cleared so that a request for access leads to the program's own question, which the test
        // looks for on screen.
        s.requestMicrophoneAccess = nullptr;
        // Derives the column's state from the stored permission on each call, so an answer to the
        // question takes effect without the test setting anything. Statuses other than the two
        // named count as refused.
        s.accessState = [] {
            switch (sys::CapturePermission::shared().status()) {
            case Status::Authorized:
                return OVDeviceAccessState::enabled;
            case Status::NotDetermined:
                return OVDeviceAccessState::microphoneNotDetermined;
            default:
                return OVDeviceAccessState::microphoneDenied;
            }
        };
        OVVolumePanelServices::setShared(s);
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        OVCapturePermissionPrompt::install();
    }
    // The permission object is shared by the whole process, so its prompt is removed and its
    // status reset; otherwise later tests would start with this test's answer.
    void TearDown() override {
        sys::CapturePermission::shared().setPrompt(nullptr);
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        VolumeColumnWorld::TearDown();
    }

    // The capture question on screen (the only alert the flow shows before capture is answered), or null.
    static OVCustomAlertWindowController* question() {
        for (ui::Window* shown : ui::Application::shared().windows()) {
            auto* alert = dynamic_cast<OVCustomAlertWindowController*>(shown->delegate());
            // A window may still be in the list after it has closed, hence the check that it is
            // visible. The returned pointer is not owned by the caller.
            if (alert && shown->isVisible()) {
                return alert;
            }
        }
        return nullptr;
    }
};

// Goes the whole way from the press through the question to the new layout. The spacing starts at
// 60, the value for missing capture access, and ends at 10 with the per-application box back and
// the system-wide button gone.
TEST_F(VolumeColumnCaptureTest, AllowInTheCaptureQuestionLaysTheColumnOutForAGrantedState) {
    auto& panel = open();
    ASSERT_FALSE(panel.sysWideButton->isHidden());
    EXPECT_DOUBLE_EQ(panel.headphoneTrailing->constant(), 60);

    panel.sysWideButton->performClick(nullptr);
    // Lets waiting work run, so that the question is on screen before it is looked for.
    pass(0);
    OVCustomAlertWindowController* asked = question();

    ASSERT_NE(asked, nullptr) << "the press did not ask the capture question";
    EXPECT_TRUE(prompts.empty()) << "no component prompt before capture is answered";
    ASSERT_FALSE(asked->buttonsArray.empty());
    asked->buttonsArray[0]->performClick(nullptr); // "Allow"
    // Leaves time for the alert to close and for the answer to travel back to the column; the test
    // posts no notification itself.
    pass(1.0);

    EXPECT_TRUE(panel.sysWideButton->isHidden());
    EXPECT_FALSE(panel.appVolumeControlView->isHidden());
    EXPECT_DOUBLE_EQ(panel.headphoneTrailing->constant(), 10);
}

} // namespace
