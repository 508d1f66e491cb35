#include "app/mainwindow/OVRouter.h"

#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVGenieWindowAnimator.h"
#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVAppTranslocator.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OrvoDirector.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVStatusItemController.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

constexpr const char* kLogComponent = "OVRouter";
constexpr double kHeadphonePopoverWidth = 730.0;
constexpr double kHeadphonePopoverHeight = 230.0;
constexpr double kHeadphoneArrowHeight = 10.0;
constexpr double kHeadphoneArrowWidth = 20.0;
constexpr double kHeadphoneCornerRadius = 2.0;
constexpr double kArrowXFaceTimeHidden = 671.6;
constexpr double kArrowXFaceTimeShown = 584.0;
constexpr double kHeadphoneAnchorOffsetX = 15.0;
constexpr double kHeadphoneAnchorOffsetY = 79.0;
constexpr double kHeadphoneActionReenableDelay = 0.2;
constexpr double kGenieInset = 13.0;
constexpr double kPlayerHeight = 64.0;
constexpr uint16_t kRewindKey = 20;
constexpr uint16_t kFastKey = 19;
constexpr uint16_t kPlayKey = 16;

std::shared_ptr<fnd::UserDefaults> store() {
    return fnd::UserDefaults::standardUserDefaults();
}

bool registeringBool(const char* key, bool defaultValue) {
    return OVDefaults::sharedDefaults()->boolForKey(key, defaultValue);
}

template <typename T> std::shared_ptr<T> instantiateInitial(std::string_view storyboard) {
    auto board = ui::Storyboard::storyboardWithName(storyboard);
    return board ? std::dynamic_pointer_cast<T>(board->instantiateInitialController()) : nullptr;
}

template <typename T> std::shared_ptr<T> instantiateScene(std::string_view storyboard, std::string_view scene) {
    auto board = ui::Storyboard::storyboardWithName(storyboard);
    return board ? std::dynamic_pointer_cast<T>(board->instantiateControllerWithIdentifier(scene)) : nullptr;
}

// Through the analytics front, which sends nothing once the user opted out.
void trackEvent(int64_t event, const fnd::Dictionary& properties) {
    OVAnalyticsManager::sharedManager()->trackWithEvent(event, properties);
}

void activate(std::string_view format, const std::string& key, ui::View& view) {
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, {{key, &view}}));
}

void removeView(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller && controller->isViewLoaded()) {
        controller->view()->removeFromSuperview();
    }
}

// A permission window that only logs, while the alerts subsystem has installed none.
class LoggedPermissionNotice : public OVPermissionNotice {
public:
    explicit LoggedPermissionNotice(bool deniedFromAlert) : deniedFromAlert_(deniedFromAlert) {}
    void showUI() override {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "audio-input access refused (%s); no permission window",
                         deniedFromAlert_ ? "at the prompt" : "earlier");
    }

private:
    bool deniedFromAlert_;
};

// The headphone pop-over reports to the router through this, held by the router.
class HeadphonePopOverDelegate : public OVPopOverWindowControllerDelegate {
public:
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

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

OVRouter::OVRouter() {
    // The director posts device switches from wherever it learns of them; the router acts on the main thread.
    deviceSwitchObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDirector::kOutputDeviceSwitchNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& notification) {
            if (fnd::DispatchQueue::isMainThread()) {
                handleOutputDeviceSwitch(&notification);
                return;
            }
            std::weak_ptr<OVRouter> weak = weak_from_this();
            fnd::DispatchQueue::main()->async([weak, notification] {
                if (auto router = weak.lock()) {
                    router->handleOutputDeviceSwitch(&notification);
                }
            });
        });
}

OVRouter::~OVRouter() {
    fnd::NotificationCenter::defaultCenter().remove(deviceSwitchObservation_);
}

std::shared_ptr<OVRouter> OVRouter::install() {
    auto router = std::make_shared<OVRouter>();
    OVRouterBase::setShared(router);
    return router;
}

OVRouter& OVRouter::sharedRouter() {
    if (auto* router = dynamic_cast<OVRouter*>(&OVRouterBase::shared())) {
        return *router;
    }
    return *install();
}

// ---- Screens.

void OVRouter::enterScreen(OVActiveScreen screen) {
    previousScreen_ = activeScreen_;
    activeScreen_ = screen;
}

void OVRouter::leaveScreen() {
    activeScreen_ = previousScreen_;
}

const std::shared_ptr<ui::ActionTarget>& OVRouter::updateController() {
    if (!updateController_) {
        updateController_ = ui::ClassRegistry::make("OVUpdateController");
    }
    return updateController_;
}

OVPlayerControl& OVRouter::playerControl() {
    if (!playerControl_) {
        playerControl_ = ui::ClassRegistry::make<OVPlayerControl>("OVPlayerVM");
        if (!playerControl_) {
            playerControl_ = std::make_shared<OVPlayerControl>();
        }
    }
    return *playerControl_;
}

OVRouter::AudioSide OVRouter::audioSideOrDefaults() const {
    AudioSide side = audioSide_;
    if (!side.accessState) {
        side.accessState = [] { return OrvoDeviceManager::shared()->isSystemwideEnabled(); };
    }
    if (!side.requestAccess) {
        side.requestAccess = [](std::function<void(bool)> completion) {
            OrvoDeviceManager::shared()->requestMicrophoneAccess(std::move(completion));
        };
    }
    if (!side.activeDeviceId) {
        side.activeDeviceId = [] { return OrvoDeviceManager::shared()->activeDeviceId(); };
    }
    if (!side.outputDeviceState) {
        side.outputDeviceState = [](hal::ObjectID device) -> std::optional<int64_t> {
            const auto& player = OrvoDirector::director().systemPlayer();
            if (!player) {
                return std::nullopt;
            }
            return static_cast<int64_t>(player->systemwideOutputDeviceState(device));
        };
    }
    if (!side.defaultOutputDevice) {
        side.defaultOutputDevice = [] { return defaultOutputDevice(); };
    }
    if (!side.virtualDeviceId) {
        side.virtualDeviceId = [] {
            auto manager = OrvoDeviceManager::shared();
            if (manager->orvoDeviceId() == 0) {
                manager->setOrvoDeviceId(OrvoDeviceManager::virtualDeviceId());
            }
            return manager->orvoDeviceId();
        };
    }
    if (!side.isVirtualOutputDevice) {
        side.isVirtualOutputDevice = [](hal::ObjectID device) { return ::isVirtualOutputDevice(device); };
    }
    if (!side.isSystemWideEnabled) {
        side.isSystemWideEnabled = [] { return OrvoDirector::director().isSystemWideEnabled(); };
    }
    return side;
}

// ---- The main window.

void OVRouter::createMainWindowControllerIfNeeded() {
    if (mainWindowController_) {
        return;
    }
    mainWindowController_ = instantiateScene<OVMainWindowController>(OVMainWindowController::kStoryboardName,
                                                                     OVMainWindowController::kSceneIdentifier);
    if (!mainWindowController_) {
        fnd::Log::error(kLogComponent, "the storyboard \"Main\" gave no main window controller");
    }
}

OVMainContent* OVRouter::ov_mainViewController() {
    createMainWindowControllerIfNeeded();
    if (!mainWindowController_) {
        return nullptr;
    }
    return dynamic_cast<OVMainContent*>(mainWindowController_->contentViewController().get());
}

void OVRouter::showMainWindow() {
    ++showGeneration_;
    OVServiceLocator::sharedServiceLocator().serviceFinder().startAudioLevelMonitoringWith(2);
    createMainWindowControllerIfNeeded();
    if (!mainWindowController_) {
        return;
    }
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
    if (!window->isVisible()) {
        mainWindowController_->showWindow(nullptr);
    }
    window->center();
    window->makeKeyAndOrderFront();
    window->orderFront();
    ui::Application::shared().activateIgnoringOtherApps(true);
    window->setCanHide(false);
}

bool OVRouter::isMainWindowVisible() const {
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

void OVRouter::closeAuxiliaryWindows() {
    if (isHeadphoneUIPresented_) {
        closeHeadphoneProfilePopover();
    }
    activeScreen_ = OVActiveScreen::eMainScreen;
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
    animateMainWindowIntoStatusItem();
    reportWindowSessionState();
    closeFeatureTipsDescriptionWindow();
    closeSurroundExtensionCommunicationWC();
}

void OVRouter::animateMainWindowIntoStatusItem() {
    std::weak_ptr<OVRouter> weak = weak_from_this();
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
    const ui::Rect inWindow = button->convertRectToView(button->frame(), nullptr);
    const ui::Rect onScreen = button->window()->convertRectToScreen(inWindow).insetBy(kGenieInset, 0);
    const ui::Rect destination{onScreen.origin.x - 4, onScreen.origin.y - 1, onScreen.size.width, 1};
    if (closeAnimation_) {
        closeAnimation_(window, destination, kGenieDuration, release);
        return;
    }
    auto animator = std::make_shared<OVGenieWindowAnimator>(window);
    animator->genieInTransitionWithDuration(kGenieDuration, destination, ui::GenieEdge::Top, release);
}

void OVRouter::releaseMainWindow() {
    volumeBoostViewController_.reset();
    effectsViewController_.reset();
    playerViewController_.reset();
    equalizerViewController_.reset();
    titleBarViewController_.reset();
    threeDSurroundController_.reset();
    pinnedSurroundView_.reset();
    if (mainWindowController_) {
        if (auto* content = dynamic_cast<OVMainContent*>(mainWindowController_->contentViewController().get())) {
            content->tearDown();
        }
    }
    mainWindowController_.reset();
}

bool OVRouter::confirmDockVisibilityOnClose() {
    auto defaults = store();
    if (registeringBool(kVisibilityOfDock, false)) {
        defaults->setBool(kDockAlertHandler, false);
        return true;
    }
    if (!registeringBool(kDockAlertHandler, true)) {
        return true;
    }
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

bool OVRouter::applyDockVisibility() {
    if (registeringBool(kVisibilityOfDock, false)) {
        fnd::DispatchQueue::main()->after(kDockPolicyDelay, [] {
            ui::Application::shared().setActivationPolicy(ui::Application::ActivationPolicy::Accessory);
        });
        return true;
    }
    auto& app = ui::Application::shared();
    const auto bringForward = [this] {
        if (const auto window = getAppWindow()) {
            window->makeKeyAndOrderFront();
            window->orderFront();
        }
    };
    bringForward();
    app.activateIgnoringOtherApps(true);
    app.setActivationPolicy(ui::Application::ActivationPolicy::Regular);
    app.activateIgnoringOtherApps(true);
    bringForward();
    return true;
}

// ---- Panels.

void OVRouter::pinToContainer(ui::View& view, ui::View& container, const std::string& key) {
    container.addSubview(view.shared_from_this());
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-0-[" + key + "]-0-|", key, view);
    activate("V:|-0-[" + key + "]-0-|", key, view);
}

void OVRouter::showVolumeBoostPanel() {
    loadVolumeBoostPanel();
}

void OVRouter::loadVolumeBoostPanel() {
    volumeBoostViewController_ = instantiateInitial<OVVolumeBoostPanel>("OVGainLift");
    OVMainContent* content = ov_mainViewController();
    if (!volumeBoostViewController_ || !content || !content->gainLiftContainerView()) {
        return;
    }
    pinToContainer(*volumeBoostViewController_->view(), *content->gainLiftContainerView(), "volumeBoostView");
}

void OVRouter::loadEffectsPanel() {
    effectsViewController_ = instantiateInitial<OVEffectsPanel>("OVEffects");
    OVMainContent* content = ov_mainViewController();
    if (!effectsViewController_ || !content || !content->effectsContainerView()) {
        return;
    }
    pinToContainer(*effectsViewController_->view(), *content->effectsContainerView(), "effectsView");
}

void OVRouter::loadEqualizerPanel() {
    equalizerViewController_ = instantiateInitial<OVEqualizerPanel>("OVEqualizer");
    OVMainContent* content = ov_mainViewController();
    if (!equalizerViewController_ || !content || !content->equalizerContainerView()) {
        return;
    }
    pinToContainer(*equalizerViewController_->view(), *content->equalizerContainerView(), "equalizerView");
}

void OVRouter::loadTitleBar() {
    titleBarViewController_ = instantiateInitial<OVTitleBarPanel>("OVTitleBar");
    OVMainContent* content = ov_mainViewController();
    if (!titleBarViewController_ || !content || !content->titleBarContainerView()) {
        return;
    }
    titleBarViewController_->setCurrentWindow(mainWindowController_->window());
    if (ui::LayoutConstraint* height = content->titlebarContainerHeightConstraint()) {
        height->setConstant(kTitleBarHeight);
    }
    pinToContainer(*titleBarViewController_->view(), *content->titleBarContainerView(), "titleView");
}

void OVRouter::loadPlayerPanel() {
    playerViewController_ = instantiateInitial<OVPlayerPanel>("OVPlayerStoryboard");
    OVMainContent* content = ov_mainViewController();
    if (!playerViewController_ || !content || !content->playerContainerView()) {
        return;
    }
    ui::View& player = *playerViewController_->view();
    content->playerContainerView()->addSubview(player.shared_from_this());
    player.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-27-[playerView]-27-|", "playerView", player);
    activate("V:[playerView(64)]-15-|", "playerView", player);
}

void OVRouter::embedInMainContent(ui::View& view, ui::View& container) {
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    if (view.superview() != &container) {
        container.addSubview(view.shared_from_this());
    }
    using ui::LayoutAttribute;
    const std::pair<LayoutAttribute, double> edges[] = {{LayoutAttribute::Trailing, 0.0},
                                                        {LayoutAttribute::Leading, 0.0},
                                                        {LayoutAttribute::Top, kTitleBarHeight},
                                                        {LayoutAttribute::Bottom, 0.0}};
    for (const auto& [attribute, constant] : edges) {
        container.addConstraint(ui::LayoutConstraint::constraintWithItem(&view, attribute, ui::LayoutRelation::Equal,
                                                                         &container, attribute, 1.0, constant));
    }
}

void OVRouter::setBackButtonHidden(bool hidden) {
    if (!titleBarViewController_) {
        return;
    }
    if (ui::View* back = titleBarViewController_->backButton()) {
        back->setHidden(hidden);
    }
}

// ---- Effects on and off, 3D surround.

void OVRouter::showEffectsOnState() {
    if (!mainWindowController_) {
        return;
    }
    if (volumeBoostViewController_) {
        for (ui::View* view : {volumeBoostViewController_->orvoButton(), volumeBoostViewController_->orvoOnLabel()}) {
            if (view) {
                view->setHidden(false);
            }
        }
    }
    if (OVMainContent* content = ov_mainViewController()) {
        content->hideEffectsOffOverlay();
        content->showSectionOverlays(false);
    }
}

void OVRouter::showEffectsOffState() {
    if (!mainWindowController_) {
        return;
    }
    if (volumeBoostViewController_) {
        for (ui::View* view : {volumeBoostViewController_->orvoButton(), volumeBoostViewController_->orvoOnLabel()}) {
            if (view) {
                view->setHidden(true);
            }
        }
    }
    if (OVMainContent* content = ov_mainViewController()) {
        content->showSectionOverlays(true);
        content->showEffectsOffOverlay();
    }
}

void OVRouter::showThreeDSurroundPanel() {
    enterScreen(OVActiveScreen::eThreeDScreen);
    const bool existed = threeDSurroundController_ != nullptr;
    if (!existed) {
        threeDSurroundController_ = instantiateScene<OVThreeDSurroundPanel>("OV3DSurround", "OV3DSurround");
    }
    OVMainContent* content = ov_mainViewController();
    if (!threeDSurroundController_ || !content || !content->surroundContainerView()) {
        return;
    }
    ui::View* surround = content->surroundContainerView();
    ui::View* equalizer = content->equalizerContainerView();
    ui::View* effects = content->effectsContainerView();
    const std::shared_ptr<ui::View>& panel = threeDSurroundController_->view();
    // Pinned once per panel view: a second opening finds the constraints in place.
    if (pinnedSurroundView_ != panel) {
        pinToContainer(*panel, *surround, "threeView");
        pinnedSurroundView_ = panel;
    }
    surround->setHidden(false);
    surround->setAlphaValue(0.0);
    std::weak_ptr<ui::View> weakEqualizer = equalizer ? equalizer->shared_from_this() : nullptr;
    std::weak_ptr<ui::View> weakEffects = effects ? effects->shared_from_this() : nullptr;
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setDuration(kCrossFadeDuration);
            surround->animator().setAlphaValue(1.0);
            for (ui::View* view : {equalizer, effects}) {
                if (view) {
                    view->animator().setAlphaValue(0.0);
                }
            }
        },
        [weakEqualizer, weakEffects] {
            for (const auto& weak : {weakEqualizer, weakEffects}) {
                if (auto view = weak.lock()) {
                    view->setHidden(true);
                }
            }
        });
    if (existed) {
        threeDSurroundController_->redrawSpeakerLayout();
    }
}

void OVRouter::hideThreeDSurroundPanel() {
    OVMainContent* content = mainWindowController_ ? ov_mainViewController() : nullptr;
    if (activeScreen_ == OVActiveScreen::eThreeDScreen) {
        leaveScreen();
    }
    if (!content || !content->surroundContainerView()) {
        return;
    }
    ui::View* surround = content->surroundContainerView();
    ui::View* equalizer = content->equalizerContainerView();
    ui::View* effects = content->effectsContainerView();
    for (ui::View* view : {equalizer, effects}) {
        if (view) {
            view->setHidden(false);
        }
    }
    std::weak_ptr<ui::View> weakSurround = surround->shared_from_this();
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setDuration(kCrossFadeDuration);
            surround->animator().setAlphaValue(0.0);
            for (ui::View* view : {equalizer, effects}) {
                if (view) {
                    view->animator().setAlphaValue(1.0);
                }
            }
        },
        [weakSurround] {
            if (auto view = weakSurround.lock()) {
                view->setHidden(true);
            }
        });
}

void OVRouter::trackThreeDSettingsClosed() {
    trackEvent(kThreeDSettingsClosedEvent,
               OVSessionStateReport::dictionary(OVSessionStateReport::threeDSettingsState(sessionSources_)));
}

// ---- Library browser.

void OVRouter::animatePlayerContainerHeight(double height, bool animated, std::function<void()> completion) {
    OVMainContent* content = ov_mainViewController();
    ui::LayoutConstraint* constraint = content ? content->playerContainerViewHeight() : nullptr;
    if (!animated || !constraint) {
        if (constraint) {
            constraint->setConstant(height);
        }
        completion();
        return;
    }
    ui::AnimationContext::runAnimationGroup(
        [constraint, height](ui::AnimationContext&) { constraint->animator().setConstant(height); },
        std::move(completion));
}

void OVRouter::openBrowser(bool animated, const std::optional<OVMediaItemRef>& item) {
    store()->setBool(kRadioStationAlertShown, false);
    browserViewController_ = ui::ClassRegistry::make<OVBrowserPanel>("OVMusicBrowserController");
    OVMainContent* content = ov_mainViewController();
    if (!browserViewController_ || !content || !content->playerContainerView()) {
        return;
    }
    ui::View* container = content->playerContainerView();
    if (auto browserView = browserViewController_->browserContainerView()) {
        const ui::View* first = container->subviews().empty() ? nullptr : container->subviews().front().get();
        container->addSubview(browserView, ui::OrderingMode::Below, first);
    }
    browserViewController_->loadBrowsers(item);
    browserViewController_->layoutBrowserView(kBrowserHeight);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    if (animated && playerViewController_) {
        playerViewController_->setPlaylistButtonEnabled(false);
    }
    animatePlayerContainerHeight(kBrowserHeight, animated, [weak, animated] {
        auto router = weak.lock();
        if (!router || !router->playerViewController_) {
            return;
        }
        if (animated) {
            router->playerViewController_->setPlaylistButtonEnabled(true);
        }
        router->playerViewController_->updateLibraryButtonImage();
    });
}

void OVRouter::closeBrowser(bool animated, std::function<void()> completion) {
    double height = kPlayerHeight;
    if (playerViewController_ && playerViewController_->isViewLoaded()) {
        height = playerViewController_->view()->frame().size.height;
    }
    if (animated && playerViewController_) {
        playerViewController_->setPlaylistButtonEnabled(false);
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    animatePlayerContainerHeight(height, animated, [weak, animated, completion = std::move(completion)] {
        if (auto router = weak.lock()) {
            if (router->browserViewController_) {
                if (auto view = router->browserViewController_->browserContainerView()) {
                    view->removeFromSuperview();
                }
            }
            router->browserViewController_.reset();
            if (router->playerViewController_) {
                if (animated) {
                    router->playerViewController_->setPlaylistButtonEnabled(true);
                }
                router->playerViewController_->updateLibraryButtonImage();
            }
        }
        if (completion) {
            completion();
        }
    });
}

void OVRouter::openLibraryBrowser(bool animated, const std::optional<OVMediaItemRef>& item) {
    store()->setBool(kBrowserState, true);
    openBrowser(animated, item);
    isLibraryScreenOpen_ = true;
    if (playerViewController_) {
        playerViewController_->setUseBlurredBackground(true);
    }
}

void OVRouter::toggleBrowser(bool animated) {
    previousScreen_ = activeScreen_;
    if (!browserViewController_) {
        activeScreen_ = OVActiveScreen::eLibraryScreen;
        openLibraryBrowser(animated, std::nullopt);
        return;
    }
    activeScreen_ = OVActiveScreen::eMainScreen;
    store()->setBool(kBrowserState, false);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    closeBrowser(animated, [weak] {
        if (auto router = weak.lock()) {
            router->libraryBrowserDidClose();
        }
    });
}

void OVRouter::libraryBrowserDidClose() {
    isLibraryScreenOpen_ = false;
    if (playerViewController_) {
        playerViewController_->setUseBlurredBackground(false);
    }
}

void OVRouter::showLibraryCollection(bool animated, const std::string& identifier, int16_t type,
                                     const std::optional<OVMediaItemRef>& item) {
    const fnd::Dictionary selection{{"CollectionType", fnd::Value(static_cast<int64_t>(type))},
                                    {"Identifier", fnd::Value(identifier)}};
    store()->setDictionary(kSelectedCollectionIdentifier, selection);
    if (browserViewController_) {
        browserViewController_->selectSource(selection, item);
        return;
    }
    enterScreen(OVActiveScreen::eLibraryScreen);
    openLibraryBrowser(animated, item);
}

void OVRouter::showAllSongs(bool animated, const std::string& identifier) {
    const fnd::Dictionary selection{{"CollectionType", fnd::Value(int64_t{0})}, {"Identifier", fnd::Value(identifier)}};
    enterScreen(OVActiveScreen::eLibraryScreen);
    if (browserViewController_) {
        browserViewController_->selectSource(selection, std::nullopt);
    } else {
        openLibraryBrowser(animated, std::nullopt);
    }
}

void OVRouter::removeLibraryBrowser() {
    if (!browserViewController_) {
        return;
    }
    if (auto view = browserViewController_->browserContainerView()) {
        view->removeFromSuperview();
    }
    browserViewController_.reset();
}

// ---- Launch.

void OVRouter::startAudioAfterAccessCheck() {
    const AudioSide side = audioSideOrDefaults();
    if (side.accessState() != OVDeviceAccessState::microphoneNotDetermined) {
        startAudioServices();
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    side.requestAccess([weak](bool denied) {
        auto router = weak.lock();
        if (!router) {
            return;
        }
        router->startAudioServices();
        if (denied) {
            router->showPermissionNotice(true);
        }
    });
}

void OVRouter::startAudioServices() {
    if (const auto& begin = OVCoreEnvironment::current().directorBegin) {
        begin();
    }
    statusItemController_ =
        statusBar_ ? std::make_shared<OVStatusItemController>(*statusBar_) : std::make_shared<OVStatusItemController>();
    statusItemController_->setUpStatusItem();
    statusItemReady_ = true;
    if (const auto& hotkeys = OVRouterEnvironment::current().beginHotkeyHandling) {
        hotkeys();
    }
    scheduleOutsideDriverCheck();
}

void OVRouter::scheduleOutsideDriverCheck() {
    if (!fnd::FileSystem::exists(outsideDriverPath_) || !registeringBool(kHearAppAlertKey, true)) {
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    fnd::DispatchQueue::main()->after(kOutsideDriverCheckDelay, [weak] {
        auto router = weak.lock();
        if (!router || !router->audioSideOrDefaults().isSystemWideEnabled()) {
            return;
        }
        fnd::DispatchQueue::main()->after(kOutsideDriverAlertDelay, [] {
            if (const auto& alert = OVRouterEnvironment::current().showIncompatibleAudioAppsAlert) {
                alert();
            } else {
                fnd::Log::info(kLogComponent, "an outside audio-enhancement driver is installed");
            }
            store()->setBool(kHearAppAlertKey, false);
        });
    });
}

void OVRouter::showPermissionNotice(bool deniedFromAlert) {
    if (!devicePermissionUIController_) {
        std::weak_ptr<OVRouter> weak = weak_from_this();
        auto closed = [weak] {
            if (auto router = weak.lock()) {
                router->ovHandlePostCloseDeviceAccessDeinedAlert();
            }
        };
        if (const auto& make = OVRouterEnvironment::current().makePermissionNotice) {
            devicePermissionUIController_ = make(deniedFromAlert, closed);
        }
        if (!devicePermissionUIController_) {
            devicePermissionUIController_ = std::make_shared<LoggedPermissionNotice>(deniedFromAlert);
        }
    }
    devicePermissionUIController_->showUI();
}

void OVRouter::ovHandlePostCloseDeviceAccessDeinedAlert() {
    fnd::DispatchQueue::main()->async([notice = std::move(devicePermissionUIController_)] {});
}

OVDeviceAccessState OVRouter::deviceAccessState() const {
    return audioSideOrDefaults().accessState();
}

void OVRouter::showUnsupportedDriverNotice(std::function<void()> closed) {
    const auto& make = OVRouterEnvironment::current().makeUnsupportedDriverNotice;
    if (!make) {
        fnd::Log::info(kLogComponent, "unsupported-driver notice: no notices installed");
        return;
    }
    // The notice tells from inside its own close; it goes once that has returned, and only if no later notice
    // has taken its place.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    std::weak_ptr<int> weakToken = token;
    auto notice = make([weak, weakToken, closed = std::move(closed)] {
        if (closed) {
            closed();
        }
        auto router = weak.lock();
        if (!router || weakToken.expired()) {
            return;
        }
        fnd::DispatchQueue::main()->async([held = std::move(router->unsupportedDriverNotification_),
                                           token = std::move(router->unsupportedDriverToken_)] {});
    });
    if (!notice) {
        return;
    }
    unsupportedDriverNotification_ = notice;
    unsupportedDriverToken_ = std::move(token);
    notice->showNotice();
}

void OVRouter::setTestConfigInfo(std::optional<bool> identifySource) {
    fnd::Value info;
    if (identifySource) {
        info = fnd::Value::dictionary();
        info.set("identify_source", *identifySource);
    }
    testConfigInfo_ = info;
    if (const auto& player = OrvoDirector::director().systemPlayer()) {
        player->setTestConfig(std::move(info));
    }
}

void OVRouter::handleOutputDeviceSwitch(const fnd::NotificationCenter::Notification* notification) {
    const AudioSide side = audioSideOrDefaults();
    if (side.accessState() != OVDeviceAccessState::enabled) {
        return;
    }
    std::optional<uint32_t> device;
    if (notification) {
        const fnd::Value& value = notification->userInfo[OrvoDirector::kDeviceIDKey];
        if (value.isInteger() && value.intValue() >= 0 &&
            value.intValue() <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
            device = static_cast<uint32_t>(value.intValue());
        }
    }
    if (device && ovNotificationWC_ && ovNotificationWC_->deviceID() == *device) {
        return;
    }
    if (ovNotificationWC_) {
        ovNotificationWC_->setDeviceID(0);
        ovNotificationWC_->hideNotice();
    }
    bool due = false;
    if (registeringBool(kDeviceUpdateNotification, false)) {
        const hal::ObjectID active = side.activeDeviceId();
        const std::optional<int64_t> state = side.outputDeviceState(active);
        const bool switchNotAllowed = state && *state == 3 && side.defaultOutputDevice() != side.virtualDeviceId();
        due = switchNotAllowed || ((!state || *state == 0) && side.isVirtualOutputDevice(active));
    }
    if (!due) {
        ovNotificationWC_.reset();
        return;
    }
    if (!ovNotificationWC_) {
        std::weak_ptr<OVRouter> weak = weak_from_this();
        if (const auto& make = OVRouterEnvironment::current().makeDeviceNotice) {
            ovNotificationWC_ = make([weak] {
                if (auto router = weak.lock()) {
                    // The notice tells from inside its own dismissal; it goes once that has returned.
                    fnd::DispatchQueue::main()->async([notice = std::move(router->ovNotificationWC_)] {});
                }
            });
        }
        if (!ovNotificationWC_) {
            fnd::Log::info(kLogComponent, "output-device notice due; no notice window installed");
            return;
        }
    }
    ovNotificationWC_->showNotice(device);
}

// ---- Media files.

const std::vector<std::string>& OVRouter::supportedAllMediaFiles() {
    static const std::vector<std::string> formats = [] {
        // "aifc" is the AIFF-C extension (listed once as a misspelt "afic", which no file carries).
        const std::vector<std::string> lower = {"mp3",  "alac", "ogg",  "m4a", "aiff", "aif", "caf", "wav", "ac3",
                                                "flac", "aac",  "aifc", "dff", "dsf",  "ape", "ogg", "tta", "3gp"};
        std::vector<std::string> all;
        for (const std::string& format : lower) {
            all.push_back(format);
            all.push_back(uppercased(format));
        }
        return all;
    }();
    return formats;
}

void OVRouter::openMediaFiles(const std::vector<std::string>& paths, std::function<void(bool)> completion) {
    const std::vector<std::string>& supported = supportedAllMediaFiles();
    std::vector<std::string> accepted;
    std::vector<std::string> unsupported;
    for (const std::string& path : paths) {
        const fnd::Url url = fnd::Url::fileURLWithPath(path);
        const std::string extension = url.pathExtension();
        if (std::find(supported.begin(), supported.end(), lowercased(extension)) != supported.end()) {
            accepted.push_back(path);
        } else if (!extension.empty() &&
                   std::find(unsupported.begin(), unsupported.end(), extension) == unsupported.end()) {
            unsupported.push_back(extension);
        }
    }
    if (!unsupported.empty()) {
        if (const auto& alert = OVRouterEnvironment::current().showUnsupportedMediaTypeAlert) {
            alert(unsupported);
        } else {
            fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "%zu unsupported media types", unsupported.size());
        }
    }
    if (accepted.empty()) {
        // The caller hears that nothing opened rather than waiting for ever.
        if (completion) {
            completion(false);
        }
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    playerControl().collectMediaItems(accepted, [weak, completion](std::optional<std::vector<OVMediaItemRef>> items) {
        if (auto router = weak.lock()) {
            router->importOpenedFiles(std::move(items), completion);
        }
    });
}

void OVRouter::importOpenedFiles(std::optional<std::vector<OVMediaItemRef>> items,
                                 std::function<void(bool)> completion) {
    if (!items || items->empty()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    if (items->size() > 1) {
        playerControl().addToUpNext(std::vector<OVMediaItemRef>(items->begin() + 1, items->end()));
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    const std::vector<OVMediaItemRef> all = *items;
    playerControl().importOpenedItem(all.front(), [weak, all, completion](bool success) {
        if (auto router = weak.lock()) {
            router->playOpenedItems(success, all, completion);
        }
    });
}

void OVRouter::playOpenedItems(bool success, const std::vector<OVMediaItemRef>& items,
                               std::function<void(bool)> completion) {
    const auto finish = [&completion](bool result) {
        if (completion) {
            completion(result);
        }
    };
    if (!success || items.empty()) {
        finish(false);
        return;
    }
    const int64_t launchType = OVAppState::sharedAppState().launchTypeForUI();
    const bool firstRun = launchType == OVAppState::kVersionChanged || launchType == OVAppState::kFirstLaunch;
    if (firstRun && OVAppStateRegistry::appStateRegistry().launchState() != OVServiceStage::eLaunchApp) {
        store()->setString(kMusicPlayerActiveItemIden, items.front().identifier);
        finish(true);
        return;
    }
    OVPlayerControl& player = playerControl();
    player.setShouldAutoPlay(true);
    player.clearCurrentItem();
    player.playOpenedItem(items.front());
    if (isMainWindowVisible()) {
        showAllSongs(true, kAllSongs);
    } else {
        store()->setBool(kBrowserState, true);
        showMainWindow();
    }
    finish(true);
}

// ---- Reports.

OVSessionReport OVRouter::sessionState() const {
    OVSessionStateReport::Sources sources = sessionSources_;
    if (!sources.systemWideEnabled) {
        sources.systemWideEnabled = [side = audioSideOrDefaults()] {
            return side.accessState() == OVDeviceAccessState::enabled;
        };
    }
    if (!sources.eqSliderValue) {
        sources.eqSliderValue = [equalizer = equalizerViewController_]() -> std::optional<float> {
            if (!equalizer) {
                return std::nullopt;
            }
            return equalizer->presetValueIncrementerValue();
        };
    }
    return OVSessionStateReport::sessionState(sources);
}

void OVRouter::reportWindowSessionState() {
    const std::optional<std::string> installed = OVAppTranslocator::appOriginalURL();
    if (!installed || !fnd::FileSystem::exists(*installed)) {
        return;
    }
    trackEvent(kMainWindowClosedEvent, OVSessionStateReport::dictionary(sessionState()));
}

void OVRouter::beginSession(const std::string& playerName) {
    playbackSessions_.try_emplace(playerName, playerName).first->second.start();
}

void OVRouter::endSession(const std::string& playerName) {
    if (auto entry = playbackSessions_.find(playerName); entry != playbackSessions_.end()) {
        entry->second.endSession();
    }
}

void OVRouter::concludeEndSessions() {
    for (auto& [name, session] : playbackSessions_) {
        session.endSession();
    }
}

// ---- Pages.

void OVRouter::showSetting(int page, int titleBarArgument) {
    if (!mainWindowController_) {
        showMainWindow();
    }
    if (titleBarViewController_) {
        titleBarViewController_->showPageTitle(page, titleBarArgument, false);
    }
    returnToPreviousScreen();
    enterScreen(OVActiveScreen::eSettingScreen);
    OVMainContent* content = ov_mainViewController();
    std::shared_ptr<OVPagePanel> shown;
    if (page == 0) {
        trackEvent(kAboutEvent, fnd::Dictionary{{"Vendor Name", fnd::Value(OVConfig::resellerName())}});
        if (OVConfig::useSandboxBasedSettingsScreen()) {
            appStoreSettingController_ = instantiateInitial<OVPagePanel>("OVAppstoreSettings");
            shown = appStoreSettingController_;
        } else {
            registerSettingController_ = instantiateInitial<OVPagePanel>("OVOrvoSettings");
            shown = registerSettingController_;
        }
    } else {
        otherSettingController_ = instantiateInitial<OVPagePanel>("OVSettingsView");
        shown = otherSettingController_;
    }
    if (shown && content) {
        embedInMainContent(*shown->view(), *content->view());
    }
    if (page != 0 && registeringBool(OVDefaults::kRemoteTutorialShouldShow, true)) {
        if (const auto& tutorial = OVRouterEnvironment::current().showRemoteTutorial) {
            tutorial();
        } else {
            fnd::Log::info(kLogComponent, "remote-control tutorial due; no tutorial installed");
        }
    }
}

void OVRouter::showSettingsScreen(const std::optional<std::string>& identifier, int page, int titleBarArgument) {
    showSetting(page, titleBarArgument);
    if (identifier && page != 0 && otherSettingController_) {
        otherSettingController_->openScreen(*identifier);
    }
}

void OVRouter::returnToPreviousScreen() {
    activeScreen_ = previousScreen_;
    if (effectsViewController_) {
        effectsViewController_->scrollToFirstActiveEffect();
    }
    if (registerSettingController_) {
        removeView(registerSettingController_);
        registerSettingController_.reset();
    }
    if (otherSettingController_) {
        removeView(otherSettingController_);
        otherSettingController_.reset();
        reportSettingsState();
    }
    if (appStoreSettingController_) {
        removeView(appStoreSettingController_);
        appStoreSettingController_.reset();
    }
}

void OVRouter::reportSettingsState() {
    const auto defaults = OVDefaults::sharedDefaults();
    const auto onOff = OVSessionStateReport::onOff;
    trackEvent(kSettingsEvent,
               fnd::Dictionary{
                   {"Launch At Login State", fnd::Value(onOff(store()->boolForKey("ShowOrvoAtLoginWebsite")))},
                   {"Show Dock Icon", fnd::Value(onOff(!registeringBool(kVisibilityOfDock, false)))},
                   {"Sleep When Idle", fnd::Value(onOff(defaults->isPreventSleepEnabled()))},
                   {"Feedback When Audio Level Changed", fnd::Value(onOff(registeringBool("PlayFeedback", false)))},
                   {"Enable Visual Feedback Overlay", fnd::Value(onOff(registeringBool("EnableVisualFeedback", true)))},
                   {"Enable Cross Fade", fnd::Value(onOff(registeringBool("ovcrossfadeState", false)))},
               });
}

void OVRouter::checkForUpdates() {
    if (auto* checker = dynamic_cast<OVUpdateChecking*>(updateController().get())) {
        checker->checkForUpdates();
    } else {
        fnd::Log::info(kLogComponent, "update check requested; no update controller installed");
    }
}

void OVRouter::focusPresetNameField() {
    if (equalizerViewController_) {
        equalizerViewController_->focusPresetNameField();
    }
}

void OVRouter::showPrivacy() {
    privacyController_ = instantiateInitial<OVPagePanel>("OVGDPRStoryboard");
    std::shared_ptr<OVPagePanel> host = otherSettingController_;
    if (!host) {
        host = OVConfig::useSandboxBasedSettingsScreen() ? appStoreSettingController_ : registerSettingController_;
    }
    if (!host) {
        // Opened only from the settings or About page; with neither on screen there is nowhere to show it.
        fnd::Log::info(kLogComponent, "privacy page requested with no settings or About page shown; ignored");
        privacyController_.reset();
        return;
    }
    if (!privacyController_) {
        return;
    }
    ui::View& view = *privacyController_->view();
    host->view()->addSubview(view.shared_from_this());
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-0-[conView]-0-|", "conView", view);
    activate("V:|-0-[conView]-0-|", "conView", view);
}

void OVRouter::showFeatureTipsInFullscreen() {
    if (!featureTipsViewController_) {
        featureTipsViewController_ = instantiateInitial<OVPagePanel>("OVFeatureTipsView");
    }
    if (titleBarViewController_) {
        titleBarViewController_->showTipsTitle();
    }
    enterScreen(OVActiveScreen::eFeatureTipsWebScreen);
    OVMainContent* content = ov_mainViewController();
    if (!featureTipsViewController_ || !content) {
        return;
    }
    ui::View& tips = *featureTipsViewController_->view();
    tips.setFrameSize(content->view()->bounds().size);
    embedInMainContent(tips, *content->view());
    featureTipsViewController_->showTipsList();
}

void OVRouter::closeFeatureTips() {
    leaveScreen();
    if (featureTipsViewController_) {
        removeView(featureTipsViewController_);
        featureTipsViewController_.reset();
    }
}

void OVRouter::showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName) {
    if (!featureTipsDescriptionWindowController_) {
        featureTipsDescriptionWindowController_ =
            ui::ClassRegistry::make<ui::WindowController>("OVFeatureTipsDescriptionWC");
    }
    if (!featureTipsDescriptionWindowController_) {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "tip description \"%s\" requested; no window installed",
                         nibName.c_str());
        return;
    }
    featureTipsDescriptionWindowController_->window()->setTitle(nibName);
    featureTipsDescriptionWindowController_->showWindow(nullptr);
}

void OVRouter::closeFeatureTipsDescriptionWindow() {
    if (featureTipsDescriptionWindowController_ && featureTipsDescriptionWindowController_->isWindowLoaded()) {
        featureTipsDescriptionWindowController_->close();
    }
}

void OVRouter::showProductPromotionWindow() {
    if (!productPromotionController_) {
        productPromotionController_ = ui::ClassRegistry::make<ui::WindowController>("OVProductPromotionController");
    }
    if (productPromotionController_) {
        productPromotionController_->showWindow(nullptr);
    }
}

// ---- Secondary windows.

void OVRouter::showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) {
    if (!mainWindowController_) {
        showMainWindow();
    }
    if (!surroundExtensionPanel_) {
        surroundExtensionPanel_ = ui::ClassRegistry::make<OVSurroundExtensionPanel>("OVSurroundExtensionUIController");
        if (!surroundExtensionPanel_) {
            return;
        }
        std::weak_ptr<OVRouter> weak = weak_from_this();
        surroundExtensionPanel_->didClose = [weak] {
            if (auto router = weak.lock()) {
                router->didCloseSurroundExtensionCommunicationWindow();
            }
        };
    }
    surroundExtensionPanel_->setAppearanceMode(appearanceMode);
    surroundExtensionPanel_->showAtPoint(point);
}

void OVRouter::didCloseSurroundExtensionCommunicationWindow() {
    fnd::DispatchQueue::main()->async([panel = std::move(surroundExtensionPanel_)] {});
}

void OVRouter::closeSurroundExtensionCommunicationWC() {
    if (auto panel = surroundExtensionPanel_) {
        panel->closePopover();
    }
}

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
    const bool faceTimeHidden = !volumeBoostViewController_ || volumeBoostViewController_->isFaceTimeButtonHidden();
    popover.arrowX = faceTimeHidden ? kArrowXFaceTimeHidden : kArrowXFaceTimeShown;
    ui::View* anchor = volumeBoostViewController_ ? volumeBoostViewController_->headphoneProxyButton() : nullptr;
    const auto window = getAppWindow();
    if (anchor && window && window->contentView()) {
        ui::Rect rect = window->convertRectToScreen(anchor->convertRectToView(anchor->bounds(), nullptr));
        rect.origin.x += kHeadphoneAnchorOffsetX;
        popover.positionWindow(rect);
    }
    popover.window();
    if (headPhoneProfileVC_ && popover.backgroundView) {
        ui::View& profile = *headPhoneProfileVC_->view();
        ui::View& background = *popover.backgroundView;
        background.addSubview(profile.shared_from_this());
        profile.setTranslatesAutoresizingMaskIntoConstraints(false);
        using ui::LayoutAttribute;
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

void OVRouter::repositionHeadphoneProfilePopover() {
    if (!headphonePopOverWC_) {
        return;
    }
    auto& popover = *headphonePopOverWC_;
    const bool faceTimeHidden = !volumeBoostViewController_ || volumeBoostViewController_->isFaceTimeButtonHidden();
    popover.arrowX = faceTimeHidden ? kArrowXFaceTimeHidden : kArrowXFaceTimeShown;
    if (popover.backgroundView) {
        popover.backgroundView->arrowX = popover.arrowX;
        popover.backgroundView->setNeedsDisplay(true);
    }
    ui::View* anchor = volumeBoostViewController_ ? volumeBoostViewController_->headphoneProxyButton() : nullptr;
    const auto window = getAppWindow();
    if (!anchor || !window) {
        return;
    }
    ui::Rect frame = anchor->frame();
    if (anchor->superview()) {
        frame = anchor->superview()->convertRectToView(frame, nullptr);
    }
    ui::Rect rect = window->convertRectToScreen(frame);
    rect.origin.x += kHeadphoneAnchorOffsetX;
    rect.origin.y += kHeadphoneAnchorOffsetY;
    popover.repositionWindow(rect);
}

void OVRouter::closeHeadphoneProfilePopover() {
    if (auto popover = headphonePopOverWC_) {
        popover->hidePopover();
    }
    if (isHeadphoneUIPresented_) {
        popOverDidClose();
    }
    leaveScreen();
}

void OVRouter::popOverDidClose() {
    isHeadphoneUIPresented_ = false;
    removeView(headPhoneProfileVC_);
    headPhoneProfileVC_.reset();
    if (auto popover = std::move(headphonePopOverWC_)) {
        popover->setDelegate({});
        // The pop-over may be telling from inside its own hide; it goes once that has returned.
        fnd::DispatchQueue::main()->async([popover] {});
    }
    leaveScreen();
}

void OVRouter::willResignPopOverWindow() {
    if (volumeBoostViewController_) {
        volumeBoostViewController_->setShouldDisableHeadphoneAction(true);
    }
}

void OVRouter::didResignPopOverWindow() {
    std::weak_ptr<OVVolumeBoostPanel> panel = volumeBoostViewController_;
    fnd::DispatchQueue::main()->after(kHeadphoneActionReenableDelay, [panel] {
        if (auto shown = panel.lock()) {
            shown->setShouldDisableHeadphoneAction(false);
        }
    });
}

void OVRouter::showFeedbackControllerWithAction(const std::string& action) {
    if (const auto& feedback = OVRouterEnvironment::current().showHotKeyFeedback) {
        feedback(action);
    } else {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "hotkey feedback \"%s\"", action.c_str());
    }
}

// ---- Keys and components.

void OVRouter::mediaKeyPressed(const OVMediaKey& key) {
    OVPlayerControl& player = playerControl();
    switch (key.code) {
    case kRewindKey:
        player.playPrevious();
        break;
    case kFastKey:
        player.playNext();
        break;
    case kPlayKey:
        // The play key pauses what plays and resumes what does not.
        if (player.playerStatus() == OVPlayerControl::Status::playing) {
            player.pausePlayback();
        } else {
            player.startPlayback();
        }
        break;
    default:
        break;
    }
}

int64_t OVRouter::handleComponentWarning() {
    if (audioSideOrDefaults().accessState() == OVDeviceAccessState::microphoneDenied) {
        showPermissionNotice(false);
        return 1;
    }
    const OVRouterEnvironment environment = OVRouterEnvironment::current();
    int64_t response = 0;
    if (environment.showAudioComponentAlert) {
        response = environment.showAudioComponentAlert();
    } else {
        fnd::Log::info(kLogComponent, "audio component question: no alerts installed");
    }
    if (response != 1) {
        return response;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    const auto succeeded = [weak] {
        if (auto router = weak.lock()) {
            router->deviceInstallationDidSucceeded();
        }
    };
    const int64_t type = OVConfig::isInAppDeviceInstall() ? 1 : 2;
    if (environment.performDeviceInstallation) {
        environment.performDeviceInstallation(type, succeeded);
    } else {
        fnd::Log::info(kLogComponent, "audio component installation requested; no installer installed");
    }
    return 1;
}

void OVRouter::deviceInstallationDidSucceeded() {
    fnd::NotificationCenter::defaultCenter().post(kDeviceInstallationSuceeded, this);
    store()->setBool(kInstallationCompleted, true);
    store()->setBool(kRadioOrvoState, false);
}

void OVRouter::exitEqualizerEditing() {
    if (equalizerViewController_) {
        equalizerViewController_->exitEditingMode();
    }
}

void OVRouter::handlePresetClose() {
    if (equalizerViewController_) {
        equalizerViewController_->handlePresetClose();
    }
}
