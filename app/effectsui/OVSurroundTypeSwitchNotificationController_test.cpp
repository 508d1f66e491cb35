/*
 * Tests the notice in a headless window world with a clock the tests move by hand. The first test
 * checks the notice's position and look, the second the order of its callbacks, and the third runs
 * it through the real switcher and checks what is stored. The fixture supplies the world, fixed
 * texts and helpers to show, click and find the notice. Application-wide hooks connect the notice
 * to its surroundings, so the main window source and the offer maker are cleared after each test.
 */
#include "app/effectsui/OVSurroundTypeSwitchNotificationController.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/effects/OV3DTypeAutoSwitchService.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/effectsui/testsupport/TextBundle.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using effectsuitest::EffectsPanelWorld;
using Notice = OVSurroundTypeSwitchNotificationController;

// The switcher test resets and reads these defaults directly, so they must match the keys the
// application stores under.
constexpr const char* kAnsweredKey = "SurroundModeAutoSwitchNotificationState";
constexpr const char* kAutoSwitchKey = "AutoSwitchingStereoAndSpatial3D";

fs::path snapshotFolder() {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return ORVO_EFFECTSUI_SNAPSHOTS;
#else
    // Without the build's own setting, the folder is found beside this source file. If the
    // compiler was given a relative path, this one is relative too and depends on the directory
    // the test runs in.
    return fs::path(__FILE__).parent_path() / "testdata" / "snapshots";
#endif
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// The notice's texts of the test's own, so that its look does not follow the wording of the shipped tables.
class NoticeTexts : public effectsuitest::TextBundle {
public:
    NoticeTexts()
        : TextBundle({{Notice::kTitleKey, "Multichannel sound is playing"},
                      {Notice::kMessageKey,
                       "Spatial surround suits 5.1 content. Switch between stereo and spatial 3D by itself?"}}) {}
};

ui::Screen screen(ui::Rect frame, std::string name) {
    // The same rectangle is passed for both areas, so expected window positions follow from the
    // display's edges alone.
    return ui::Screen(frame, frame, 1.0, std::move(name));
}

class SurroundTypeSwitchNoticeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The source is static and its lambda holds the main window, so leaving it set would keep
        // that window alive and pass it on to the next test.
        OVNoticeWindowController::setMainWindowSource(nullptr);
        OVEffectsEnvironment::setMakeSurroundTypeSwitchOffer(nullptr);
    }
    static void drain() {
        // Several passes, because work run in one pass may queue more for the next.
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    void showAndSettle(Notice& notice) {
        notice.showNotice();
        // The queued work runs before the clock moves, so that an animation it starts is covered
        // by the 0.3 seconds.
        drain();
        world.advance(0.3);
    }
    void click(ui::Button& button) {
        // The click travels through the window server to the button's centre instead of calling
        // the action, so the target and action wiring is tested as well. The button must already
        // be in a window.
        world.headless().click(*button.window(), EffectsPanelWorld::centreInWindow(button));
    }
    // The automatic switcher running over 3D surround in its stereo type while the player captures 5.1 content.
    std::shared_ptr<OV3DTypeAutoSwitchService> launchSwitcherOverSurroundContent() {
        // The environment's answers are set before the service launches, so its checks never see
        // other ones. The caller must have switched surround on beforehand.
        OVEffectsEnvironment::setMakeSurroundTypeSwitchOffer(Notice::makeSurroundTypeSwitchOffer);
        OVEffectsEnvironment::setSystemPlayerContentSourceType([] { return std::optional<int64_t>(3); });
        OVEffectsEnvironment::setIsSystemPlayerSilent([] { return false; });
        OVEffectsEnvironment::setIsSurroundTypeFXSupported([](const std::vector<std::string>&) { return true; });
        auto service = std::make_shared<OV3DTypeAutoSwitchService>();
        service->applicationDidFinishLaunching({}, [] {});
        return service;
    }
    Notice* shownOffer(const OV3DTypeAutoSwitchService& service) {
        // Gives null both when there is no offer and when the offer is of another type. The
        // pointer does not own the notice, so it must not be used once the service has let go of
        // it.
        return dynamic_cast<Notice*>(service.surroundTypeAutoSwitchNotificationController().get());
    }

    EffectsPanelWorld world;
    NoticeTexts texts;
};

TEST_F(SurroundTypeSwitchNoticeTest, ItSlidesInAtTheTopRightOfTheSecondDisplayThatShowsTheMainWindow) {
    const ui::Rect primary{0, 0, 1440, 900};
    const ui::Rect second{1440, 0, 1920, 1200};
    world.headless().setScreens({screen(primary, "primary"), screen(second, "second")});
    // The window spans x from 1600 to 2400, wholly inside the second display, which begins at
    // 1440.
    auto mainWindow = std::make_shared<ui::Window>(ui::Rect{1600, 200, 800, 500}, ui::Window::kTitled);
    OVNoticeWindowController::setMainWindowSource([mainWindow] { return mainWindow; });

    auto notice = std::make_shared<Notice>(nullptr, nullptr);
    showAndSettle(*notice);
    const ui::Window& window = *notice->window();
    const double w = window.frame().width();
    const double h = window.frame().height();
    // The second display ends at x 3360 and y 1200, so the notice's right edge belongs at 3330 and
    // its top at 1160, whatever size its texts give it.
    EXPECT_EQ(window.frame(), (ui::Rect{second.maxX() - 30 - w, second.maxY() - 40 - h, w, h}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.level(), 1000);
    EXPECT_DOUBLE_EQ(window.alphaValue(), 1.0);
    EXPECT_TRUE(notice->enabaleAutoSwitchCheckbox()->isHidden());
    EXPECT_EQ(notice->enabaleAutoSwitchCheckbox()->state(), 0);
    EXPECT_EQ(notice->notificationTitle()->stringValue(), "Multichannel sound is playing");
    EXPECT_TRUE(defaults()->boolForKey(Notice::kMoreInfoShownKey));
    EXPECT_TRUE(ui::test::matchesSnapshot(*notice->window(),
                                          (snapshotFolder() / "surround-type-switch-notice.png").string(), {24, 300}));
    // Closing with both callbacks empty must work too; the action ignores its sender, so null will
    // do.
    notice->closeButtonAction(nullptr);
}

// Either button fades the notice out, orders it out and then tells its owner once; only "Enable auto-switch" asks
// for automatic switching first.
TEST_F(SurroundTypeSwitchNoticeTest, EitherButtonClosesTheNoticeThenTellsTheOwnerOnceAfterOKsToggle) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Enable auto-switch" : "Not now");
        std::vector<std::string> told;
        // Declared before it is filled, since the dismiss callback captures this variable by
        // reference and clears it.
        std::shared_ptr<Notice> notice;
        notice = std::make_shared<Notice>([&] { told.push_back("toggle"); },
                                          [&] {
                                              told.push_back(notice->window()->isVisible() ? "dismiss while visible"
                                                                                           : "dismiss");
                                              // Drops the last strong reference while the notice
                                              // is still closing, which is the hardest case for
                                              // hideNotice and the button action.
                                              notice.reset();
                                          });
        const std::weak_ptr<Notice> weak = notice;
        showAndSettle(*notice);
        // The notice is let go in the callback and its window with it once the fade ends.
        const std::weak_ptr<ui::Window> window = notice->window();
        click(ok ? *notice->okButon() : *notice->closeButon());
        const std::vector<std::string> expected =
            ok ? std::vector<std::string>{"toggle", "dismiss"} : std::vector<std::string>{"dismiss"};
        // Checked before the test moves the clock on. "dismiss while visible" in the list would
        // mean that the owner was told too early.
        EXPECT_EQ(told, expected);
        EXPECT_TRUE(weak.expired()) << "the owner let go of it in its callback";
        world.advance(0.3);
        const auto shown = window.lock();
        // Either outcome passes: the window is already destroyed, or something still holds it but
        // it is no longer visible.
        EXPECT_FALSE(shown && shown->isVisible());
    }
}

// The switcher shows the real notice once while 5.1 content stays; either button stores that the offer was
// answered, and OK turns automatic switching on.
TEST_F(SurroundTypeSwitchNoticeTest, TheSwitcherOffersItOnceAndEitherAnswerIsStoredWithOKTogglingAutoSwitching) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Enable auto-switch" : "Not now");
        world.setSurround(true, 0);
        // The first round leaves the offer marked as answered and automatic switching on. Without
        // this reset the second round would get no offer.
        defaults()->removeObject(kAnsweredKey);
        defaults()->setBool(kAutoSwitchKey, false);
        int toggles = 0;
        // Counts the switcher's notifications, so the test sees that the setting was announced as
        // well as stored.
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OV3DTypeAutoSwitchService::kAutoSwitchNotification, nullptr, nullptr, [&](const auto&) { ++toggles; });
        auto service = launchSwitcherOverSurroundContent();
        world.advance(OV3DTypeAutoSwitchService::kCheckInterval);
        EXPECT_FALSE(shownOffer(*service)) << "content must look different on two checks";
        // The first check only notices the content; the second finds it unchanged and makes the
        // offer.
        world.advance(OV3DTypeAutoSwitchService::kCheckInterval);
        Notice* offer = shownOffer(*service);
        ASSERT_TRUE(offer);
        drain();
        world.advance(0.3);
        ASSERT_TRUE(offer->window()->isVisible());
        world.advance(OV3DTypeAutoSwitchService::kCheckInterval);
        EXPECT_EQ(shownOffer(*service), offer) << "one notice however long the content stays";

        // The answer makes the service release the notice, so `offer` must not be used from here
        // on.
        click(ok ? *offer->okButon() : *offer->closeButon());
        EXPECT_FALSE(shownOffer(*service));
        EXPECT_TRUE(defaults()->boolForKey(kAnsweredKey));
        // OK gives a stored true and one notification; "Not now" gives false and none.
        EXPECT_EQ(defaults()->boolForKey(kAutoSwitchKey), ok);
        EXPECT_EQ(toggles, ok ? 1 : 0);
        // Three more intervals exceed the two that were enough for the first offer, so a repeated
        // one would show up here.
        world.advance(OV3DTypeAutoSwitchService::kCheckInterval * 3);
        EXPECT_FALSE(shownOffer(*service)) << "an answered offer is not made again";
    }
}

} // namespace
