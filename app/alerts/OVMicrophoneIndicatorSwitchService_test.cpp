/*
 * Drives the service through its environment entries, a real main window and the stored defaults,
 * and checks what a user and the launch chain would notice. The fixture counts two things:
 * completions, which tell whether the chain waits, and posts of the capture way's change. Access
 * state, launch type and main window are read through closures at call time, so a test can change
 * them after the service was made. Defaults outlive a service, so tests that loop over cases clear
 * the keys and reset the counters between them.
 */
#include "app/alerts/OVMicrophoneIndicatorSwitchService.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/OVAppState.h"
#include "app/devices/OVTapStateUpdateService.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using Service = OVMicrophoneIndicatorSwitchService;

// Spelled out instead of taken from the service's constants, so renaming a stored key there makes
// these tests fail; values already stored under the old name would otherwise be lost unnoticed.
constexpr const char* kTapKey = "ShouldUseTapPlaythrough";
constexpr const char* kUserActionKey = "kUserActionStateUseTapPlaythrough";
constexpr const char* kShownKey = "HideMicrohoneIndicatorPromptShown";
constexpr const char* kEnableKey = "EnableHideMicrophoneIndicatorService";

std::string L(const char* key) {
    return OVNoticeWindowController::localized(key);
}

// Holds the surroundings the service sees. The defaults set here, access enabled, an unchanged
// version and a main window at hand, are those under which the prompt is offered.
class OVMicrophoneIndicatorSwitchServiceTest : public alerts::test::AlertSession {
public:
    OVDeviceAccessState state = OVDeviceAccessState::enabled;

protected:
    void SetUp() override {
        // Any major version from 15 up passes the service's check; fixing it makes the result
        // independent of the machine the tests run on.
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
        mainWindow = std::make_shared<ui::Window>(ui::Rect{100, 120, 900, 600}, ui::Window::kTitled);
        mainWindow->makeKeyAndOrderFront();
        // Counts the posts, so a test can tell a missing notification from a doubled one.
        approachChanged = fnd::NotificationCenter::defaultCenter().addObserver(
            OVTapStateUpdateService::kPlaythroughApproachDidChangeNotification, nullptr, nullptr,
            [this](const auto&) { ++approachChanges; });
    }
    void TearDown() override {
        // Dropped first, so that nothing posted during the rest of the teardown reaches the
        // counter.
        approachChanged.reset();
        sys::PlatformVersion::setOverride(std::nullopt);
        AlertSession::TearDown();
    }
    // The closures capture the fixture, not values: setting `state` after the launch changes what
    // the service reads on its next question.
    std::shared_ptr<Service> makeService() {
        Service::Environment environment;
        environment.systemwideState = [this] { return state; };
        environment.launchType = [this] { return launchType; };
        environment.mainWindow = [this] { return withMainWindow ? mainWindow : nullptr; };
        return std::make_shared<Service>(std::move(environment));
    }
    // Launches a service and tells whether the chain went on before the launch step returned.
    bool launch(const std::shared_ptr<Service>& service) {
        // The result compares with exactly 1, so `completions` must be 0 beforehand; a test that
        // launches repeatedly resets it. A completion called twice would also give false.
        service->applicationDidFinishLaunching({}, [this] { ++completions; });
        return completions == 1;
    }
    // Removes the stored values rather than writing false, which matters for kEnableKey: without a
    // stored value the service takes it as on, as the "everything in place" case shows.
    static void forgetKeys() {
        for (const char* key : {kTapKey, kUserActionKey, kShownKey, kEnableKey}) {
            fnd::UserDefaults::standardUserDefaults()->removeObject(key);
        }
    }
    static fnd::Value stored(const char* key) { return fnd::UserDefaults::standardUserDefaults()->object(key); }
    static void store(const char* key, bool value) { fnd::UserDefaults::standardUserDefaults()->setBool(key, value); }
    // The prompt counts as up only when it is both attached to the main window and visible, so one
    // that was merely loaded does not.
    bool promptUp() const { return !mainWindow->childWindows().empty() && mainWindow->childWindows()[0]->isVisible(); }

    std::shared_ptr<ui::Window> mainWindow;
    int64_t launchType = OVAppState::kSameVersion;
    bool withMainWindow = true;
    int completions = 0;
    int approachChanges = 0;
    std::shared_ptr<fnd::NotificationCenter::Observation> approachChanged;
};

// Each case but the last breaks one condition and leaves the others in place, so a failure points
// to the check concerned.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, TheLaunchOffersThePromptOnlyWhenAllConditionsHold) {
    const struct {
        const char* what;
        std::function<void(OVMicrophoneIndicatorSwitchServiceTest&)> arrange;
        bool offered;
    } cases[] = {
        {"the launch after an installation", [](auto&) { store(kEnableKey, false); }, false},
        {"already shown", [](auto&) { store(kShownKey, true); }, false},
        {"a process tap already in use", [](auto&) { store(kTapKey, true); }, false},
        {"a platform without process taps",
         [](auto&) {
             sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{14, 6, 0});
         },
         false},
        {"access not granted", [](auto& t) { t.state = OVDeviceAccessState::microphoneDenied; }, false},
        {"everything in place", [](auto&) {}, true},
    };
    // One main window serves the whole loop. The case that opens a prompt also closes it, so
    // promptUp() cannot report one left over from an earlier round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case may have changed is put back before it arranges its own condition; the
        // order matters, since arrange would otherwise be undone.
        forgetKeys();
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
        state = OVDeviceAccessState::enabled;
        completions = 0;
        c.arrange(*this);
        auto service = makeService();
        // launch() is true when the completion has already run, so an offered prompt must give
        // false here.
        EXPECT_EQ(launch(service), !c.offered) << "the chain waits only while the prompt is up";
        EXPECT_EQ(promptUp(), c.offered);
        // The shown key is expected where the service opened the prompt or the case stored it
        // itself; the other skipped launches leave it unset, so they do not use up the question.
        EXPECT_EQ(stored(kShownKey).boolValue(false), c.offered || std::string(c.what) == "already shown");
        // Whatever was decided, the next launch may offer it again after an installation skipped it once.
        EXPECT_TRUE(stored(kEnableKey).boolValue(false));
        if (c.offered) {
            // Closing the window directly, without the button, must release the chain as well.
            service->window()->close();
            EXPECT_EQ(completions, 1);
            EXPECT_FALSE(promptUp());
        }
    }
}

// Follows the service past the end of its last outside owner, through the timer, to the closing of
// the delayed prompt.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, TheFirstLaunchGoesOnAtOnceAndAsksHalfAnHourLater) {
    launchType = OVAppState::kFirstLaunch;
    std::weak_ptr<Service> watch;
    {
        // The inner scope drops the test's own pointer, leaving the timer's closure to keep the
        // service alive.
        auto service = makeService();
        watch = service;
        EXPECT_TRUE(launch(service));
        EXPECT_TRUE(service->hasFirstLaunchTimer());
    }
    ASSERT_FALSE(watch.expired()) << "the timer holds the service";
    // 1799 seconds must do nothing; the one second added below reaches 1800 and fires the timer.
    clock_->advance(Service::kFirstLaunchDelay - 1);
    EXPECT_FALSE(promptUp());
    EXPECT_FALSE(stored(kShownKey).boolValue(false));
    clock_->advance(1);
    EXPECT_TRUE(promptUp());
    EXPECT_TRUE(stored(kShownKey).boolValue(false));
    auto service = watch.lock();
    ASSERT_TRUE(service);
    // No box was ticked, so the button closes the prompt instead of relaunching.
    service->handleRelaunch(nullptr);
    EXPECT_FALSE(promptUp());
    EXPECT_EQ(completions, 1) << "the chain's completion was called once, at launch";
}

// Nobody could close a prompt that never appeared, so the launch step itself has to release the
// chain.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, WithoutAMainWindowTheChainGoesOnAndTheKeyIsStored) {
    withMainWindow = false;
    auto service = makeService();
    EXPECT_TRUE(launch(service));
    EXPECT_FALSE(service->holdsCompletion());
    // The prompt is loaded and filled before the main window is looked for, which is why a window
    // exists here although it is not visible.
    EXPECT_FALSE(service->window()->isVisible());
    EXPECT_EQ(service->backgroundView(), nullptr);
    EXPECT_TRUE(stored(kShownKey).boolValue(false));
    // Closing it later calls nothing a second time.
    service->dismissPrompt();
    EXPECT_EQ(completions, 1);
}

// Checks the overlay first, then the prompt's place and look, and last that closing takes both
// away.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, ThePromptSitsCentredOverTheDimmedMainWindow) {
    auto service = makeService();
    launch(service);
    const auto& prompt = service->window();
    OVCustomBackgroundView* overlay = service->backgroundView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), mainWindow->contentView().get());
    EXPECT_EQ(overlay->frame(), mainWindow->contentView()->bounds());
    EXPECT_EQ(overlay->backgroundColor(), OVThemeColor::noticeOverlay());
    // The blue part is 1/256, so the overlay is not quite black.
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::rgb(0, 0, 0.00390625, 0.79));
    EXPECT_EQ(overlay->cornerRadius(), 5.0);
    // Pinned: it follows the content view.
    mainWindow->setFrame({100, 120, 1000, 700});
    mainWindow->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(overlay->frame(), mainWindow->contentView()->bounds());
    // Back to the original size, because the centre expected below is worked out from 900 by 600.
    mainWindow->setFrame({100, 120, 900, 600});
    mainWindow->contentView()->layoutSubtreeIfNeeded();

    EXPECT_EQ(prompt->parentWindow(), mainWindow.get());
    EXPECT_TRUE(prompt->isKeyWindow());
    EXPECT_FALSE(prompt->isMovable());
    // These are 29, 31 and 36 divided by 256.
    EXPECT_EQ(prompt->backgroundColor(), ui::Color::rgb(0.11328125, 0.12109375, 0.140625, 1));
    const ui::Rect p = prompt->frame();
    // With the prompt 560 wide, x is 100 + 340 / 2 = 270. The height depends on the texts, so it
    // is read from the frame rather than written down.
    EXPECT_DOUBLE_EQ(p.minX(), 100 + (900 - p.width()) / 2);
    EXPECT_DOUBLE_EQ(p.minY(), 120 + (600 - p.height()) / 2);

    // Goes through the window's close path, so this also proves that the will-close notification
    // reaches the service.
    prompt->performClose();
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_TRUE(mainWindow->childWindows().empty());
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(completions, 1);
}

// Ticks with the box and unticks with the text beside it, so both controls are shown to drive the
// same setting.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, TheBoxSwitchesTheCaptureWayAndTheButtonFollows) {
    const struct {
        const char* what;
        OVDeviceAccessState stateWhenUnticked;
        int changesOnUntick;
    } cases[] = {
        {"access granted", OVDeviceAccessState::enabled, 1},
        // Nothing runs to hear of the change, but the button must not offer a relaunch that only closes.
        {"access not granted", OVDeviceAccessState::microphoneNotDetermined, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetKeys();
        // The launch needs enabled access to offer the prompt at all; a case's own state is set
        // only just before unticking.
        state = OVDeviceAccessState::enabled;
        completions = 0;
        approachChanges = 0;
        auto service = makeService();
        launch(service);
        ui::View* closeButton = service->window()->standardWindowButton(ui::Window::ButtonKind::Close);
        ASSERT_NE(closeButton, nullptr);
        EXPECT_EQ(service->relaunchButton()->attributedTitle().string(), L("Close"));
        EXPECT_EQ(service->hideMicrophoneIndicatorCheckbox()->state(), 0);

        // Ticking stores both flags, hides the close box and offers the relaunch, with one
        // notification.
        service->hideMicrophoneIndicatorCheckbox()->performClick(nullptr);
        EXPECT_EQ(stored(kTapKey), fnd::Value(true));
        EXPECT_EQ(stored(kUserActionKey), fnd::Value(true));
        EXPECT_EQ(service->hideMicrophoneIndicatorCheckbox()->state(), 1);
        EXPECT_TRUE(closeButton->isHidden());
        EXPECT_EQ(service->relaunchButton()->attributedTitle().string(), L("Quit and Relaunch"));
        EXPECT_EQ(approachChanges, 1);

        // The text beside the box switches it as well.
        state = c.stateWhenUnticked;
        service->hideMicrophoneIndicatorButton()->performClick(nullptr);
        EXPECT_EQ(stored(kTapKey), fnd::Value(false));
        EXPECT_EQ(stored(kUserActionKey), fnd::Value(false));
        EXPECT_EQ(service->hideMicrophoneIndicatorCheckbox()->state(), 0);
        EXPECT_FALSE(closeButton->isHidden());
        EXPECT_EQ(service->relaunchButton()->attributedTitle().string(), L("Close"));
        EXPECT_EQ(service->relaunchButton()->attributedAlternateTitle().string(), L("Close"));
        // The tick gave the first post. Unticking adds a second one with access granted, making 2,
        // and none without it, leaving 1.
        EXPECT_EQ(approachChanges, 1 + c.changesOnUntick);

        // The user action was stored as false again, so this click closes the prompt and must
        // leave no relaunch pending.
        service->relaunchButton()->performClick(nullptr);
        EXPECT_FALSE(promptUp());
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(OVAppState::sharedAppState().isRelaunchPending());
    }
}

// The other outcome of the same button: with the box ticked it ends the application with a
// relaunch pending.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, TickedTheButtonQuitsAndRelaunches) {
    auto service = makeService();
    launch(service);
    service->hideMicrophoneIndicatorCheckbox()->performClick(nullptr);
    service->relaunchButton()->performClick(nullptr);
    EXPECT_TRUE(ui::Application::shared().hasTerminated());
    EXPECT_TRUE(OVAppState::sharedAppState().isRelaunchPending());
    // The application state is shared by the whole process, so a relaunch left pending would carry
    // over into later tests.
    OVAppState::sharedAppState().cancelRelaunch();
}

// Compares with written-out numbers instead of the service's colour methods, so a changed colour
// is noticed.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, TextsCarryTheirKeysFontsAndColours) {
    store(kTapKey, false);
    auto service = makeService();
    launch(service);
    // 255/256 for white; the grey is 195, 201 and 211 over 256 with an alpha of 0.87.
    const auto white = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1);
    const auto grey = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 0.87);
    struct Label {
        ui::TextField* field;
        const char* key;
        ui::Color color;
        double size;
    };
    // These labels have a single style, so the attributes at index 0 stand for the whole text. The
    // two labels with a highlight are left out of the loop, since their colour varies along the
    // text.
    for (const Label& label :
         {Label{service->microhpneIndicatorHideTitle(), Service::kTitleKey, white, 17},
          Label{service->microhpneIndicatorHideImpactList(), Service::kImpactListKey, grey, 14},
          Label{service->microhpneIndicatorHideSettingPathField(), Service::kSettingPathKey, grey, 14}}) {
        SCOPED_TRACE(label.key);
        const ui::AttributedString text = label.field->attributedStringValue();
        EXPECT_EQ(text.string(), L(label.key));
        EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, label.color);
        EXPECT_EQ(text.attributesAtIndex(0).font->pointSize(), label.size);
    }
    const ui::AttributedString box = service->hideMicrophoneIndicatorButton()->attributedTitle();
    EXPECT_EQ(box.string(), L(Service::kCheckboxTextKey));
    EXPECT_EQ(box.attributesAtIndex(0).foregroundColor, ui::Color::rgb(0.76171875, 0.7890625, 0.828125, 1));
    // Truncating the tail fits the layout, which gives this text a row one line high.
    EXPECT_EQ(box.attributesAtIndex(0).paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
    OVSmallStrokeButton& relaunch = *service->relaunchButton();
    EXPECT_EQ(relaunch.fillColor(), ui::Color::rgb(0.15234375, 0.40234375, 0.81640625, 1));
    EXPECT_EQ(relaunch.textNormalColor(), white);
    EXPECT_EQ(relaunch.cornerRadius(), 2.0);
    EXPECT_EQ(relaunch.attributedTitle().attributesAtIndex(0).paragraphStyle->alignment(), ui::TextAlignment::Center);
    EXPECT_EQ(service->microhpneIndicatorHideDescription()->attributedStringValue().string(), L(Service::kMessageKey));
}

// Looks at the attribute run at the expected place: its range must match the highlight exactly,
// and the unit after it must be back in the base colour.
TEST_F(OVMicrophoneIndicatorSwitchServiceTest, OnlyTheFirstOccurrenceOfTheHighlightIsColoured) {
    const auto orange = Service::highlightOrange();
    const struct {
        const char* what;
        std::string text;
        std::string highlight;
        size_t location; // UTF-16 units
        size_t length;
    } cases[] = {
        {"found twice", "no indicator, no indicator", "no indicator", 0, 12},
        {"after a character outside the basic plane", "\xF0\x9F\x8E\xA7 hides it", "hides", 3, 5},
        {"missing", "one colour only", "absent", 0, 0},
        {"empty highlight", "one colour only", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::AttributedString shown = Service::highlightedText(c.text, c.highlight, orange);
        ui::AttributedString::Range run;
        const ui::TextAttributes at = shown.attributesAtIndex(c.location, &run);
        // A length of 0 marks the cases without a highlight: one run must then span the whole text
        // in the base colour.
        if (c.length == 0) {
            EXPECT_EQ(run.length, shown.length());
            EXPECT_EQ(at.foregroundColor, Service::textColor());
        } else {
            EXPECT_EQ(run, (ui::AttributedString::Range{c.location, c.length}));
            EXPECT_EQ(at.foregroundColor, orange);
            // In the first case this is unit 12, the comma before the second occurrence. The run
            // ending there shows that the colour does not spread beyond the first match.
            EXPECT_EQ(shown.attributesAtIndex(c.location + c.length).foregroundColor, Service::textColor());
        }
    }
}

TEST_F(OVMicrophoneIndicatorSwitchServiceTest, ThePromptLooksAsItsReference) {
#ifndef ORVO_NOTICES_SNAPSHOTS
    // Reported as skipped, not passed, when the build does not name a reference folder.
    GTEST_SKIP() << "the notices' reference folder is not configured in this build";
#else
    auto service = makeService();
    launch(service);
    // Covers what the other tests do not measure, such as the rows' positions. A deliberate change
    // to layout, texts or colours may therefore need a new reference image.
    EXPECT_TRUE(ui::test::matchesSnapshot(*service->window(),
                                          std::string(ORVO_NOTICES_SNAPSHOTS) + "/prompt-hide-microphone-indicator.png",
                                          ui::test::SnapshotTolerance{8, 300}));
#endif
}

} // namespace
