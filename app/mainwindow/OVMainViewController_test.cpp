/*
 * Drives the main content controller inside a real window and checks what it shows, stores and
 * asks of its router. A recording router takes the place of the shared one: the content calls it,
 * and its look methods call back into the content to add or remove the overlays, so both
 * directions are exercised. Tests set defaults and router answers first, then call show(), because
 * the content reads them while it appears. Time passes only through the manual clock, which makes
 * the blink timers and the delayed first-run step exact.
 */
#include "app/mainwindow/OVMainViewController.h"

#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFillButton.h"
#include "app/controls/OVOverlay.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowEdition.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands for the router: records what the content asks and, like the router, drives the content's looks.
class RecordingRouting : public OVMainContentRouting {
public:
    // The four queries answer from public fields, so a test sets the state by plain assignment,
    // before show() when it matters for the first appearance.
    OVActiveScreen activeScreen() const override { return screen; }
    OVDeviceAccessState deviceAccessState() const override { return access; }
    bool playerPlaysWithoutEffects() const override { return playerWithoutEffects; }
    bool hasVolumeBoostPanel() const override { return hasPanel; }
    void enableSystemwidePlayback() override { calls.emplace_back("enable system-wide"); }
    // Blinks are counted apart from calls: they come from timers and would otherwise disturb the
    // exact comparisons of the call list.
    void blinkEnableSystemWideButton() override { ++blinks; }
    void endSystemwideTutorial() override { calls.emplace_back("end system-wide tutorial"); }
    void togglePlayerPlayback() override { ++toggles; }
    void endEqualizerEditMode() override { ++equalizerEscapes; }
    void closeLibraryBrowser() override { calls.emplace_back("close browser"); }
    void removeLibraryBrowser() override { calls.emplace_back("remove browser"); }
    bool requestAudioComponentInstall() override {
        calls.emplace_back("request component");
        // The request is recorded whether it is accepted or declined; the answer only tells the
        // content whether to wait for the installation.
        return installAccepted;
    }
    // The closure is kept rather than run, so the test itself decides when the notice closes.
    void showUnsupportedDriverNotice(std::function<void()> closed) override { noticeClosed = std::move(closed); }
    bool switchEffectsOn() override {
        calls.emplace_back("switch on");
        // Success alone changes no look here. The content has to ask for the on look itself, which
        // is why a successful click records "switch on" and then "on look".
        return switchSucceeds;
    }
    void applyEffectsOnLook() override {
        calls.emplace_back("on look");
        // The call is recorded even when the content is already gone; only the callback into it is
        // skipped.
        if (auto c = content.lock()) {
            c->hideEffectsOffOverlay();
            c->showSectionOverlays(false);
        }
    }
    void applyEffectsOffLook() override {
        calls.emplace_back("off look");
        if (auto c = content.lock()) {
            c->showSectionOverlays(true);
            c->showEffectsOffOverlay();
        }
    }

    // Weak, because the content must be able to die in TearDown while this router is still
    // installed as the shared one.
    std::weak_ptr<OVMainViewController> content;
    OVActiveScreen screen = OVActiveScreen::eMainScreen;
    OVDeviceAccessState access = OVDeviceAccessState::driverUnavailable;
    bool playerWithoutEffects = false;
    bool hasPanel = true;
    bool installAccepted = true;
    bool switchSucceeds = true;
    int blinks = 0;
    int toggles = 0;
    int equalizerEscapes = 0;
    // Empty until the content asks for the notice; calling it before that would throw, so a test
    // asserts it first.
    std::function<void()> noticeClosed;
    std::vector<std::string> calls;
};

class OVMainViewControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        routing_ = std::make_shared<RecordingRouting>();
        // Installed before any content exists, since the content reaches its router through this
        // shared pointer.
        OVMainContentRouting::setShared(routing_);
    }
    void TearDown() override {
        // A test may end without having called show(), so the window can be null. Taking it off
        // screen first ends the content's timers and key monitor while the content and the router
        // still exist.
        if (window_) {
            window_->orderOut();
        }
        window_.reset();
        content_.reset();
        // Cleared only after the window and the content are released, so neither loses its router
        // while it is being torn down.
        OVMainContentRouting::setShared(nullptr);
        home_.reset();
        UiTest::TearDown();
    }

    // Builds a fresh content and window on each call and drops the fixture's hold on the previous
    // pair. The returned reference is good until the next show() or TearDown. Tests that call it
    // in a loop order the old window out first.
    OVMainViewController& show() {
        content_ = std::make_shared<OVMainViewController>();
        // Must be linked before the window appears: with effects off, appearing already asks for
        // the off look, and the router needs the content to put the covers up.
        routing_->content = content_;
        window_ = std::make_shared<ui::Window>(ui::Rect{100, 100, 1100, 686}, ui::Window::kTitled);
        window_->setContentViewController(content_);
        window_->makeKeyAndOrderFront();
        return *content_;
    }

    // Sends the key through the application rather than to a view, so that the content's key
    // monitor gets its chance before the focused view does.
    void key(uint16_t code, const std::string& characters) {
        app().sendEvent(
            ui::Event::keyEvent(ui::Event::Type::KeyDown, code, characters, characters, window_->windowNumber()));
    }

    // The point is in window coordinates with y growing upwards: {10, 40} is near the bottom left,
    // while the title bar starts at y 636.
    void click(ui::Point point) {
        app().sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, window_->windowNumber()));
        app().sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, window_->windowNumber()));
    }

    std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<RecordingRouting> routing_;
    std::shared_ptr<OVMainViewController> content_;
    std::shared_ptr<ui::Window> window_;
};

// Counts the background views directly inside a container and expects each to be the given cover,
// so a leftover from an earlier call fails even if the count looks right. With a null cover, every
// one found is a failure.
int coversIn(ui::View& container, const std::shared_ptr<OVCustomBackgroundView>& cover) {
    int count = 0;
    for (const auto& subview : container.subviews()) {
        if (std::dynamic_pointer_cast<OVCustomBackgroundView>(subview)) {
            ++count;
            EXPECT_EQ(subview, cover);
        }
    }
    return count;
}

TEST_F(OVMainViewControllerTest, SpaceTogglesThePlayerOnlyOutsideTextFieldsAndEscapeEndsTheEqualizerEdit) {
    show();
    key(OVMainViewController::kSpaceKeyCode, " ");
    EXPECT_EQ(routing_->toggles, 1);

    auto field = ui::TextField::textFieldWithString("");
    field->setFrame({320, 300, 200, 24});
    content_->view()->addSubview(field);
    // From here the same key code reaches a focused text field, which is the one thing that
    // changes between the two presses.
    ASSERT_TRUE(window_->makeFirstResponder(field.get()));
    key(OVMainViewController::kSpaceKeyCode, " ");
    EXPECT_EQ(routing_->toggles, 1);
    EXPECT_EQ(field->stringValue(), " "); // the space is typed, not swallowed

    // The field still has the focus: unlike space, escape reaches the router from within a text
    // field too.
    key(OVMainViewController::kEscapeKeyCode, "\x1b");
    EXPECT_EQ(routing_->equalizerEscapes, 1);

    // Off screen the monitor is gone; back on screen it is there again.
    window_->orderOut();
    EXPECT_FALSE(content_->hasKeyMonitor());
    window_->makeKeyAndOrderFront();
    EXPECT_TRUE(content_->hasKeyMonitor());
}

TEST_F(OVMainViewControllerTest, ABackgroundClickClosesTheBrowserAndAcknowledgesThePlayerNotice) {
    defaults()->setBool(OVMainViewController::kPlayerOnboardViewKey, false);
    defaults()->setBool(OVMainViewController::kBrowserStateKey, true);
    auto& content = show();
    EXPECT_FALSE(content.systemPlayerView->isHidden());
    EXPECT_FALSE(content.onboardingView->isHidden());

    click({10, 40}); // beside the player, on the drawn background only
    // "off look" was recorded when the content appeared with effects off; the click itself added
    // only "close browser".
    EXPECT_EQ(routing_->calls, (std::vector<std::string>{"off look", "close browser"}));
    EXPECT_FALSE(defaults()->boolForKey(OVMainViewController::kBrowserStateKey));
    EXPECT_TRUE(defaults()->boolForKey(OVMainViewController::kPlayerOnboardViewKey));
    EXPECT_TRUE(content.systemPlayerView->isHidden());
    EXPECT_TRUE(content.onboardingView->isHidden());
    // Acknowledging the notice also starts the delayed system-wide step.
    ASSERT_NE(content.systemWideTimer(), nullptr);

    // Acknowledged once: the next click only closes the browser.
    routing_->calls.clear();
    // The timer of the first click is removed by hand, so a null timer at the end proves that the
    // second click started none.
    content.invalidateSystemWideTimer();
    click({10, 40});
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"close browser"});
    EXPECT_EQ(content.systemWideTimer(), nullptr);
}

TEST_F(OVMainViewControllerTest, AllFirstRunViewsStayHiddenUnlessThePlayerNoticeIsPending) {
    auto& content = show();
    for (ui::View* view : content.experienceViews()) {
        EXPECT_TRUE(view->isHiddenOrHasHiddenAncestor());
    }
    EXPECT_TRUE(defaults()->boolForKey(OVMainViewController::kPlayerOnboardViewKey)); // stored with its default
}

TEST_F(OVMainViewControllerTest, TwoCallsLeaveExactlyFourGreyCoversUnderTheTint) {
    // Effects start as on, so the off look, which would also call showSectionOverlays(true), does
    // not mix with the two calls under test.
    defaults()->setBool(OVMainViewController::kOrvoStateKey, true);
    auto& content = show();
    content.showSectionOverlays(true);
    content.showSectionOverlays(true);
    ASSERT_NE(content.volumeOverlayView, nullptr);
    EXPECT_EQ(coversIn(*content.gainLiftContainerView(), content.volumeOverlayView), 1);
    EXPECT_EQ(coversIn(*content.effectsContainerView(), content.effectsOverlayView), 1);
    EXPECT_EQ(coversIn(*content.surroundContainerView(), content.surroundOverlayView), 1);
    int equalizerCovers = 0;
    for (const auto& subview : content.equalizerContainerView()->subviews()) {
        // Compared by identity and not by type, so another background view in the equalizer's
        // container would not be taken for a cover.
        equalizerCovers += subview == content.equalizerOverlayView ? 1 : 0;
    }
    EXPECT_EQ(equalizerCovers, 1);

    // Each cover: the section's grey picture over its bounds, then the tint over all of it.
    content.view()->layoutSubtreeIfNeeded();
    auto& cover = *content.effectsOverlayView;
    EXPECT_EQ(cover.frame(), content.effectsContainerView()->bounds());
    // The drawing is recorded as operations instead of pixels, so the test can ask for one image
    // and one fill without a reference picture.
    ui::RecordingCanvas canvas({1100, 686});
    ui::GraphicsContext context(canvas, false);
    ui::GraphicsContext::Scope scope(context);
    cover.drawHierarchy(context, cover.frame());
    const auto images = canvas.operations(ui::RecordingCanvas::Operation::Kind::Image);
    // Ends the test here if the count is wrong, because images[0] is read next.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect.size, cover.bounds().size);
    bool tinted = false;
    for (const auto& fill : canvas.operations(ui::RecordingCanvas::Operation::Kind::Fill)) {
        const ui::Color c = fill.paint.color;
        // The tint is recognised by its opacity of 0.85, its red of 39 / 256 = 0.15234375 and a
        // path as large as the cover; a smaller fill of the same colour does not count.
        if (std::abs(c.alphaComponent() - 0.85) < 1e-9 && std::abs(c.redComponent() - 0.15234375) < 1e-9 &&
            fill.path.bounds().size == cover.bounds().size) {
            tinted = true;
        }
    }
    EXPECT_TRUE(tinted);

    content.showSectionOverlays(false);
    EXPECT_EQ(content.volumeOverlayView, nullptr);
    // A null cover makes the helper fail on any background view that was left in the container, in
    // addition to the count of zero.
    EXPECT_EQ(coversIn(*content.gainLiftContainerView(), nullptr), 0);
}

TEST_F(OVMainViewControllerTest, TheExperienceMoreRuleDecidesTheCoverAndTheSwitchOnButton) {
    struct Case {
        OVDeviceAccessState access;
        bool radioState;
        bool radioItem;
        bool offered;
    };
    // "Experience More" is offered when access is not enabled and at least one of the radio state
    // and the radio item is present. The first case has both but access is enabled; the second
    // lacks both; the last two have one each.
    const Case cases[] = {
        {OVDeviceAccessState::enabled, true, true, false},
        {OVDeviceAccessState::microphoneNotDetermined, false, false, false},
        {OVDeviceAccessState::microphoneNotDetermined, true, false, true},
        {OVDeviceAccessState::driverUnavailable, false, true, true},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: an access value of 1 with the
        // radio state set and no item gives 10 + 2 + 0 = 12.
        SCOPED_TRACE(static_cast<int>(c.access) * 10 + c.radioState * 2 + c.radioItem);
        defaults()->setBool(OVMainViewController::kRadioOrvoStateKey, c.radioState);
        if (c.radioItem) {
            defaults()->setDictionary("ActiveRadioItem", fnd::Dictionary{{"Name", "Station"}});
        } else {
            // The defaults outlive a pass of the loop, so an item stored by an earlier case has to
            // be removed explicitly.
            defaults()->removeObject("ActiveRadioItem");
        }
        routing_->access = c.access;
        routing_->calls.clear();
        auto& content = show(); // effects off: the router's off look comes on appearing
        EXPECT_FALSE(content.orvoOffText->isHidden());
        EXPECT_FALSE(content.effectsOnButton->isHidden());
        EXPECT_FALSE(content.effectsDisableOverlay->isHidden());
        EXPECT_EQ(content.expMoreButton->isHidden(), !c.offered);
        // The timer exists exactly when the button is offered, so a hidden button never blinks.
        EXPECT_EQ(content.expMoreTimer() != nullptr, c.offered);

        routing_->calls.clear();
        // One button, two meanings: with the offer showing it starts the system-wide path and
        // switches nothing; otherwise it switches the effects on and the overlays go.
        content.effectsOnButtonClick(content.effectsOnButton.get());
        if (c.offered) {
            EXPECT_EQ(routing_->calls, std::vector<std::string>{"enable system-wide"});
        } else {
            EXPECT_EQ(routing_->calls, (std::vector<std::string>{"switch on", "on look"}));
            EXPECT_TRUE(content.effectsDisableOverlay->isHidden());
            EXPECT_EQ(content.volumeOverlayView, nullptr);
        }
        // Stops this content's timers and key monitor before the next pass replaces it, so it
        // cannot act on the next case's router.
        window_->orderOut();
    }
}

TEST_F(OVMainViewControllerTest, AFailedSwitchOnKeepsTheEffectsOffLook) {
    // The router refuses the switch, so the content must leave both the overlay and the section
    // covers from the first appearance in place.
    routing_->switchSucceeds = false;
    auto& content = show();
    content.effectsOnButtonClick(content.effectsOnButton.get());
    EXPECT_FALSE(content.effectsDisableOverlay->isHidden());
    EXPECT_NE(content.volumeOverlayView, nullptr);
}

TEST_F(OVMainViewControllerTest, TimersFireInTheirIntervalsUnderTheManualClock) {
    defaults()->setBool(OVMainViewController::kRadioOrvoStateKey, true); // "Experience More" blinks
    auto& content = show();
    // Started at the same manual time as the "Experience More" timer, which began on appearing, so
    // both counts step together at 5 s and 10 s.
    content.startBlinkTimer();
    ASSERT_NE(content.expMoreTimer(), nullptr);
    clock_->advance(4.9);
    EXPECT_EQ(routing_->blinks, 0);
    EXPECT_EQ(content.experienceMoreBlinks(), 0);
    clock_->advance(0.1);
    EXPECT_EQ(routing_->blinks, 1);
    EXPECT_EQ(content.experienceMoreBlinks(), 1);
    clock_->advance(5.0);
    EXPECT_EQ(routing_->blinks, 2);
    EXPECT_EQ(content.experienceMoreBlinks(), 2);

    // Restarting replaces the timer rather than adding a second.
    content.startBlinkTimer();
    // The restart happened at 10 s, so the next blink falls at 15 s. Had the old timer survived,
    // the count would be 4 instead of 3.
    clock_->advance(5.0);
    EXPECT_EQ(routing_->blinks, 3);

    // The one-shot first-run step after 10 s, then gone.
    content.orvoPlayerOkButtonClick(content.okButton2.get());
    clock_->advance(9.9);
    ASSERT_NE(content.systemWideTimer(), nullptr);
    clock_->advance(0.1);
    EXPECT_EQ(content.systemWideTimer(), nullptr);

    // Blinks fell at 20 s and 25 s while the step was pending, which takes the count from 3 to 5.
    EXPECT_EQ(routing_->blinks, 5); // the blink timer went on meanwhile

    // Leaving the screen stops them all.
    window_->orderOut();
    EXPECT_EQ(content.blinkTimer(), nullptr);
    EXPECT_EQ(content.expMoreTimer(), nullptr);
    // Long enough for four more blinks at 5 s each, had the timer survived.
    clock_->advance(20);
    EXPECT_EQ(routing_->blinks, 5);
}

TEST_F(OVMainViewControllerTest, TheSystemWideNoticeComesUpOnlyInAnEditionThatHasIt) {
    struct Case {
        bool edition;
        OVDeviceAccessState access;
        OVActiveScreen screen;
        bool acknowledged;
        bool shown;
    };
    // Four conditions must hold together: the edition has the notice, the driver is unavailable,
    // the screen is the main or the 3D one, and the notice is not acknowledged. Each case that
    // expects no notice breaks just one of them, so a failure points at a single condition.
    const Case cases[] = {
        {false, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eMainScreen, false, false},
        {true, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eMainScreen, false, true},
        {true, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eThreeDScreen, false, true},
        {true, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eLibraryScreen, false, false},
        {true, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eSettingScreen, false, false},
        {true, OVDeviceAccessState::microphoneNotDetermined, OVActiveScreen::eMainScreen, false, false},
        {true, OVDeviceAccessState::driverUnavailable, OVActiveScreen::eMainScreen, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edition) + " " + std::string(nameOfActiveScreen(c.screen)));
        // The optional keeps the scoped edition alive for this pass only and lets it end before
        // the next case starts.
        std::optional<OVMainWindowEdition::ScopedSystemwideNotice> edition;
        if (c.edition) {
            edition.emplace();
        }
        defaults()->setBool(OVMainViewController::kSystemwideTutorialShownKey, c.acknowledged);
        routing_->access = c.access;
        routing_->screen = c.screen;
        auto& content = show();
        // OK on the player notice is what starts the 10 s step; whether the system-wide notice may
        // come up is seen only after it has fired.
        content.orvoPlayerOkButtonClick(content.okButton2.get());
        clock_->advance(10);
        EXPECT_EQ(!content.experienceSystemWideView->isHidden(), c.shown);
        EXPECT_EQ(!content.onboardingView->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_FALSE(content.experienceMoreButton->isHiddenOrHasHiddenAncestor());
            EXPECT_TRUE(content.systemPlayerView->isHidden());
            // OK acknowledges it: the notice goes and the volume panel's button blinks, then every 5 s.
            content.experienceOkButtonClick(content.okButton1.get());
            EXPECT_TRUE(content.experienceSystemWideView->isHidden());
            EXPECT_TRUE(defaults()->boolForKey(OVMainViewController::kSystemwideTutorialShownKey));
            // Taken as a starting point because the router is shared by all cases and its count
            // carries over from one to the next.
            const int blinks = routing_->blinks;
            EXPECT_GE(blinks, 1);
            clock_->advance(5);
            EXPECT_EQ(routing_->blinks, blinks + 1);
        }
        window_->orderOut();
    }
}

TEST_F(OVMainViewControllerTest, TheHintBoxRemembersOnlyTheDistortionHint) {
    auto& content = show();
    content.showControlBoostTutorial();
    // One box and one OK button serve two hints; the content remembers which of them is showing,
    // and that decides what OK stores.
    EXPECT_TRUE(content.hasControlBoostTutorial());
    EXPECT_FALSE(content.controlBoostview->isHidden());
    content.controlBoostOkClick(content.controlBoostOkButton.get());
    EXPECT_TRUE(content.controlBoostview->isHidden());
    // Asks for the stored object and not its number, since a missing key and a stored 0 would both
    // read as 0.
    EXPECT_TRUE(defaults()->object(OVMainViewController::kDistortionInfoShownKey).isNull());

    content.showDistortionTutorial();
    EXPECT_TRUE(content.isDistortionTutor());
    content.controlBoostOkClick(content.controlBoostOkButton.get());
    EXPECT_EQ(defaults()->integerForKey(OVMainViewController::kDistortionInfoShownKey), 1);
    EXPECT_FALSE(content.isDistortionTutor());
}

TEST_F(OVMainViewControllerTest, TheEnableEffectsHintShowsItsTextsWhole) {
    auto& content = show();
    const ui::Rect box = content.enableOrvoMessageContainer->bounds();
    for (const auto* field : {content.enableOrvoMessageHeading.get(), content.enableOrvoMessageDesc.get()}) {
        const ui::Rect frame = field->frame();
        // Measures the text at the field's own width with a height of 1000, in effect unlimited,
        // so the result is the height the wrapped text really needs.
        const ui::Size needed = field->cell()->cellSizeForBounds({0, 0, frame.size.width, 1000});
        EXPECT_LE(needed.height, frame.size.height) << "\"" << field->stringValue() << "\" is cut";
        // A frame is given in the superview's coordinates, so comparing it with the box's bounds
        // holds only while both fields are direct subviews of the container.
        EXPECT_GE(frame.origin.y, box.origin.y);
        EXPECT_LE(frame.origin.y + frame.size.height, box.origin.y + box.size.height);
    }
}

TEST_F(OVMainViewControllerTest, NotificationsFromOtherThreadsAreHandledOnTheMainQueue) {
    auto& content = show();
    content.showControlBoostTutorial();
    std::thread poster([] {
        fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kDeviceProfileDidChangeNotification);
    });
    // After the join the post has certainly returned, so a hint that is still there shows the work
    // was queued and not done on the other thread.
    poster.join();
    EXPECT_TRUE(content.hasControlBoostTutorial()); // not touched from the posting thread
    // One turn of the main loop is enough to run the queued handler.
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(content.hasControlBoostTutorial());
    EXPECT_TRUE(content.controlBoostview->isHidden());
}

TEST_F(OVMainViewControllerTest, TheWarningButtonOffersTheComponentAndHidesWhenItIsInstalled) {
    // Set before show(), because the warning button's visibility is worked out as the content
    // appears.
    routing_->playerWithoutEffects = true;
    auto& content = show();
    EXPECT_FALSE(content.warningButton->isHidden());

    routing_->installAccepted = false;
    content.warningButtonClick(content.warningButton.get());
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kDeviceInstallationSuceededNotification);
    EXPECT_FALSE(content.warningButton->isHidden()); // declined: nobody listens any more

    routing_->installAccepted = true;
    // The second click has to start listening afresh, since the declined request left no observer
    // behind.
    content.warningButtonClick(content.warningButton.get());
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kDeviceInstallationSuceededNotification);
    EXPECT_TRUE(content.warningButton->isHidden());

    // The player still reports that it plays without effects, yet with access enabled the update
    // keeps the button hidden.
    routing_->access = OVDeviceAccessState::enabled;
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kShouldUpdatePlayerUINotification);
    EXPECT_TRUE(content.warningButton->isHidden());
}

TEST_F(OVMainViewControllerTest, TearDownStopsEverythingTheContentStarted) {
    auto& content = show();
    content.startBlinkTimer();
    content.showSectionOverlays(true);
    // Drops the "off look" recorded on appearing, so the list compared below holds only what
    // tearDown() asked for.
    routing_->calls.clear();
    content.tearDown();
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"remove browser"});
    EXPECT_FALSE(content.hasKeyMonitor());
    EXPECT_EQ(content.blinkTimer(), nullptr);
    EXPECT_EQ(content.volumeOverlayView, nullptr);
    EXPECT_EQ(content.surroundOverlayView, nullptr);
    // The hint can still be shown after tearing down, but the profile notification, which closes
    // it for a live content, no longer does: its observer is gone.
    content.showControlBoostTutorial();
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kDeviceProfileDidChangeNotification);
    EXPECT_TRUE(content.hasControlBoostTutorial());
    // The window is still on screen and receives the key; only the missing monitor keeps the
    // player from toggling.
    key(OVMainViewController::kSpaceKeyCode, " ");
    EXPECT_EQ(routing_->toggles, 0);
}

TEST_F(OVMainViewControllerTest, TheUnsupportedDriverNoticeIsKeptUntilItCloses) {
    auto& content = show();
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kUnsupportedDriverNotification);
    EXPECT_TRUE(content.hasUnsupportedDriverNotice());
    ASSERT_TRUE(routing_->noticeClosed);
    // Plays the part of the user closing the notice; only this lets the content forget it.
    routing_->noticeClosed();
    EXPECT_FALSE(content.hasUnsupportedDriverNotice());
}

TEST_F(OVMainViewControllerTest, TheInstalledDeviceEndsTheRadioStateAndTheBlinking) {
    // Stored before show(), so the content starts out in the radio state that the notification has
    // to end.
    defaults()->setBool(OVMainViewController::kRadioOrvoStateKey, true);
    auto& content = show();
    content.startBlinkTimer();
    // Not the constant the warning button's test posts: the two names are easily mixed up, and
    // this one ends the radio state and the blinking.
    fnd::NotificationCenter::defaultCenter().post(OVMainViewController::kDeviceInstallationDidSucceededNotification);
    EXPECT_FALSE(defaults()->boolForKey(OVMainViewController::kRadioOrvoStateKey));
    EXPECT_EQ(content.blinkTimer(), nullptr);
}

TEST_F(OVMainViewControllerTest, TheSoftRenderingIntroductionFillsItsHost) {
    auto& content = show();
    EXPECT_TRUE(content.softRenderIntroView->isHidden());
    content.showSoftRenderIntroduction(true);
    EXPECT_FALSE(content.softRenderIntroView->isHidden());
    ASSERT_NE(content.softRenderView, nullptr);
    EXPECT_EQ(content.softRenderView->superview(), content.softRenderIntroView.get());
    // This copy keeps the first view alive after it is replaced, so its superview can still be
    // asked for.
    auto first = content.softRenderView;
    content.showSoftRenderIntroduction(false); // replaces the earlier one
    EXPECT_EQ(first->superview(), nullptr);
    // Exactly one subview: a second call swaps the introduction and does not stack another on top.
    EXPECT_EQ(content.softRenderIntroView->subviews().size(), 1u);
}

} // namespace

namespace {

// Reopening the unnamed namespace in the same source continues the earlier one, so the fixture
// above is still visible.
TEST_F(OVMainViewControllerTest, GoingSystemWideFromTheNoticeStartsThePanelsStepAndStopsTheBlinking) {
    auto& content = show();
    content.experienceMoreButtonClick(content.experienceMoreButton.get());
    EXPECT_TRUE(defaults()->boolForKey(OVMainViewController::kSystemwideTutorialShownKey));
    // Only the last call is compared, since the appearance and the click itself record others
    // before it.
    EXPECT_EQ(routing_->calls.back(), "end system-wide tutorial");
    EXPECT_EQ(content.blinkTimer(), nullptr);
    EXPECT_EQ(content.systemWideTimer(), nullptr);
    EXPECT_TRUE(content.experienceSystemWideView->isHidden());

    // Without the volume panel nothing is started and the switch-on button switches directly.
    routing_->hasPanel = false;
    routing_->calls.clear();
    content.experienceMOreButtonAction(content.expMoreButton.get());
    EXPECT_TRUE(routing_->calls.empty());
}

TEST_F(OVMainViewControllerTest, TheRouterFindsItsContainersAndTheEqualizerHeight) {
    auto& content = show();
    // A value that is plainly off, so the 387 checked below must come from what follows and not
    // from this constant.
    content.eqHeightConstraint->setConstant(200);
    content.showTitleBarUI();
    content.view()->layoutSubtreeIfNeeded();
    // The equalizer gets what the effects strip leaves of the area between player and title bar:
    // 686 − 50 − 79 = 557, and 557 − 170 = 387. The effects strip therefore begins at y 79 + 387 =
    // 466.
    EXPECT_EQ(content.equalizerContainerView()->frame().size.height, 387);
    EXPECT_EQ(content.titleBarContainerView()->frame(), (ui::Rect{0, 636, 1100, 50}));
    EXPECT_EQ(content.gainLiftContainerView()->frame(), (ui::Rect{0, 79, 300, 557}));
    EXPECT_EQ(content.effectsContainerView()->frame(), (ui::Rect{300, 466, 800, 170}));
    // The strip under the panels, whole width: the player's insets are the router's, inside it.
    EXPECT_EQ(content.playerContainerView()->frame(), (ui::Rect{0, 0, 1100, 79}));
    content.playerContainerViewHeight()->setConstant(577);
    content.view()->layoutSubtreeIfNeeded();
    // The origin stays at the bottom, so a taller player grows upwards from the strip's place.
    EXPECT_EQ(content.playerContainerView()->frame(), (ui::Rect{0, 0, 1100, 577}));
    EXPECT_EQ(content.titlebarContainerHeightConstraint()->constant(), 50);
}

} // namespace
