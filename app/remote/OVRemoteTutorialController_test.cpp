/*
 * Runs the phone tutorial page on a headless window server, with opened addresses caught in a list
 * and the end of the tutorial counted by a delegate. The fixture builds the application,
 * controller and window anew for each test and takes them down in a set order. Clicks go from a
 * button through the controller to the opener or the delegate, where the tests read what arrived.
 * The styling tests compare attributes at chosen positions, both in the page's fields and in
 * direct calls to styledText. The accessibility test listens on the default notification centre.
 */
#include "app/remote/OVRemoteTutorialController.h"

#include "app/controls/OVCustomUnderlineButton.h"
#include "app/mainwindow/OVRemoteTutorialDelegate.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the calls instead of setting a flag, so an end reported twice for one click fails the
// test.
struct EndRecorder : OVRemoteTutorialDelegate {
    void remoteTutorialDidEnd() override { ++ended; }
    int ended = 0;
};

class RemoteTutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        app_->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The controller keeps only a weak pointer to its delegate, so the fixture has to own the
        // recorder or no end would be heard.
        recorder = std::make_shared<EndRecorder>();
        tutorial = OVRemoteTutorialController::instantiate(recorder);
        ASSERT_NE(tutorial, nullptr);
        window = std::make_shared<ui::Window>(
            ui::Rect{0, 0, OVRemoteTutorialController::kWidth, OVRemoteTutorialController::kHeight},
            ui::Window::kBorderless);
        window->setContentViewController(tutorial);
        window->orderFront();
    }
    void TearDown() override {
        window->orderOut();
        window->setContentViewController(nullptr);
        tutorial.reset();
        window.reset();
        // Work still queued on the main run loop gets its turns here, while the shared application
        // is still set.
        for (int pass = 0; pass < 3; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
        ui::Application::setShared(nullptr);
    }

    // The attributes where `part` starts in the field's text.
    static ui::TextAttributes at(const ui::TextField& field, const std::string& part) {
        const ui::AttributedString text = field.attributedStringValue();
        // find() gives a byte offset but attributes are indexed by UTF-16 unit: in "•   Control"
        // the "C" is at byte 6 and unit 4, because the bullet takes three bytes and one unit.
        const size_t byte = text.string().find(part);
        EXPECT_NE(byte, std::string::npos) << part;
        return text.attributesAtIndex(ui::AttributedString::utf16Index(text.string(), byte));
    }

    // Declared first, so the home and the clock are in place before the members below and outlive
    // them.
    fnd::test::TemporaryHome home_;
    fnd::ScopedManualClock clock_;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<EndRecorder> recorder;
    std::shared_ptr<OVRemoteTutorialController> tutorial;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> opened;
};

TEST_F(RemoteTutorialTest, SeeHowOpensHelpAndStaysWhileDownloadAndSkipEndIt) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this pointer type only if their return type matches
        // exactly, which is why the "see how" case spells out ui::Button* for its derived button.
        ui::Button* (*button)(OVRemoteTutorialController&);
        std::vector<std::string> opened;
        int ended;
    };
    const Case cases[] = {
        {"see how",
         [](OVRemoteTutorialController& t) -> ui::Button* { return t.moreInfoButton.get(); },
         {OVConfig::remoteHelpLink()},
         0},
        {"download",
         [](OVRemoteTutorialController& t) { return t.downloadAppStore.get(); },
         {OVConfig::remoteAppStoreLink()},
         1},
        {"skip", [](OVRemoteTutorialController& t) { return t.skipButton.get(); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one controller, so both records start afresh; the recorder never removes
        // the page, which leaves it there for the next click.
        opened.clear();
        recorder->ended = 0;
        c.button(*tutorial)->performClick(nullptr);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(recorder->ended, c.ended);
        EXPECT_NE(tutorial->view()->window(), nullptr) << "the tutorial leaves only when its owner removes it";
    }
    for (const std::string& address : {OVConfig::remoteHelpLink(), OVConfig::remoteAppStoreLink()}) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    }
}

TEST_F(RemoteTutorialTest, AnOwnerThatLetsGoInsideTheActionDoesNotPullTheButtonAway) {
    struct Dropping : OVRemoteTutorialDelegate {
        // These point at the fixture's own pointers, so the callback gives up the test's
        // references while the click is still being handled.
        std::shared_ptr<OVRemoteTutorialController>* held = nullptr;
        std::shared_ptr<ui::Window>* window = nullptr;
        void remoteTutorialDidEnd() override {
            (*window)->setContentViewController(nullptr);
            held->reset();
        }
    };
    auto dropping = std::make_shared<Dropping>();
    dropping->held = &tutorial;
    dropping->window = &window;
    tutorial->delegate = dropping;
    // A weak pointer shows when the controller dies without keeping it alive.
    std::weak_ptr<OVRemoteTutorialController> watched = tutorial;
    tutorial->skipButton->performClick(nullptr);
    EXPECT_EQ(tutorial, nullptr);
    // Release may be put off until the run loop turns, so expiry is checked only after one pass.
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(watched.expired()) << "let go once the action has returned";
}

TEST_F(RemoteTutorialTest, TheTextsCarryTheirStyledParts) {
    const ui::TextAttributes title = at(*tutorial->topTitle, "Orvo 3D Remote");
    ASSERT_TRUE(title.font);
    EXPECT_EQ(title.font->pointSize(), 24);
    // Fatal, because the next line dereferences the paragraph style.
    ASSERT_TRUE(title.paragraphStyle);
    EXPECT_EQ(title.paragraphStyle->maximumLineHeight(), 29);
    EXPECT_EQ(at(*tutorial->topTitle, "for your phone").font->pointSize(), 16);

    const ui::TextAttributes bullet = at(*tutorial->controlTextField, "•");
    EXPECT_EQ(bullet.font->pointSize(), 24);
    EXPECT_EQ(bullet.foregroundColor, ui::Color::rgb(0.3176, 0.7020, 0.9765, 1));
    // The match begins with the spaces after the bullet, so this also shows that the bullet's
    // larger size has ended there.
    EXPECT_EQ(at(*tutorial->accessTextField, "   Access playback controls").font->pointSize(), 18);
    EXPECT_EQ(at(*tutorial->accessTextField, "VLC and Spotify").font->pointSize(), 14);

    // "free" is red only inside the call to action.
    const ui::TextAttributes free = at(*tutorial->testTextField, "free");
    EXPECT_EQ(free.font->pointSize(), 18);
    EXPECT_EQ(free.foregroundColor, ui::Color::rgb(0.9294, 0.2863, 0.3333, 1));
    EXPECT_EQ(at(*tutorial->testTextField, "Get the").paragraphStyle->maximumLineHeight(), 23);
    EXPECT_EQ(at(*tutorial->testTextField, "Start").paragraphStyle->maximumLineHeight(), 19);

    EXPECT_EQ(tutorial->skipButton->title(), "Skip for now");
    EXPECT_EQ(tutorial->moreInfoButton->title(), "See how");
    EXPECT_EQ(tutorial->moreInfoButton->lineColor(), ui::Color::deviceWhite(1.0, 0.72));
}

TEST_F(RemoteTutorialTest, APartATranslationLacksIsShownUnstyled) {
    // The two sizes differ, so the font size alone tells which units were styled.
    ui::TextAttributes base;
    base.font = ui::Font::systemFont(14);
    ui::TextAttributes loud;
    loud.font = ui::Font::systemFont(30);
    struct Case {
        const char* what;
        std::string text;
        std::vector<OVRemoteTutorialController::StyledPart> parts;
        std::vector<double> sizes; // per UTF-16 unit
    };
    // In "free, get free" the enclosing "get free" starts at unit 6 and its "free" four units
    // later, so units 10 to 13 are styled and the first "free" is not. In "get it free" the
    // enclosing part is missing, and the text stays plain instead of being searched as a whole.
    const Case cases[] = {
        {"found", "ab free", {{"free", loud}}, {14, 14, 14, 30, 30, 30, 30}},
        {"missing", "ab gratis", {{"free", loud}}, std::vector<double>(9, 14)},
        {"only within its part",
         "free, get free",
         {{"free", loud, "get free"}},
         {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 30, 30, 30, 30}},
        {"part outside the text's enclosing part",
         "get it free",
         {{"free", loud, "get free"}},
         std::vector<double>(11, 14)},
        {"after a multi-byte character", "• free", {{"free", loud}}, {14, 14, 30, 30, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::AttributedString styled = OVRemoteTutorialController::styledText(c.text, base, c.parts);
        // Fatal, since the loop below indexes the text by the expected sizes.
        ASSERT_EQ(styled.length(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(styled.attributesAtIndex(i).font->pointSize(), c.sizes[i]) << i;
        }
    }
}

TEST_F(RemoteTutorialTest, OnlyAVisibleDownloadButtonIsAnnounced) {
    std::vector<size_t> announced;
    // Added after the page is up, so only what is posted from here on is counted.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVRemoteTutorialController::kAccessibilityLayoutChangedNotification, tutorial->view().get(), nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            const fnd::Array* elements =
                notification.userInfo[OVRemoteTutorialController::kAccessibilityElementsKey].asArray();
            // 99 marks a notification without a list, which would otherwise look like the expected
            // empty one.
            announced.push_back(elements ? elements->size() : 99);
        });
    EXPECT_EQ(tutorial->accessibilityChildren(), (std::vector<ui::View*>{tutorial->downloadAppStore.get()}));
    tutorial->downloadAppStore->setHidden(true);
    tutorial->ov_updateAccessibilityChildren();
    EXPECT_TRUE(tutorial->accessibilityChildren().empty());
    // Exactly one entry: hiding the button and updating the children together post a single
    // notification, with no elements.
    EXPECT_EQ(announced, (std::vector<size_t>{0}));
}

} // namespace
