// The router's windows: the main window from creation to its genie close and the Dock question, and the
// secondary windows (the surround extension window, the headphone profile pop-over, hotkey feedback).
#include "app/mainwindow/OVRouter.h"

#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVGenieWindowAnimator.h"
#include "app/core/OVServiceLocator.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVRouterSupport.h"
#include "app/mainwindow/OVStatusItemController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using ovrouter::instantiateInitial;
using ovrouter::instantiateScene;
using ovrouter::kLogComponent;
using ovrouter::registeringBool;
using ovrouter::removeView;
using ovrouter::store;

namespace {

// With the pop-over 730 wide, an arrow at 671.6 sits 58.4 from the right edge. When the FaceTime
// button shows, the arrow moves 87.6 to the left, to 584.
constexpr double kHeadphonePopoverWidth = 730.0;
constexpr double kHeadphonePopoverHeight = 230.0;
constexpr double kHeadphoneArrowHeight = 10.0;
constexpr double kHeadphoneArrowWidth = 20.0;
constexpr double kHeadphoneCornerRadius = 2.0;
constexpr double kArrowXFaceTimeHidden = 671.6;
constexpr double kArrowXFaceTimeShown = 584.0;
constexpr double kHeadphoneAnchorOffsetX = 15.0;
// Added only when an open pop-over is repositioned; the first placement shifts x alone.
constexpr double kHeadphoneAnchorOffsetY = 79.0;
constexpr double kHeadphoneActionReenableDelay = 0.2;
// Taken from both sides of the status button, so the genie's target is 26 narrower than the
// button.
constexpr double kGenieInset = 13.0;

// The headphone pop-over reports to the router through this, held by the router.
class HeadphonePopOverDelegate : public OVPopOverWindowControllerDelegate {
public:
    // The router owns this delegate, so the pointer back is weak; a strong one would keep both
    // alive for good. Once the router is gone the three calls do nothing.
    explicit HeadphonePopOverDelegate(std::weak_ptr<OVRouter> router) : router_(std::move(router)) {}
    void popOverDidClose() override {
        if (auto router = router_.lock()) {
            router->popOverDidClose();
        }
    }
    void willResignPopOverWindow() override {
        if (auto router = router_.lock()) {
            router->willResignPopOverWindow();
        }
    }
    void didResignPopOverWindow() override {
        if (auto router = router_.lock()) {
            router->didResignPopOverWindow();
        }
    }

private:
    std::weak_ptr<OVRouter> router_;
};

} // namespace

// ---- The main window.

void OVRouter::createMainWindowControllerIfNeeded() {
    // A failed load leaves the member null, so the next call tries again and callers must test the
    // member after calling this.
    if (mainWindowController_) {
        return;
    }
    mainWindowController_ = instantiateScene<OVMainWindowController>(OVMainWindowController::kStoryboardName,
                                                                     OVMainWindowController::kSceneIdentifier);
    if (!mainWindowController_) {
        fnd::Log::error(kLogComponent, "the storyboard \"Main\" gave no main window controller");
    }
}

// Asking for the content can create the window controller. The pointer is borrowed from that
// controller and must not be kept past releaseMainWindow. Null also stands for a content
// controller that does not implement OVMainContent.
OVMainContent* OVRouter::ov_mainViewController() {
    createMainWindowControllerIfNeeded();
    if (!mainWindowController_) {
        return nullptr;
    }
    return dynamic_cast<OVMainContent*>(mainWindowController_->contentViewController().get());
}

void OVRouter::showMainWindow() {
    // Makes a close that is still animating stale. A close that noted 2 finds 4 after this call
    // and the one in displayMainWindow, and so releases nothing; only the difference matters, not
    // the size of the step.
    ++showGeneration_;
    OVServiceLocator::sharedServiceLocator().serviceFinder().startAudioLevelMonitoringWith(2);
    createMainWindowControllerIfNeeded();
    if (!mainWindowController_) {
        return;
    }
    // Each panel is tested on its own, so a repeated show, or one that cuts into the genie, keeps
    // the panels it finds and loads just those that are absent.
    if (!volumeBoostViewController_) {
        showVolumeBoostPanel();
    }
    if (!effectsViewController_) {
        loadEffectsPanel();
    }
    if (!equalizerViewController_) {
        loadEqualizerPanel();
    }
    if (!playerViewController_) {
        loadPlayerPanel();
    }
    if (!titleBarViewController_) {
        loadTitleBar();
    }
    if (OVMainContent* content = ov_mainViewController()) {
        content->showTitleBarUI();
    }
    // The stored flag brings the library back with the window. The old screen is saved before
    // activeScreen_ is overwritten, and the browser is opened only when no controller for it
    // exists, so a second show does not open another.
    if (registeringBool(kBrowserState, false)) {
        previousScreen_ = activeScreen_;
        if (browserViewController_) {
            activeScreen_ = OVActiveScreen::eMainScreen;
        } else {
            activeScreen_ = OVActiveScreen::eLibraryScreen;
            openLibraryBrowser(false, std::nullopt);
        }
    }
    displayMainWindow();
}

// Can be called without showMainWindow, hence its own generation step and its own loading of the
// player and title bar, the two panels it makes sure of.
void OVRouter::displayMainWindow() {
    ++showGeneration_;
    createMainWindowControllerIfNeeded();
    if (!mainWindowController_) {
        return;
    }
    if (!playerViewController_) {
        loadPlayerPanel();
    }
    if (!titleBarViewController_) {
        loadTitleBar();
    }
    const std::shared_ptr<ui::Window> window = mainWindowController_->window();
    // Placed before it shows: a window that jumps to the centre once it is on screen carries the control under the
    // pointer away from a click made as it appears.
    window->center();
    // A visible window skips showWindow but still goes through the ordering below, so a repeated
    // show brings it back to the front.
    if (!window->isVisible()) {
        mainWindowController_->showWindow(nullptr);
    }
    window->makeKeyAndOrderFront();
    window->orderFront();
    ui::Application::shared().activateIgnoringOtherApps(true);
    // Keeps this window on screen when the application as a whole is hidden.
    window->setCanHide(false);
}

bool OVRouter::isMainWindowVisible() const {
    // The loaded test comes before window(), so that asking about visibility does not have to load
    // a window.
    return mainWindowController_ && mainWindowController_->isWindowLoaded() &&
           mainWindowController_->window()->isVisible();
}

std::shared_ptr<ui::Window> OVRouter::getAppWindow() const {
    if (!mainWindowController_ || !mainWindowController_->isWindowLoaded()) {
        return nullptr;
    }
    return mainWindowController_->window();
}

bool OVRouter::hasOverlayWindow() const {
    const auto window = getAppWindow();
    return window && !window->childWindows().empty();
}

// Runs as the main window closes. Whatever hangs on the panels is stopped first, then the genie
// starts, and the panels themselves go later through releaseMainWindow.
void OVRouter::closeAuxiliaryWindows() {
    if (isHeadphoneUIPresented_) {
        closeHeadphoneProfilePopover();
    }
    // Set after the pop-over has closed, because that close calls leaveScreen; in the other order
    // the screen history would have the last word.
    activeScreen_ = OVActiveScreen::eMainScreen;
    // The pop-over controller is checked first, so a panel that has none is not told to hide one.
    if (volumeBoostViewController_ && volumeBoostViewController_->hasPopOverWindowController()) {
        volumeBoostViewController_->hidePopover();
    }
    if (effectsViewController_) {
        effectsViewController_->clearCollection();
        effectsViewController_->stopAudioLevelTimer();
        OVServiceLocator::sharedServiceLocator().serviceFinder().pauseAudioLevelMonitoring();
    }
    if (equalizerViewController_) {
        equalizerViewController_->removeObservers();
    }
    // This only starts the close. The release comes with the animation's completion or a later
    // main-queue turn, so the session report that follows can still read the panels.
    animateMainWindowIntoStatusItem();
    reportWindowSessionState();
    closeFeatureTipsDescriptionWindow();
    closeSurroundExtensionCommunicationWC();
}

// Sends the window towards the status item's button and hands the release to whatever ends the
// animation. Missing any of button, button window or main window, it skips the animation and
// queues the release alone.
void OVRouter::animateMainWindowIntoStatusItem() {
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // Copied by value into the callback, so it keeps the number of this close while the member
    // moves on with later shows.
    const uint64_t generation = showGeneration_;
    // Releases unless the window was shown again meanwhile. Never inside the window's own close call, which is
    // still running when the close sequence starts.
    auto release = [weak, generation] {
        auto router = weak.lock();
        if (router && router->showGeneration_ == generation) {
            router->releaseMainWindow();
        }
    };
    ui::StatusBarButton* button = nullptr;
    if (statusItemController_ && statusItemController_->statusItem()) {
        button = statusItemController_->statusItem()->button();
    }
    const auto window = getAppWindow();
    if (!button || !button->window() || !window) {
        // Without the status item there is nowhere to send the window; the panels must not stay half torn down.
        fnd::DispatchQueue::main()->async(release);
        return;
    }
    // The button's rectangle goes from view to window to screen, then shrinks to a strip one high.
    // A button at x 500, y 900 and 50 wide is inset to x 513 and width 24, and the target becomes
    // x 509, y 899, width 24, height 1.
    const ui::Rect inWindow = button->convertRectToView(button->frame(), nullptr);
    const ui::Rect onScreen = button->window()->convertRectToScreen(inWindow).insetBy(kGenieInset, 0);
    const ui::Rect destination{onScreen.origin.x - 4, onScreen.origin.y - 1, onScreen.size.width, 1};
    // An installed replacement takes the place of the genie and inherits its duty: it has to call
    // release at the end, or the panels and the window controller stay.
    if (closeAnimation_) {
        closeAnimation_(window, destination, kGenieDuration, release);
        return;
    }
    auto animator = std::make_shared<OVGenieWindowAnimator>(window);
    animator->genieInTransitionWithDuration(kGenieDuration, destination, ui::GenieEdge::Top, release);
}

// Drops the router's own references to the panels, then the window controller. The next show finds
// the members null and builds them again.
void OVRouter::releaseMainWindow() {
    volumeBoostViewController_.reset();
    effectsViewController_.reset();
    playerViewController_.reset();
    equalizerViewController_.reset();
    titleBarViewController_.reset();
    threeDSurroundController_.reset();
    pinnedSurroundView_.reset();
    if (mainWindowController_) {
        // The content belongs to the window controller, so it is torn down before that controller
        // is let go.
        if (auto* content = dynamic_cast<OVMainContent*>(mainWindowController_->contentViewController().get())) {
            content->tearDown();
        }
    }
    mainWindowController_.reset();
}

// Decides whether the Dock icon stays when the window closes, asking the user at most once. Each
// path returns true, so the answer changes the icon and not whether the close goes on.
bool OVRouter::confirmDockVisibilityOnClose() {
    auto defaults = store();
    // True under this key means the icon is hidden. Someone who has already hidden it needs no
    // question, so the question is marked as settled too.
    if (registeringBool(kVisibilityOfDock, false)) {
        defaults->setBool(kDockAlertHandler, false);
        return true;
    }
    if (!registeringBool(kDockAlertHandler, true)) {
        return true;
    }
    // Zero keeps the icon and any other answer hides it. With no alert installed the response
    // stays 0, and the question still counts as asked.
    int64_t response = 0;
    if (const auto& ask = OVRouterEnvironment::current().showKeepOnDockAlert) {
        response = ask();
    } else {
        fnd::Log::info(kLogComponent, "keep-on-Dock question: no alerts installed, the icon stays");
    }
    defaults->setBool(kDockAlertHandler, false);
    defaults->setBool(kVisibilityOfDock, response != 0);
    return applyDockVisibility();
}

// Hiding happens later on the main queue, after kDockPolicyDelay; keeping the icon takes effect at
// once.
bool OVRouter::applyDockVisibility() {
    if (registeringBool(kVisibilityOfDock, false)) {
        fnd::DispatchQueue::main()->after(kDockPolicyDelay, [] {
            ui::Application::shared().setActivationPolicy(ui::Application::ActivationPolicy::Accessory);
        });
        return true;
    }
    auto& app = ui::Application::shared();
    // Captures this, which holds because the lambda is only called before the function returns.
    const auto bringForward = [this] {
        if (const auto window = getAppWindow()) {
            window->makeKeyAndOrderFront();
            window->orderFront();
        }
    };
    // Bringing forward and activating are done on both sides of the policy change, so the window
    // ends in front even if the change disturbs the order.
    bringForward();
    app.activateIgnoringOtherApps(true);
    app.setActivationPolicy(ui::Application::ActivationPolicy::Regular);
    app.activateIgnoringOtherApps(true);
    bringForward();
    return true;
}

// ---- Secondary windows.

void OVRouter::showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) {
    // The main window comes first, so the panel does not open over a closed application window.
    if (!mainWindowController_) {
        showMainWindow();
    }
    if (!surroundExtensionPanel_) {
        surroundExtensionPanel_ = ui::ClassRegistry::make<OVSurroundExtensionPanel>("OVSurroundExtensionUIController");
        if (!surroundExtensionPanel_) {
            return;
        }
        // The router owns the panel and the panel owns this callback, so a strong pointer here
        // would close a ring.
        std::weak_ptr<OVRouter> weak = weak_from_this();
        surroundExtensionPanel_->didClose = [weak] {
            if (auto router = weak.lock()) {
                router->didCloseSurroundExtensionCommunicationWindow();
            }
        };
    }
    // Set before the panel shows, so it appears in the right look from the start, and set again on
    // each call because the panel may be reused.
    surroundExtensionPanel_->setAppearanceMode(appearanceMode);
    surroundExtensionPanel_->showAtPoint(point);
}

void OVRouter::didCloseSurroundExtensionCommunicationWindow() {
    // The move empties the member at once, while the queued block holds the panel until the next
    // main-queue turn. The panel is calling from inside its own close and must outlive that call.
    fnd::DispatchQueue::main()->async([panel = std::move(surroundExtensionPanel_)] {});
}

void OVRouter::closeSurroundExtensionCommunicationWC() {
    // The local copy keeps the panel alive while closePopover leads to didClose, which empties the
    // member.
    if (auto panel = surroundExtensionPanel_) {
        panel->closePopover();
    }
}

// Makes a new profile controller and pop-over for each showing. Shape, size and position are set
// before the window is asked for, and the profile view is put in before the pop-over shows.
void OVRouter::showHeadphoneProfilePopover() {
    enterScreen(OVActiveScreen::eHeadphoneScreen);
    isHeadphoneUIPresented_ = true;
    headPhoneProfileVC_ = instantiateInitial<OVHeadphoneProfilePanel>("OVHeadphoneProfile");
    if (!popOverDelegate_) {
        popOverDelegate_ = std::make_shared<HeadphonePopOverDelegate>(weak_from_this());
    }
    headphonePopOverWC_ = std::make_shared<OVCustomPopOverWC>();
    auto& popover = *headphonePopOverWC_;
    popover.setDelegate(popOverDelegate_);
    popover.arrow_height = kHeadphoneArrowHeight;
    popover.arrow_width = kHeadphoneArrowWidth;
    popover.arrowType = OVArrowType::upArrow;
    popover.cornerRadius = kHeadphoneCornerRadius;
    popover.windowSize = {kHeadphonePopoverWidth, kHeadphonePopoverHeight};
    popover.backgroundColor = ui::Color::rgb(0.13671875, 0.14453125, 0.16015625, 1.0);
    // Without a volume boost panel the FaceTime button counts as hidden, which gives the arrow
    // position 671.6.
    const bool faceTimeHidden = !volumeBoostViewController_ || volumeBoostViewController_->isFaceTimeButtonHidden();
    popover.arrowX = faceTimeHidden ? kArrowXFaceTimeHidden : kArrowXFaceTimeShown;
    ui::View* anchor = volumeBoostViewController_ ? volumeBoostViewController_->headphoneProxyButton() : nullptr;
    const auto window = getAppWindow();
    // Without an anchor or a main window the pop-over is still shown, only not placed against the
    // button.
    if (anchor && window && window->contentView()) {
        ui::Rect rect = window->convertRectToScreen(anchor->convertRectToView(anchor->bounds(), nullptr));
        rect.origin.x += kHeadphoneAnchorOffsetX;
        popover.positionWindow(rect);
    }
    // Called for its effect, ahead of the first use of backgroundView, so that a view made along
    // with the window is there to take the profile.
    popover.window();
    if (headPhoneProfileVC_ && popover.backgroundView) {
        ui::View& profile = *headPhoneProfileVC_->view();
        ui::View& background = *popover.backgroundView;
        background.addSubview(profile.shared_from_this());
        profile.setTranslatesAutoresizingMaskIntoConstraints(false);
        using ui::LayoutAttribute;
        // Three points of margin on each side, and at the top the arrow's height of 10 as well,
        // giving 13. In a background of 730 by 230 the profile gets 724 by 214.
        const std::pair<LayoutAttribute, double> insets[] = {{LayoutAttribute::Leading, 3.0},
                                                             {LayoutAttribute::Trailing, -3.0},
                                                             {LayoutAttribute::Bottom, -3.0},
                                                             {LayoutAttribute::Top, 13.0}};
        for (const auto& [attribute, constant] : insets) {
            background.addConstraint(ui::LayoutConstraint::constraintWithItem(
                &profile, attribute, ui::LayoutRelation::Equal, &background, attribute, 1.0, constant));
        }
    }
    popover.showPopover();
}

// Follows a change in the button row while the pop-over is open. The arrow is updated even when
// there is no anchor or window to move it to.
void OVRouter::repositionHeadphoneProfilePopover() {
    if (!headphonePopOverWC_) {
        return;
    }
    auto& popover = *headphonePopOverWC_;
    const bool faceTimeHidden = !volumeBoostViewController_ || volumeBoostViewController_->isFaceTimeButtonHidden();
    popover.arrowX = faceTimeHidden ? kArrowXFaceTimeHidden : kArrowXFaceTimeShown;
    if (popover.backgroundView) {
        // The background view has its own copy of the arrow position and has to be told and
        // redrawn; changing the pop-over's value alone would leave the old arrow on screen.
        popover.backgroundView->arrowX = popover.arrowX;
        popover.backgroundView->setNeedsDisplay(true);
    }
    ui::View* anchor = volumeBoostViewController_ ? volumeBoostViewController_->headphoneProxyButton() : nullptr;
    const auto window = getAppWindow();
    if (!anchor || !window) {
        return;
    }
    ui::Rect frame = anchor->frame();
    // A frame is given in the superview's coordinates, so the conversion starts there and not from
    // the button itself.
    if (anchor->superview()) {
        frame = anchor->superview()->convertRectToView(frame, nullptr);
    }
    ui::Rect rect = window->convertRectToScreen(frame);
    rect.origin.x += kHeadphoneAnchorOffsetX;
    rect.origin.y += kHeadphoneAnchorOffsetY;
    popover.repositionWindow(rect);
}

void OVRouter::closeHeadphoneProfilePopover() {
    // Held locally because hiding may call popOverDidClose through the delegate, which empties the
    // member during the call.
    if (auto popover = headphonePopOverWC_) {
        popover->hidePopover();
    }
    // The flag is already down if the delegate reported the close; otherwise the clean-up is run
    // from here.
    if (isHeadphoneUIPresented_) {
        popOverDidClose();
    }
    leaveScreen();
}

// Reached from the pop-over's delegate or directly from closeHeadphoneProfilePopover. The flag
// falls first, so the latter can tell that the clean-up has been done.
void OVRouter::popOverDidClose() {
    isHeadphoneUIPresented_ = false;
    removeView(headPhoneProfileVC_);
    headPhoneProfileVC_.reset();
    if (auto popover = std::move(headphonePopOverWC_)) {
        // Cut off before the deferred release, so a late message from the old pop-over cannot
        // reach the router and close a newer one.
        popover->setDelegate({});
        // The pop-over may be telling from inside its own hide; it goes once that has returned.
        fnd::DispatchQueue::main()->async([popover] {});
    }
    leaveScreen();
}

// The click that takes focus from the pop-over may land on the headphone button. With the action
// off, that click closes the pop-over and does not open it again.
void OVRouter::willResignPopOverWindow() {
    if (volumeBoostViewController_) {
        volumeBoostViewController_->setShouldDisableHeadphoneAction(true);
    }
}

void OVRouter::didResignPopOverWindow() {
    // Weak because the main window, and the panel with it, may be released before the delay of 0.2
    // seconds is over.
    std::weak_ptr<OVVolumeBoostPanel> panel = volumeBoostViewController_;
    fnd::DispatchQueue::main()->after(kHeadphoneActionReenableDelay, [panel] {
        if (auto shown = panel.lock()) {
            shown->setShouldDisableHeadphoneAction(false);
        }
    });
}

// One controller serves successive actions: later calls only change its type and refresh it, while
// the slider is prepared once, on creation. The type is set before updateForActionType, which
// works from it.
void OVRouter::showFeedbackControllerWithAction(int64_t actionType) {
    if (actionFeedbackController_) {
        actionFeedbackController_->setActionType(actionType);
        actionFeedbackController_->updateForActionType();
    } else {
        auto controller = ui::ClassRegistry::make<OVHotKeyFeedbackPanel>("OVHotKeyFeedback");
        // The member stays null here, so the next hotkey tries again.
        if (!controller) {
            fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                             "no \"OVHotKeyFeedback\" for the feedback of action %lld",
                             static_cast<long long>(actionType));
            return;
        }
        actionFeedbackController_ = std::move(controller);
        actionFeedbackController_->setActionType(actionType);
        actionFeedbackController_->prepareVolumeSlider();
        actionFeedbackController_->updateForActionType();
    }
    if (const std::shared_ptr<ui::Window> window = actionFeedbackController_->feedbackWindow()) {
        window->makeKeyAndOrderFront();
    }
}

void OVRouter::removeFeedbackController() {
    if (!actionFeedbackController_) {
        return;
    }
    // Taken off the screen explicitly, because dropping the router's reference does not close a
    // window that someone else still holds.
    if (const std::shared_ptr<ui::Window> window = actionFeedbackController_->feedbackWindow()) {
        window->orderOut();
    }
    actionFeedbackController_.reset();
}
