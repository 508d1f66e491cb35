/*
 * Exercises the microphone indicator notice, the unsupported microphone mode notice and the
 * voice-isolation monitor that raises a notice by itself. The fixture collects the addresses the
 * program would open in a list, and notices move on when a test advances the fixture's clock. A
 * test therefore shows a notice, drains the main run loop so that the queued display happens,
 * advances the clock past the slide-in, and then reads labels, links and windows. The monitor test
 * takes a longer path, from a simulated device and the start-up call to a window it has to find
 * among the open ones.
 */
#include "app/alerts/OVMicrophoneIndicatorNotificationController.h"
#include "app/alerts/OVNoticesStartup.h"
#include "app/alerts/OVUnsupportedMicmodeNotificationController.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devices/OVVoiceIsolaitonMonitorService.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/system/testsupport/ScopedMicrophoneMode.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using L = OVNoticeWindowController;

class MicrophoneNoticesTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The presenter and the main window source are static, so they would outlive this test and
        // reach the next one. They are cleared before the base class takes the application down.
        OVVoiceIsolaitonMonitorService::setNoticePresenter(nullptr);
        OVNoticeWindowController::setMainWindowSource(nullptr);
        UiTest::TearDown();
    }
    // Runs the main loop five times rather than once, so that a block queued by an earlier block
    // also gets its turn before the test looks at the result.
    static void drain() {
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Both steps are needed in this order: the drain lets the queued display start, and the 0.3
    // seconds then carry the slide-in to its end. Advancing the clock first would leave the
    // animation still to run.
    void showAndSettle(OVNoticeWindowController& notice) {
        notice.showNotice();
        drain();
        clock_->advance(0.3);
    }

    // The program's own bundle, so that the notices read the English table.
    fnd::test::TemporaryHome home{"orvo-microphone-notices"};
    std::vector<std::string> opened;
};

// Searches depth first and in subview order, starting with the view itself, so the first stroke
// button found wins. The result is a borrowed pointer into the view tree, or null when the tree
// holds no such button; callers check it before use.
OVSmallStrokeButton* findButton(ui::View& view) {
    if (auto* button = dynamic_cast<OVSmallStrokeButton*>(&view)) {
        return button;
    }
    for (const auto& child : view.subviews()) {
        if (OVSmallStrokeButton* found = findButton(*child)) {
            return found;
        }
    }
    return nullptr;
}

struct Label {
    ui::TextField* field;
    const char* key;
    double alpha;
    double size;
};

// Reads the attributes at index 0, so the style is checked where each text begins. The line height
// limit is 14 for the 14 point titles and the 13 point messages alike. The trace carries the key,
// which tells the labels apart when one of them fails.
void expectLabels(const std::vector<Label>& labels) {
    for (const Label& label : labels) {
        SCOPED_TRACE(label.key);
        const ui::AttributedString text = label.field->attributedStringValue();
        EXPECT_EQ(text.string(), L::localized(label.key));
        const ui::TextAttributes attributes = text.attributesAtIndex(0);
        EXPECT_EQ(attributes.foregroundColor, OVNoticeWindowController::noticeWhite(label.alpha));
        EXPECT_EQ(attributes.font->pointSize(), label.size);
        EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight(), 14);
    }
}

TEST_F(MicrophoneNoticesTest, TheIndicatorNoticeShowsItsTitleAndMessage) {
    auto notice = std::make_shared<OVMicrophoneIndicatorNotificationController>();
    showAndSettle(*notice);
    EXPECT_TRUE(notice->window()->isVisible());
    expectLabels({{notice->notificationTitle(), OVMicrophoneIndicatorNotificationController::kTitleKey, 1.0, 14},
                  {notice->NotificationMessage(), OVMicrophoneIndicatorNotificationController::kMessageKey,
                   OVNoticeWindowController::kInfoTextAlpha, 13}});
    EXPECT_EQ(notice->okButon()->attributedTitle().string(), "OK");
    // Nothing in the test writes this flag, so finding it true shows that presenting the notice
    // stored it. The fallback of false makes an absent value fail.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("DriverSwitchMoreInfoShown").boolValue(false));
}

TEST_F(MicrophoneNoticesTest, TheMicModeNoticeBrightensItsFourthLineAndLinksItsFirstDisable) {
    auto notice = std::make_shared<OVUnsupportedMicmodeNotificationController>();
    showAndSettle(*notice);
    using N = OVUnsupportedMicmodeNotificationController;
    expectLabels(
        {{notice->notificationTitle(), N::kTitleKey, 1.0, 14},
         {notice->NotificationMessage(), N::kFirstMessageKey, OVNoticeWindowController::kInfoTextAlpha, 13},
         {notice->secondNotificationMessage(), N::kSecondMessageKey, OVNoticeWindowController::kInfoTextAlpha, 13},
         {notice->fourthNotificationMessage(), N::kFourthMessageKey, 0.65, 13}});

    ui::TextView& third = *notice->ThirdNotificationMessageView();
    const std::string message = L::localized(N::kThirdMessageKey);
    const std::string word = L::localized(N::kLinkWordKey);
    EXPECT_EQ(third.string(), message);
    EXPECT_EQ(third.backgroundColor(), OVNoticeWindowController::cardColor());
    EXPECT_EQ(third.linkTextAttributes().foregroundColor, OVNoticeWindowController::noticeWhite(0.65));
    EXPECT_EQ(third.linkTextAttributes().underlineColor, OVNoticeWindowController::noticeWhite(0.65));
    EXPECT_EQ(third.linkTextAttributes().underlineStyle, 1);
    const size_t at = message.find(word);
    ASSERT_NE(at, std::string::npos) << "the table's third line holds its linked word";
    // The search above counts bytes while the attributed text counts UTF-16 units. Without the
    // conversion, an accented letter ahead of the word would push the index too far to the right.
    const size_t start = ui::AttributedString::utf16Index(message, at);
    ui::AttributedString::Range run;
    // The call also fills in the stretch over which these attributes hold. Comparing that stretch
    // with the word's own range shows that the link neither stops short nor spills into the
    // neighbouring text.
    const ui::TextAttributes linked = third.attributedString().attributesAtIndex(start, &run);
    EXPECT_EQ(run, (ui::AttributedString::Range{start, ui::AttributedString::utf16Length(word)}));
    EXPECT_EQ(linked.link, OVConfig::micModeDisableHelperLink());
    EXPECT_EQ(linked.font, OVFont::defaultItalicFontWithSize(13));
    EXPECT_EQ(linked.foregroundColor, OVNoticeWindowController::noticeWhite(OVNoticeWindowController::kInfoTextAlpha));

    // A click on the word opens the picture of where the mode is switched off.
    const ui::Rect before = third.caretRectForIndex(start);
    // The carets before and after the word's first letter enclose that letter, so the point
    // halfway between them falls on the link. Carets at 40 and 48, say, give a click at 44.
    const ui::Rect after = third.caretRectForIndex(start + 1);
    headless().click(*notice->window(),
                     third.convertPointToView({(before.minX() + after.minX()) / 2, before.midY()}, nullptr));
    EXPECT_EQ(opened, std::vector<std::string>{OVConfig::micModeDisableHelperLink()});
}

// The expected positions are in UTF-16 units, not bytes. In the second case the word starts at
// byte 8, because two accented letters take two bytes each, but at unit 6. In the third the word
// is 11 bytes long and 10 units.
TEST_F(MicrophoneNoticesTest, TheThirdLineLinksOnlyTheFirstOccurrenceOfTheWord) {
    const std::string link = "https://cdn.example.org/Orvo3D/images/VoiceIsolation.png";
    const struct {
        const char* what;
        std::string message;
        std::string word;
        size_t location; // UTF-16 units
        size_t length;
    } cases[] = {
        {"twice", "disable it, then disable it again", "disable", 0, 7},
        {"after accented letters", "D\xC3\xA9j\xC3\xA0: disable it", "disable", 6, 7},
        {"localized word", "Pour d\xC3\xA9sactiver le mode", "d\xC3\xA9sactiver", 5, 10},
        {"absent", "Turn it off in the settings", "disable", 0, 0},
        {"no word at all", "Turn it off", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::AttributedString text =
            OVUnsupportedMicmodeNotificationController::thirdMessageText(c.message, c.word, link);
        ui::AttributedString::Range run;
        const ui::TextAttributes attributes = text.attributesAtIndex(c.location, &run);
        // A length of 0 marks the cases without a link, where one plain run has to cover the whole
        // text. An empty word belongs here too: it must not count as found at position 0.
        if (c.length == 0) {
            EXPECT_FALSE(attributes.link);
            EXPECT_EQ(run.length, text.length());
        } else {
            EXPECT_EQ(attributes.link, link);
            EXPECT_EQ(run, (ui::AttributedString::Range{c.location, c.length}));
            EXPECT_FALSE(text.attributesAtIndex(c.location + c.length).link);
        }
        EXPECT_EQ(text.attributesAtIndex(0).backgroundColor, ui::Color::clear());
    }
}

// The monitor of the voice-isolation mode, on simulated devices, with the notice the start-up call installs.
TEST_F(MicrophoneNoticesTest, TheVoiceIsolationNoticeComesAgainOnceItWasClosed) {
    devicestest::SimulatedDevices devices;
    auto d = devicestest::SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
    d.uid = OrvoDeviceManager::kVirtualDeviceUID;
    d.inputStreams = {2};
    const hal::ObjectID orvo = devices.sim->addDevice(d);
    devices.setDefaultOutput(orvo);
    auto manager = OrvoDeviceManager::create();
    manager->setDriverBundlePath(home.path() + "/OrvoAudio.driver");
    // Has to come before the monitor reports anything, because this call supplies the notice that
    // the monitor then shows.
    OVNoticesStartup::install();
    sys::test::ScopedMicrophoneMode isolation(sys::MicrophoneMode::kVoiceIsolation);
    {
        // The inner block ends the monitor's life before the manager it was built with is reset
        // below.
        OVVoiceIsolaitonMonitorService monitor(manager);
        monitor.applicationDidFinishLaunching({}, [] {});
        drain();
        // The test holds no pointer to the monitor's notice, so it recognises notices by their
        // window level. The list is built anew at each call because the pointers are borrowed and
        // go stale once a notice closes.
        const auto noticeWindows = [&] {
            std::vector<ui::Window*> shown;
            for (ui::Window* window : app().orderedWindows()) {
                if (window->level() == ui::Window::kScreenSaverLevel) {
                    shown.push_back(window);
                }
            }
            return shown;
        };
        ASSERT_TRUE(monitor.hasShownNotice());
        ASSERT_EQ(noticeWindows().size(), 1u);
        // While it is up, another report shows nothing more.
        monitor.didStartPlaythrough();
        drain();
        EXPECT_EQ(noticeWindows().size(), 1u);

        OVSmallStrokeButton* ok = findButton(*noticeWindows()[0]->contentView());
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->attributedTitle().string(), "OK");
        // The checks after the click follow without a drain or a clock step, so closing has to
        // clear the monitor's flag and take the window off the screen within the click itself. The
        // cleared flag is what lets the next report show a notice again.
        ok->performClick(nullptr);
        EXPECT_FALSE(monitor.hasShownNotice());
        EXPECT_TRUE(noticeWindows().empty());

        monitor.didStartPlaythrough();
        drain();
        EXPECT_TRUE(monitor.hasShownNotice());
        EXPECT_EQ(noticeWindows().size(), 1u);
    }
    manager.reset();
}

// The reference folder reaches the code through a build macro. Without it the body shrinks to a
// skip, so the test is reported as skipped rather than passed.
TEST_F(MicrophoneNoticesTest, TheMicrophoneNoticesLookAsTheirReferences) {
#ifndef ORVO_NOTICES_SNAPSHOTS
    GTEST_SKIP() << "the notices' reference folder is not configured in this build";
#else
    const std::string folder = ORVO_NOTICES_SNAPSHOTS;
    const ui::test::SnapshotTolerance tolerance{8, 300};
    auto indicator = std::make_shared<OVMicrophoneIndicatorNotificationController>();
    showAndSettle(*indicator);
    EXPECT_TRUE(
        ui::test::matchesSnapshot(*indicator->window(), folder + "/notice-microphone-indicator.png", tolerance));
    auto micMode = std::make_shared<OVUnsupportedMicmodeNotificationController>();
    showAndSettle(*micMode);
    EXPECT_TRUE(ui::test::matchesSnapshot(*micMode->window(), folder + "/notice-unsupported-micmode.png", tolerance));
#endif
}

} // namespace
