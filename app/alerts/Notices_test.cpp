/*
 * Exercises the notice windows and the objects that raise them: the shared base with its placement
 * and closing, the effect-interrupt handler, the output-device notice, the permission window, the
 * unsupported-effect notice and the tap silence service. Showing a notice queues its display, so
 * the tests drain the main run loop and then advance the fixture's clock to move through slides,
 * fades and timeouts. Outside effects are caught in a list of opened addresses, in the stored user
 * defaults and in close callbacks that count. Several tests go through the start-up call instead,
 * to show that the hooks it installs lead to these same notices.
 */
#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/alerts/OVEffectInterruptNotificationController.h"
#include "app/alerts/OVEffectInterruptNotificationHandler.h"
#include "app/alerts/OVNoticeWindowController.h"
#include "app/alerts/OVNoticesStartup.h"
#include "app/alerts/OVNotifictaionWindowController.h"
#include "app/alerts/OVRouterDeviceNotice.h"
#include "app/alerts/OVSiteLinks.h"
#include "app/alerts/OVTapPlaythroughPermissionService.h"
#include "app/alerts/OVUnsupportedDriverNotificationController.h"
#include "app/alerts/OVUnsupportedFXNotificationController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The output-device notice appends a path to this address, while the article address below is
// opened exactly as it stands.
constexpr const char* kBlog = "https://blog.example.org";
constexpr const char* kArticle = "https://blog.example.org/post/effects-interrupted";

// Hands back the raw stored value, so a test can either compare type and content exactly or read
// it with a fallback of its own for an absent key.
fnd::Value stored(const char* key) {
    return fnd::UserDefaults::standardUserDefaults()->object(key);
}

ui::Screen screen(ui::Rect frame, std::string name) {
    return ui::Screen(frame, frame, 1.0, std::move(name));
}

// Base for the tests below. It fixes the table of site addresses, records what would be opened,
// and undoes the process-wide settings that the tests change.
class NoticesTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A fixed table keeps the expected addresses independent of the ones the program is
        // configured with. One test replaces it with an empty table to see what happens when an
        // address cannot be found.
        OVSiteLinks::setTable(fnd::Value{{"Blog", fnd::Value(kBlog)},
                                         {"Website", fnd::Value("https://www.example.org/orvo3d")},
                                         {"EffectInterruptArticle", fnd::Value(kArticle)}});
        app().setURLOpener([this](const std::string& url) {
            // The address is recorded and reported as opened, so no browser starts. Tests that
            // loop over cases clear the list themselves, as it otherwise grows through the whole
            // test.
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // These hooks, tables and overrides are static and would carry over into the next test.
        // They are dropped before the base class goes, since the lambdas installed by a test may
        // hold its windows or refer to its local variables.
        OVNoticeWindowController::setMainWindowSource(nullptr);
        OVSiteLinks::setTable(std::nullopt);
        OVEffectsEnvironment::reset();
        OVCoreEnvironment::reset();
        OVRouterEnvironment::reset();
        sys::PlatformVersion::setOverride(std::nullopt);
        UiTest::TearDown();
    }
    // Runs the blocks queued on the main queue, the slide-in among them.
    static void drain() {
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Shows a notice and lets its slide-in finish.
    void showAndSettle(OVNoticeWindowController& notice) {
        notice.showNotice();
        drain();
        clock_->advance(0.3);
    }

    // Under this home the notices' texts come out as their keys, which is why tests below expect
    // strings such as "TutorialOk" or "Audio Playback issue Title".
    settings::test::TemporaryHome home;
    std::vector<std::string> opened;
};

// ---- The notice base.

TEST_F(NoticesTest, NoticeSlidesInToTheTopRightOfTheMainWindowsDisplay) {
    // The vertical axis points up: the second display starts at 1440, where the primary one ends,
    // and reaches 2520. Their differing heights make a mix-up of the two displays show in the
    // expected top edge.
    const ui::Rect primary{0, 0, 1920, 1440};
    const ui::Rect above{0, 1440, 1920, 1080};
    headless().setScreens({screen(primary, "primary"), screen(above, "above")});
    struct Case {
        const char* what;
        std::optional<ui::Rect> mainWindow;
        ui::Rect expected;
    };
    // The first window spans 1700 to 2200 vertically and so lies wholly on the upper display. The
    // last one touches neither display and has to fall back to the primary, as does having no
    // window at all.
    const std::vector<Case> cases = {
        {"main window on the shorter display above the primary", ui::Rect{200, 1700, 800, 500}, above},
        {"main window on the primary display", ui::Rect{200, 200, 800, 500}, primary},
        {"no main window yet", std::nullopt, primary},
        {"main window on no display, so no display number", ui::Rect{9000, 9000, 800, 500}, primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ui::Window> mainWindow;
        if (c.mainWindow) {
            mainWindow = std::make_shared<ui::Window>(*c.mainWindow, ui::Window::kTitled);
        }
        // The lambda keeps its own reference to the window, and in the case without a window it
        // returns null. The screen is first asked for directly and then checked again through a
        // real notice.
        OVNoticeWindowController::setMainWindowSource([mainWindow] { return mainWindow; });
        EXPECT_EQ(OVNoticeWindowController::noticeScreenFrame(), c.expected);

        auto notice = std::make_shared<OVUnsupportedDriverNotificationController>();
        notice->showNotice();
        const auto& window = notice->window();
        const double w = window->frame().width();
        const double h = window->frame().height();
        EXPECT_FALSE(window->isVisible()); // placed only after the current event
        drain();
        // Starts moved right by its own width, its left edge 30 points inside the display's right edge.
        EXPECT_DOUBLE_EQ(window->frame().minX(), c.expected.maxX() - 30);
        EXPECT_DOUBLE_EQ(window->frame().maxY(), c.expected.maxY() - 40);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isKeyWindow());
        clock_->advance(0.3);
        EXPECT_EQ(window->frame(), (ui::Rect{c.expected.maxX() - 30 - w, c.expected.maxY() - 40 - h, w, h}));
        EXPECT_EQ(window->level(), ui::Window::kScreenSaverLevel);
        // Pins the number behind the named level, so a changed constant fails here even though the
        // line above would still agree with it.
        EXPECT_EQ(window->level(), 1000);
        EXPECT_EQ(window->backgroundColor(), ui::Color::clear());
        EXPECT_EQ(notice->contentCard()->backgroundColor(), OVNoticeWindowController::cardColor());
        EXPECT_TRUE(notice->contentCard()->useCorneredLayer());
        // Closes this case's notice before the next display is tried, so that notices do not pile
        // up from case to case.
        notice->okButtonAction(nullptr);
    }
}

TEST_F(NoticesTest, ClosingFadesOrdersOutAndTellsTheOwnerOnceAndTheLaterNoticeStandsInFront) {
    std::shared_ptr<OVUnsupportedDriverNotificationController> first =
        std::make_shared<OVUnsupportedDriverNotificationController>();
    auto second = std::make_shared<OVUnsupportedDriverNotificationController>();
    int firstClosed = 0;
    // Watches the notice without keeping it alive. A second strong reference would hide whether
    // the notice is really released when its owner lets go.
    std::weak_ptr<OVUnsupportedDriverNotificationController> watch = first;
    // The owner drops its notice when told, as the owners do.
    first->setNoticeDidClose([&] {
        ++firstClosed;
        first.reset();
    });
    showAndSettle(*first);
    showAndSettle(*second);
    // The list runs from front to back, so the notice shown last is expected at index 0.
    const auto windows = app().orderedWindows();
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0], second->window().get());
    EXPECT_EQ(windows[0]->frame().maxX(), windows[1]->frame().maxX()); // one corner for both

    // The window is held on its own because the notice is about to be destroyed, and the test
    // still wants to read the window's visibility and opacity afterwards.
    std::shared_ptr<ui::Window> firstWindow = watch.lock()->window();
    // The temporary from lock() keeps the notice alive until the call returns, although the
    // callback drops the owner's reference in the middle of it. Calling through "first" would give
    // no such protection.
    watch.lock()->okButtonAction(nullptr);
    EXPECT_FALSE(firstWindow->isVisible());
    EXPECT_EQ(firstClosed, 1);
    EXPECT_EQ(watch.lock(), nullptr); // released by its owner
    // The window has already left the screen, yet its fade still runs to zero after the notice
    // itself is gone. The fade therefore must not depend on the notice object.
    clock_->advance(0.3);
    EXPECT_EQ(firstWindow->alphaValue(), 0.0);

    // A notice whose owner has gone closes all the same.
    second->setNoticeDidClose(nullptr);
    second->okButtonAction(nullptr);
    // Hiding a notice that is already closed has to be harmless, because an owner may hide it
    // after the user has pressed OK.
    second->hideNotice();
    EXPECT_FALSE(second->window()->isVisible());
}

TEST_F(NoticesTest, WhileTheStatusMenuIsOpenNoticesStandBeneathItAndNewOnesWait) {
    auto shown = std::make_shared<OVUnsupportedDriverNotificationController>();
    showAndSettle(*shown);
    const auto& shownWindow = shown->window();

    // The switch is static and acts on notices already showing as well as on later ones. It has to
    // be turned off again before the test ends, or the state would stay set for whatever runs
    // next.
    OVNoticeWindowController::setStatusMenuOpen(true);
    EXPECT_TRUE(OVNoticeWindowController::isStatusMenuOpen());
    // The lowered level has to fall strictly between two others: under the pop-up menu so that the
    // menu stays readable, and over normal windows so that the notice is not lost behind the main
    // window.
    EXPECT_LT(shownWindow->level(), ui::Window::kPopUpMenuLevel) << "the notice would cover the menu";
    EXPECT_GT(shownWindow->level(), ui::Window::kNormalLevel) << "the notice would go under the main window";
    // A menu, as the status menu's window is, stacks above it.
    auto menu = std::make_shared<ui::Window>(ui::Rect{1500, 900, 352, 400}, ui::Window::kBorderless);
    menu->setLevel(ui::Window::kPopUpMenuLevel);
    menu->orderFront();
    EXPECT_EQ(app().orderedWindows().front(), menu.get());

    auto later = std::make_shared<OVUnsupportedDriverNotificationController>();
    later->showNotice();
    // The drain would normally bring the notice up, so finding it still hidden shows that it is
    // being held back and not merely queued.
    drain();
    EXPECT_FALSE(later->window()->isVisible()) << "a notice slid in over the open menu";

    menu->orderOut();
    // There is no drain between this call and the checks. Closing the menu therefore has to
    // restore the level and show the waiting notice directly.
    OVNoticeWindowController::setStatusMenuOpen(false);
    EXPECT_EQ(shownWindow->level(), ui::Window::kScreenSaverLevel);
    EXPECT_TRUE(later->window()->isVisible()) << "the waiting notice did not come once the menu closed";
    EXPECT_EQ(later->window()->level(), ui::Window::kScreenSaverLevel);
    shown->okButtonAction(nullptr);
    later->okButtonAction(nullptr);
}

// Checks colours, fonts and paragraph style on one concrete notice as a sample of the shared look.
// The button's title is cut at its end when too long, whereas the labels wrap by word.
TEST_F(NoticesTest, NoticeButtonsAndLabelsCarryTheNoticeStyle) {
    auto notice = std::make_shared<OVUnsupportedDriverNotificationController>();
    showAndSettle(*notice);
    OVSmallStrokeButton& ok = *notice->okButon();
    EXPECT_EQ(ok.fillColor(), OVNoticeWindowController::noticeBlue());
    EXPECT_EQ(ok.strokeColor(), OVNoticeWindowController::noticeWhite(0.6));
    EXPECT_EQ(ok.textNormalColor(), OVNoticeWindowController::noticeWhite(0.5));
    EXPECT_EQ(ok.cornerRadius(), 2.0);
    const ui::TextAttributes button = ok.attributedTitle().attributesAtIndex(0);
    EXPECT_EQ(ok.attributedTitle().string(), "OK");
    EXPECT_EQ(button.foregroundColor, OVNoticeWindowController::noticeWhite(1.0));
    EXPECT_EQ(button.font->pointSize(), 13);
    EXPECT_EQ(button.paragraphStyle->alignment(), ui::TextAlignment::Center);
    EXPECT_EQ(button.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);

    struct Label {
        ui::TextField* field;
        const char* key;
        double alpha;
        double size;
    };
    for (const Label& label : {Label{notice->notificationTitle(), OVUnsupportedDriverNotificationController::kTitleKey, 1.0, 14},
                               Label{notice->NotificationMessage(), OVUnsupportedDriverNotificationController::kMessageKey,
                                     OVNoticeWindowController::kInfoTextAlpha, 13}}) {
        SCOPED_TRACE(label.key);
        const ui::AttributedString text = label.field->attributedStringValue();
        EXPECT_EQ(text.string(), label.key); // the key itself where the table has no entry
        const ui::TextAttributes attributes = text.attributesAtIndex(0);
        EXPECT_EQ(attributes.foregroundColor, OVNoticeWindowController::noticeWhite(label.alpha));
        EXPECT_EQ(attributes.font->pointSize(), label.size);
        EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight(), 14);
        EXPECT_EQ(attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByWordWrapping);
    }
    EXPECT_TRUE(stored("DriverSwitchMoreInfoShown").boolValue(false));
}

// ---- The effect-interrupt notice.

class EffectInterruptTest : public NoticesTest {
protected:
    // A fresh handler for each test, not the shared one, so no notice or pending timer is handed
    // from one test to the next.
    std::shared_ptr<OVEffectInterruptNotificationHandler> handler =
        std::make_shared<OVEffectInterruptNotificationHandler>();
};

TEST_F(EffectInterruptTest, ShowsOneNoticeAtATime) {
    handler->showInterruptNotice();
    const auto notice = handler->effectInterruptAlert();
    ASSERT_NE(notice, nullptr);
    drain();
    // Five seconds lie well inside the notice's fifteen, so the second request meets a notice that
    // is still up. It has to keep the same object and open no second window, which the count by
    // level confirms.
    clock_->advance(5);
    handler->showInterruptNotice();
    EXPECT_EQ(handler->effectInterruptAlert(), notice);
    EXPECT_EQ(notice->titleLabel()->stringValue(), "Did Interrupt Effect Alert Title");
    EXPECT_EQ(notice->descriptionLabel()->stringValue(), "Did Interrupt Effect Alert Message");
    int visible = 0;
    for (ui::Window* window : app().orderedWindows()) {
        visible += window->level() == ui::Window::kScreenSaverLevel ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
}

TEST_F(EffectInterruptTest, FadesOutAfterFifteenSecondsAndLeavesTheSuppressStateStored) {
    // The three starting points are nothing stored, 1 and 7. Closing by timeout writes 0 when
    // nothing was stored and otherwise leaves the number alone; the 7 shows that an unusual value
    // is not turned into 1.
    for (const std::optional<int64_t> before : {std::optional<int64_t>(), std::optional<int64_t>(1), std::optional<int64_t>(7)}) {
        SCOPED_TRACE(before ? std::to_string(*before) : "absent");
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        defaults->removeObject(OVEffectInterruptNotificationHandler::kSuppressEffectInterruptionAlertStateKey);
        if (before) {
            defaults->setInteger(OVEffectInterruptNotificationHandler::kSuppressEffectInterruptionAlertStateKey, *before);
        }
        handler->showInterruptNotice();
        // Holding the window lets the test look at it after the handler has dropped the notice.
        const auto window = handler->effectInterruptAlert()->window();
        drain();
        // The steps add up to 14.9, 15.1 and 15.6 seconds. The notice is untouched at the first,
        // fading at the second, and at the third past the end of a fade that runs from 15.0 to
        // 15.5.
        clock_->advance(14.9);
        EXPECT_NE(handler->effectInterruptAlert(), nullptr);
        EXPECT_TRUE(window->isVisible());
        clock_->advance(0.2);
        EXPECT_TRUE(window->isVisible()); // fading for half a second
        clock_->advance(0.5);
        EXPECT_EQ(handler->effectInterruptAlert(), nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(stored(OVEffectInterruptNotificationHandler::kSuppressEffectInterruptionAlertStateKey),
                  fnd::Value(before.value_or(0)));
    }
}

TEST_F(EffectInterruptTest, EachButtonClosesTheNoticeAndDoesItsOwnPart) {
    struct Case {
        const char* what;
        // A pointer to the getter, not to a button, because each case creates a new notice and its
        // buttons do not exist while the table is built.
        OVSmallStrokeButton* (OVEffectInterruptNotificationController::*button)() const;
        bool suppressed;
        bool articleOpened;
    };
    const std::vector<Case> cases = {
        {"Don't show again", &OVEffectInterruptNotificationController::suppressButton, true, false},
        {"More Info", &OVEffectInterruptNotificationController::moreInfoButton, false, true},
        {"OK", &OVEffectInterruptNotificationController::okButton, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The suppress button of an earlier case leaves 1 behind, so the key is removed before
        // each case. An absent key reads as 0 in the check below.
        fnd::UserDefaults::standardUserDefaults()->removeObject("SuppressEffectInterruptionAlertState");
        opened.clear();
        handler->showInterruptNotice();
        const auto notice = handler->effectInterruptAlert();
        drain();
        EXPECT_EQ(((*notice).*c.button)()->attributedTitle().string(), c.what);
        ((*notice).*c.button)()->performClick(nullptr);
        // Slightly more than the half-second fade, since the handler lets go of this notice only
        // when the fade is over.
        clock_->advance(0.6);
        EXPECT_EQ(handler->effectInterruptAlert(), nullptr);
        EXPECT_FALSE(notice->window()->isVisible());
        EXPECT_EQ(stored("SuppressEffectInterruptionAlertState").intValue(0), c.suppressed ? 1 : 0);
        EXPECT_EQ(opened, c.articleOpened ? std::vector<std::string>{kArticle} : std::vector<std::string>{});
    }
}

// The first notice appears at the start and would time out at 15, but it is closed at 2 and gone
// by 2.6. The second appears at 10 and is due at 25. At 16 the first timer's moment has passed and
// the second notice must still stand; at 25.6 its own timeout and fade have finished.
TEST_F(EffectInterruptTest, AnEarlierNoticesTimerDoesNotCloseALaterNotice) {
    handler->showInterruptNotice();
    drain();
    clock_->advanceTo(2);
    handler->effectInterruptAlert()->okButton()->performClick(nullptr);
    clock_->advanceTo(2.6);
    ASSERT_EQ(handler->effectInterruptAlert(), nullptr);

    clock_->advanceTo(10);
    handler->showInterruptNotice();
    const auto later = handler->effectInterruptAlert();
    drain();
    clock_->advanceTo(16);
    EXPECT_EQ(handler->effectInterruptAlert(), later);
    EXPECT_TRUE(later->window()->isVisible());
    clock_->advanceTo(25.6);
    EXPECT_EQ(handler->effectInterruptAlert(), nullptr);
    EXPECT_FALSE(later->window()->isVisible());
}

TEST_F(EffectInterruptTest, TheStartupCallInstallsTheNoticeForTheCoreAndEffectControl) {
    OVNoticesStartup::install();
    ASSERT_TRUE(OVCoreEnvironment::current().effectInterruptNotice);
    OVCoreEnvironment::current().effectInterruptNotice();
    const auto notice = OVEffectInterruptNotificationHandler::shared()->effectInterruptAlert();
    ASSERT_NE(notice, nullptr);
    // The core's hook and the effects' hook both end at the shared handler. The second request
    // therefore finds the notice from the first and leaves it in place.
    OVEffectsEnvironment::runShowInterruptNotice();
    EXPECT_EQ(OVEffectInterruptNotificationHandler::shared()->effectInterruptAlert(), notice);
    drain();
    notice->okButton()->performClick(nullptr);
    clock_->advance(0.6);
    EXPECT_EQ(OVEffectInterruptNotificationHandler::shared()->effectInterruptAlert(), nullptr);
    // The shared handler outlives this test, so the clock is moved past the fifteen-second timeout
    // to let a timer left from this notice run out here and not in a later test.
    clock_->advance(20);
}

// ---- The output-device notice.

class OutputDeviceNoticeTest : public NoticesTest {
protected:
    void SetUp() override {
        NoticesTest::SetUp();
        // The simulated devices are a member and exist before this runs, so the manager is created
        // with them already in place.
        manager = OrvoDeviceManager::create();
    }
    // The order matters: the manager goes first, then the simulated devices settle with nobody
    // using them, and the base class clears the environments last.
    void TearDown() override {
        manager.reset();
        devicestest::SimulatedDevices::settle();
        NoticesTest::TearDown();
    }
    // Sets the state that the notice reads for the system-wide player. An empty optional stands
    // for having no such player, which is different from a player whose state is 0.
    void useSystemPlayer(std::optional<int64_t> state) {
        OVEffectsEnvironment::setSystemwideOutputDeviceState([state] { return state; });
    }

    // Declared ahead of the manager, so it is destroyed after it.
    devicestest::SimulatedDevices devices;
    std::shared_ptr<OrvoDeviceManager> manager;
};

TEST_F(OutputDeviceNoticeTest, DeviceLineNamesTheDeviceByItsKindOrItsListedName) {
    const hal::ObjectID speakers = devices.builtIn(devicestest::kInternalSpeaker);
    const hal::ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    const hal::ObjectID headphones = devices.add("Studio Cans", hal::kAudioDeviceTransportTypeUSB, devicestest::kHeadphones);
    // With state 3 even a virtual output gets the plain "Unsupported device selected" line, as the
    // next test shows, so this test can look at the name in the brackets alone.
    useSystemPlayer(3);
    struct Case {
        const char* what;
        hal::ObjectID active;
        fnd::Value device;
        const char* name;
        uint32_t deviceID;
    };
    // The name and the reported id can differ. The unlisted id 4242 is kept although its name
    // becomes "Unknown". With no value, or with the text "12", which is not read as a number, the
    // name comes from the active device and the id stays 0.
    const std::vector<Case> cases = {
        {"headphones whatever their name", headphones, fnd::Value(int64_t{headphones}), "Headphones", headphones},
        {"internal speakers", speakers, fnd::Value(int64_t{speakers}), "Internal Speakers", speakers},
        {"another device by its listed name", dac, fnd::Value(int64_t{dac}), "USB DAC", dac},
        {"an id the list does not hold", dac, fnd::Value(int64_t{4242}), "Unknown", 4242},
        {"no id: the active device", dac, fnd::Value(), "USB DAC", 0},
        {"not a number: the active device", dac, fnd::Value("12"), "USB DAC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->setActiveDeviceId(c.active);
        auto notice = std::make_shared<OVNotifictaionWindowController>(manager);
        notice->showNotice(c.device);
        EXPECT_EQ(notice->messegeDescription()->stringValue(),
                  std::string("Unsupported device selected (") + c.name + ")");
        EXPECT_EQ(notice->deviceID(), c.deviceID);
        drain();
        notice->ok(nullptr);
    }
}

TEST_F(OutputDeviceNoticeTest, MoreInfoOpensTheArticleForAVirtualOutputAndTheWhatsNewPageOtherwise) {
    const hal::ObjectID loopback = devices.add("Loopback Out", hal::kAudioDeviceTransportTypeVirtual);
    const hal::ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    const std::string language = fnd::Locale::current().languageCode();
    // The comparison stops after "app_version=", so the test does not depend on the program's
    // version. An empty language code is expected to appear as "xx" in the address.
    const std::string whatsNew = "https://www.example.org/orvo/app/whats_new.php?lang=" +
                                 (language.empty() ? std::string("xx") : language) + "&app_version=";
    struct Case {
        const char* what;
        hal::ObjectID active;
        std::optional<int64_t> playerState;
        bool virtualMessage;
        bool article;
    };
    // Two conditions decide together. The virtual message and the article need a virtual output
    // and a player that is absent or in state 0; with state 3, or with a real output, the plain
    // line and the what's-new page are used.
    const std::vector<Case> cases = {
        {"virtual output, no system-wide player", loopback, std::nullopt, true, true},
        {"virtual output, player with state 0", loopback, 0, true, true},
        {"virtual output, player with state 3", loopback, 3, false, false},
        {"real output, player with state 3", dac, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->setActiveDeviceId(c.active);
        useSystemPlayer(c.playerState);
        opened.clear();
        int closed = 0;
        auto notice = std::make_shared<OVNotifictaionWindowController>(manager);
        notice->setNoticeDidClose([&] { ++closed; });
        notice->showNotice(fnd::Value(int64_t{c.active}));
        const std::string line = notice->messegeDescription()->stringValue();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the line begins with this text.
        EXPECT_EQ(line.rfind(c.virtualMessage ? "'Loopback Out' virutal sound output is selected." : "Unsupported device selected (", 0),
                  0u)
            << line;
        drain();
        notice->moreInfo()->performClick(nullptr);
        // Stops the test here if nothing was opened, because the checks below read the first
        // entry.
        ASSERT_EQ(opened.size(), 1u);
        if (c.article) {
            EXPECT_EQ(opened[0], std::string(kBlog) + "/post/100000000000000004/no-audio-during-calls");
        } else {
            EXPECT_EQ(opened[0].rfind(whatsNew, 0), 0u) << opened[0];
        }
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(notice->window()->isVisible());
    }
}

TEST_F(OutputDeviceNoticeTest, TextsAtLoadAndAMissingAddressClosesWithoutOpening) {
    const hal::ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    manager->setActiveDeviceId(dac);
    // The empty table leaves the notice with no address to build on. More Info must then open
    // nothing and still close the notice and tell its owner.
    OVSiteLinks::setTable(fnd::Value::dictionary());
    auto notice = std::make_shared<OVNotifictaionWindowController>(manager);
    int closed = 0;
    notice->setNoticeDidClose([&] { ++closed; });
    notice->showNotice(fnd::Value(int64_t{dac}));
    struct Label {
        ui::TextField* field;
        const char* text;
        double alpha;
    };
    // These texts are read before the drain, so they have to be in place as soon as showNotice
    // returns, ahead of the window's appearance.
    for (const Label& label : {Label{notice->messege(), "Output Device Switch Messege", 1.0},
                               Label{notice->messegeDescription(), "Unsupported device selected (USB DAC)", 0.7},
                               Label{notice->infoMessege(), "*Turn off this notification in Orvo Settings", OVNoticeWindowController::kInfoTextAlpha}}) {
        const ui::AttributedString text = label.field->attributedStringValue();
        EXPECT_EQ(text.string(), label.text);
        EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, OVNoticeWindowController::noticeWhite(label.alpha));
        EXPECT_EQ(text.attributesAtIndex(0).font->pointSize(), 12);
    }
    EXPECT_EQ(notice->okButton()->attributedTitle().string(), "TutorialOk");
    EXPECT_EQ(notice->moreInfo()->attributedTitle().string(), "More Info");
    EXPECT_TRUE(stored("DriverSwitchMoreInfoShown").boolValue(false));
    drain();
    notice->showMoreInfo(nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(closed, 1);
}

TEST_F(OutputDeviceNoticeTest, TheRouterGetsANoticeItCanHideAndShowAgainAndThatTellsItWhenDismissed) {
    const hal::ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    const hal::ObjectID other = devices.add("HDMI Out", hal::kAudioDeviceTransportTypeHDMI);
    OVNoticesStartup::install();
    int dismissed = 0;
    const auto notice = OVRouterEnvironment::current().makeDeviceNotice([&] { ++dismissed; });
    ASSERT_NE(notice, nullptr);
    // The router knows its notice through a general interface. The cast reaches the concrete
    // wrapper, and through it the window and buttons that the router itself does not see.
    auto* routed = dynamic_cast<OVRouterDeviceNotice*>(notice.get());
    ASSERT_NE(routed, nullptr);
    notice->showNotice(dac);
    drain();
    const auto window = routed->notice()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(notice->deviceID(), dac);

    // The router's own hide for a switch to another device, then the same notice again.
    notice->setDeviceID(0);
    notice->hideNotice();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->alphaValue(), 0.0);
    notice->showNotice(other);
    drain();
    EXPECT_TRUE(window->isVisible());
    // The earlier hide left the opacity at 0, so showing the same notice again has to restore it.
    // Otherwise the window would count as visible and yet not be seen.
    EXPECT_EQ(window->alphaValue(), 1.0);
    EXPECT_EQ(notice->deviceID(), other);
    EXPECT_EQ(routed->notice()->messegeDescription()->stringValue(), "Unsupported device selected (HDMI Out)");
    EXPECT_EQ(dismissed, 0);

    // Pressing OK is the user's own dismissal, and this is what the router is told about, exactly
    // once.
    routed->notice()->okButton()->performClick(nullptr);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(NoticesTest, TheRouterGetsThePermissionWindowForEitherFlag) {
    OVNoticesStartup::install();
    // Both values of the flag must produce the same kind of window and be passed on to it
    // unchanged. Closing the window tells the router once in either case.
    for (const bool deniedFromAlert : {false, true}) {
        int closed = 0;
        const auto made = OVRouterEnvironment::current().makePermissionNotice(deniedFromAlert, [&] { ++closed; });
        auto* alert = dynamic_cast<OVDevicePermissionDeniedAlert*>(made.get());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->isDeniedFromAlert(), deniedFromAlert);
        made->showUI();
        EXPECT_TRUE(alert->window()->isVisible());
        alert->closeUI(nullptr);
        EXPECT_EQ(closed, 1);
    }
}

// ---- The unsupported-effect notice.

TEST_F(NoticesTest, TheBoxDecidesTheSurroundTypeFlagOnlyWhenShown) {
    // Three states are needed because an absent flag and a stored NO lead to different results
    // when the box is hidden.
    enum class Before { Absent, Yes, No };
    struct Case {
        const char* what;
        bool box;
        bool ticked;
        Before before;
        bool flagAfter;
    };
    const std::vector<Case> cases = {
        {"box ticked", true, true, Before::Absent, false},
        {"box ticked over a stored YES", true, true, Before::Yes, false},
        {"box left clear", true, false, Before::Absent, true},
        {"box left clear over a stored NO", true, false, Before::No, true},
        {"no box, nothing stored: switched on", false, false, Before::Absent, true},
        {"no box over a stored NO: stays off", false, false, Before::No, false},
        {"no box over a stored YES", false, false, Before::Yes, true},
    };
    // The whole table runs twice, because a notice hidden by its owner has to settle the flag in
    // the same way as one closed with its button.
    for (const bool byOwner : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byOwner ? ", closed by its owner" : ", closed by OK"));
            auto defaults = fnd::UserDefaults::standardUserDefaults();
            defaults->removeObject(OVUnsupportedFXNotificationController::kShouldShowSurroundTypeFXNotificationKey);
            if (c.before != Before::Absent) {
                defaults->setBool(OVUnsupportedFXNotificationController::kShouldShowSurroundTypeFXNotificationKey,
                                  c.before == Before::Yes);
            }
            auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
            notice->setInfoMessage(std::string("Surround Type FX Selected"));
            notice->setShowSuppressionButton(c.box);
            showAndSettle(*notice);
            EXPECT_EQ(notice->suppressButton()->isHidden(), !c.box);
            // The tick is set only after the notice is showing, as a user would do it, so the
            // stored flag has to come from the box's state at closing time.
            if (c.ticked) {
                notice->suppressButton()->setState(1);
            }
            if (byOwner) {
                notice->hideNotice();
            } else {
                notice->closeButton()->performClick(nullptr);
            }
            EXPECT_EQ(stored(OVUnsupportedFXNotificationController::kShouldShowSurroundTypeFXNotificationKey),
                      fnd::Value(c.flagAfter));
            EXPECT_FALSE(notice->window()->isVisible());
        }
    }
}

TEST_F(NoticesTest, TheOkButtonFollowsTheBoxWhenShownAndTheMessageOtherwise) {
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "with the box" : "without the box");
        auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
        notice->setInfoMessage(std::string("Unsupported Effects Alert Message"));
        notice->setShowSuppressionButton(box);
        showAndSettle(*notice);
        // Two constraints compete for the button's top edge, one against the message and one
        // against the box. They swap priorities 250 and 750, and the layout follows the higher
        // one, so the button moves up when the box is hidden.
        EXPECT_EQ(notice->closeButtonMessageTop()->priority(), box ? 250 : 750);
        EXPECT_EQ(notice->closeButtonCheckboxTop()->priority(), box ? 750 : 250);
        const ui::Rect ok = notice->closeButton()->frame();
        const ui::Rect anchor = box ? notice->suppressButton()->frame() : notice->notificationMessage()->frame();
        // With the vertical axis pointing up, a view stands beneath another when its top edge is
        // lower than the other's bottom edge.
        EXPECT_LT(ok.maxY(), anchor.minY());
        if (box) {
            EXPECT_LT(notice->suppressButton()->frame().maxY(), notice->notificationMessage()->frame().minY());
        }
        EXPECT_EQ(notice->notificationMessage()->stringValue(), "Unsupported Effects Alert Message");
        notice->hideNotice();
    }
    // No message is set here, and the label has to end up empty instead of showing a key or a
    // leftover text.
    auto empty = std::make_shared<OVUnsupportedFXNotificationController>();
    showAndSettle(*empty);
    EXPECT_EQ(empty->notificationMessage()->stringValue(), "");
    empty->hideNotice();
}

TEST_F(NoticesTest, EffectControlGetsTheNoticeThroughTheStartupCall) {
    OVNoticesStartup::install();
    int hidden = 0;
    // Effect control passes the message, the box flag and a callback without naming the concrete
    // class. The cast below checks that the first two arrived in the controller.
    auto notice = OVEffectsEnvironment::newUnsupportedFXNotice("Surround Type FX Selected", true, [&] { ++hidden; });
    auto* controller = dynamic_cast<OVUnsupportedFXNotificationController*>(notice.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->infoMessage(), std::optional<std::string>("Surround Type FX Selected"));
    EXPECT_TRUE(controller->showSuppressionButton());
    notice->showNotice();
    drain();
    EXPECT_TRUE(controller->window()->isVisible());
    notice->hideNotice();
    // A second hide must not run the callback again, so an owner that cleans up in it does so
    // once.
    notice->hideNotice();
    EXPECT_EQ(hidden, 1);
}

// ---- The tap-playthrough silence notice.

TEST_F(NoticesTest, TapSilenceShowsOneNoticePerWindowFromVersionFifteenWhileTheTapIsInUse) {
    struct Case {
        const char* what;
        int64_t major;
        bool tap;
        bool shown;
    };
    // Two conditions have to hold together: a major version of at least 15 and the stored tap
    // setting. Versions 15 and 26 show that later releases count as well, and each of the last two
    // cases breaks one condition.
    const std::vector<Case> cases = {
        {"15.0 with the tap", 15, true, true},
        {"later version with the tap", 26, true, true},
        {"14 with the tap", 14, true, false},
        {"15.0 without the tap", 15, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The version and the setting are in place before the service is created and started, so
        // it makes no difference to the test at which point the service reads them.
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{c.major, 0, 0});
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", c.tap);
        auto service = std::make_shared<OVTapPlaythroughPermissionService>();
        int completions = 0;
        service->applicationDidFinishLaunching({}, [&] { ++completions; });
        // The service has to report its start as complete in every case, including those where it
        // will show nothing.
        EXPECT_EQ(completions, 1);
        auto& center = fnd::NotificationCenter::defaultCenter();
        center.post(OVTapPlaythroughPermissionService::kTapPlaythroughSilenceNotification);
        drain();
        // A loaded window serves as the sign that a notice was made, since the service has no
        // window to inspect in the cases that show none.
        EXPECT_EQ(service->isWindowLoaded(), c.shown);
        if (!c.shown) {
            continue;
        }
        // This reference keeps the first window alive to the end of the case. The later comparison
        // is then reliable, because a new window cannot be given the address of one that still
        // exists.
        const std::shared_ptr<ui::Window> first = service->window();
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(service->notificationTitle()->stringValue(), "Audio Playback issue Title");
        EXPECT_EQ(service->NotificationMessage()->stringValue(), "Audio Playback issue Message");
        // A second report while the notice is up must reuse the window. After OK the service lets
        // go of it, so the third report has to build a new one.
        center.post(OVTapPlaythroughPermissionService::kTapPlaythroughSilenceNotification);
        drain();
        EXPECT_EQ(service->window(), first);
        service->okButon()->performClick(nullptr);
        EXPECT_FALSE(first->isVisible());
        EXPECT_FALSE(service->isWindowLoaded());
        center.post(OVTapPlaythroughPermissionService::kTapPlaythroughSilenceNotification);
        drain();
        ASSERT_TRUE(service->isWindowLoaded());
        EXPECT_NE(service->window(), first);
        EXPECT_TRUE(service->window()->isVisible());
        service->okButon()->performClick(nullptr);
    }
}

// ---- How the notices look, against reference renderings.

TEST_F(NoticesTest, NoticesLookAsTheirReferences) {
#ifndef ORVO_NOTICES_SNAPSHOTS
    GTEST_SKIP() << "the notices' reference folder is not configured in this build";
#else
    // The folder comes from the build, and without it this part is not compiled. Each notice is
    // settled before it is compared, so the picture does not depend on a moment in the middle of
    // the slide.
    const std::string folder = ORVO_NOTICES_SNAPSHOTS;
    const ui::test::SnapshotTolerance tolerance{8, 300};
    auto interrupt = std::make_shared<OVEffectInterruptNotificationController>();
    showAndSettle(*interrupt);
    EXPECT_TRUE(ui::test::matchesSnapshot(*interrupt->window(), folder + "/notice-effect-interrupt.png", tolerance));

    auto surround = std::make_shared<OVUnsupportedFXNotificationController>();
    // The message and the box are set before showing, so that the picture includes the layout in
    // which the button follows the box.
    surround->setInfoMessage(std::string("Surround Type FX Selected"));
    surround->setShowSuppressionButton(true);
    showAndSettle(*surround);
    EXPECT_TRUE(ui::test::matchesSnapshot(*surround->window(), folder + "/notice-surround-type-effect.png", tolerance));
#endif
}

} // namespace
