// The router's pages: the panels laid into the main window, effects on and off and 3D surround, settings, privacy,
// feature tips and promotion.
#include "app/mainwindow/OVRouter.h"

#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVRouterSupport.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewAnimator.h"

using ovrouter::kLogComponent;
using ovrouter::store;
using ovrouter::registeringBool;
using ovrouter::instantiateInitial;
using ovrouter::instantiateScene;
using ovrouter::trackEvent;
using ovrouter::activate;
using ovrouter::removeView;

// ---- Panels.

void OVRouter::pinToContainer(ui::View& view, ui::View& container, const std::string& key) {
    // The view has to be in the container before the constraints are activated, since the bars in
    // the format strings stand for its superview. The key is both the name inside the format and
    // the name the view is looked up by: "effectsView" gives "H:|-0-[effectsView]-0-|".
    container.addSubview(view.shared_from_this());
    // Otherwise the constraints derived from the view's old frame would conflict with the ones
    // added next.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-0-[" + key + "]-0-|", key, view);
    activate("V:|-0-[" + key + "]-0-|", key, view);
}

void OVRouter::showVolumeBoostPanel() {
    loadVolumeBoostPanel();
}

// As in the other panel loaders, the controller is stored before the container is checked. It can
// therefore be set without being laid into the window, and a set field does not prove that the
// panel is on screen.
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

// The stored panel is also read outside this file: sessionState takes the slider value from it,
// and leaves that value out while no panel is loaded.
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
    // mainWindowController_ must be set by the time the title bar is loaded, because the window is
    // taken straight from it.
    titleBarViewController_->setCurrentWindow(mainWindowController_->window());
    if (ui::LayoutConstraint* height = content->titlebarContainerHeightConstraint()) {
        // The same constant is the top inset in embedInMainContent, so pages start exactly where
        // the bar ends. Change the two together.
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
    layPlayerPanel(*playerViewController_->view(), *content->playerContainerView());
}

// The player floats at the bottom instead of filling its container: 27 points free on each side,
// 64 high and 15 above the lower edge. In a container 1000 wide it becomes 946 wide, and it takes
// up the lowest 79 points.
void OVRouter::layPlayerPanel(ui::View& player, ui::View& container) {
    container.addSubview(player.shared_from_this());
    player.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-27-[playerView]-27-|", "playerView", player);
    activate("V:[playerView(64)]-15-|", "playerView", player);
}

void OVRouter::embedInMainContent(ui::View& view, ui::View& container) {
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    // A view that already sits in the container is not added again, which would change its place
    // among its siblings.
    if (view.superview() != &container) {
        container.addSubview(view.shared_from_this());
    }
    using ui::LayoutAttribute;
    // Only the top edge is inset, which keeps the title bar visible and usable above a page that
    // otherwise covers the whole content.
    const std::pair<LayoutAttribute, double> edges[] = {{LayoutAttribute::Trailing, 0.0},
                                                        {LayoutAttribute::Leading, 0.0},
                                                        {LayoutAttribute::Top, kTitleBarHeight},
                                                        {LayoutAttribute::Bottom, 0.0}};
    // Each edge of the view is tied to the same edge of the container with multiplier 1.0, so the
    // view's top equals the container's top plus kTitleBarHeight and the other three edges
    // coincide.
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
        // Either view may be null, so each is tested on its own and a missing label does not stop
        // the button from changing.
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

// Mirror of showEffectsOnState: the same two views and the same overlays, switched the other way.
// Whatever is added to one of them needs its counterpart in the other, or the window keeps traces
// of the former state.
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
    // The screen is entered before the panel is built or its container checked, so the active
    // screen changes even when there is nothing to show.
    enterScreen(OVActiveScreen::eThreeDScreen);
    // Noted before the panel may be created, because only a panel left from an earlier opening is
    // asked to redraw its speaker layout at the end.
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
        // Remembering the view itself instead of a flag means that a panel with a different view
        // is pinned afresh.
        pinnedSurroundView_ = panel;
    }
    // Made visible but fully transparent first: a hidden view would not show the fade, and one
    // left at its old alpha would not start from zero.
    surround->setHidden(false);
    surround->setAlphaValue(0.0);
    // The completion can run after this method has returned, so it gets weak pointers: they
    // neither keep the views alive nor dangle if the window's content has gone by then.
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
            // Hidden only once the fade is over; doing it earlier would make the panels vanish at
            // once. Their alpha stays at 0, which is where hideThreeDSurroundPanel starts its fade
            // back.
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
    // Only the 3D screen is left here. If another screen has become active in the meantime, it
    // stays the active one while the panel goes.
    if (activeScreen_ == OVActiveScreen::eThreeDScreen) {
        leaveScreen();
    }
    if (!content || !content->surroundContainerView()) {
        return;
    }
    ui::View* surround = content->surroundContainerView();
    ui::View* equalizer = content->equalizerContainerView();
    ui::View* effects = content->effectsContainerView();
    // showThreeDSurroundPanel left both panels hidden at alpha 0, so they must be unhidden before
    // the fade to 1.0 can be seen.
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
            // The surround container is hidden last, so that it stays visible while it fades out.
            if (auto view = weakSurround.lock()) {
                view->setHidden(true);
            }
        });
}

void OVRouter::trackThreeDSettingsClosed() {
    trackEvent(kThreeDSettingsClosedEvent,
               OVSessionStateReport::dictionary(OVSessionStateReport::threeDSettingsState(sessionSources_)));
}

// ---- Pages.

void OVRouter::showSetting(int page, int titleBarArgument) {
    // A page can be requested before the window exists; the window is then shown first, so that
    // there is content to lay the page into.
    if (!mainWindowController_) {
        showMainWindow();
    }
    if (titleBarViewController_) {
        titleBarViewController_->showPageTitle(page, titleBarArgument, false);
    }
    // Takes down any page still open and moves the active screen off eSettingScreen before it is
    // entered again, so settings does not become its own previous screen. Going from one nonzero
    // page to another therefore also removes the tutorial and sends the settings report.
    returnToPreviousScreen();
    enterScreen(OVActiveScreen::eSettingScreen);
    OVMainContent* content = ov_mainViewController();
    std::shared_ptr<OVPagePanel> shown;
    // Page 0 is the About page, in one of two forms with a field each; showPrivacy uses the same
    // configuration switch to find it again. Every other number shares the one settings panel.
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
    // Due by default, and only on the settings panel, which the tutorial is laid over. It remains
    // due until remoteTutorialDidEnd stores false.
    if (page != 0 && registeringBool(OVDefaults::kRemoteTutorialShouldShow, true)) {
        showRemoteTutorial();
    }
}

void OVRouter::showRemoteTutorial() {
    // Clearing first keeps at most one tutorial, even if this is called twice for the same page.
    removeRemoteTutorial();
    if (!otherSettingController_) {
        return;
    }
    const auto make = OVRouterEnvironment::current().showRemoteTutorial;
    if (!make) {
        fnd::Log::info(kLogComponent, "remote-control tutorial due; no tutorial installed");
        return;
    }
    // The tutorial gets a weak reference because the router owns it; a strong one back would form
    // a cycle and neither would be released.
    remoteController_ = make(weak_from_this());
    if (remoteController_ && remoteController_->view()) {
        pinToContainer(*remoteController_->view(), *otherSettingController_->view(), "conView");
    }
}

void OVRouter::removeRemoteTutorial() {
    if (!remoteController_) {
        return;
    }
    // Asking for the view could load it just to take it away again, so an unloaded one is left
    // alone.
    if (remoteController_->isViewLoaded()) {
        remoteController_->view()->removeFromSuperview();
    }
    remoteController_.reset();
}

void OVRouter::remoteTutorialDidEnd() {
    // Only a tutorial that reports its end is marked as done. Closing the settings page merely
    // removes it, so it comes back the next time the page opens.
    store()->setBool(OVDefaults::kRemoteTutorialShouldShow, false);
    removeRemoteTutorial();
}

void OVRouter::showSettingsScreen(const std::optional<std::string>& identifier, int page, int titleBarArgument) {
    // Has to come first, since it replaces the settings panel that the identifier is then opened
    // in. For page 0 the identifier is ignored.
    showSetting(page, titleBarArgument);
    if (identifier && page != 0 && otherSettingController_) {
        otherSettingController_->openScreen(*identifier);
    }
}

void OVRouter::returnToPreviousScreen() {
    // previousScreen_ itself is not changed, so calling this twice in a row gives the same active
    // screen.
    activeScreen_ = previousScreen_;
    if (effectsViewController_) {
        effectsViewController_->scrollToFirstActiveEffect();
    }
    if (registerSettingController_) {
        removeView(registerSettingController_);
        registerSettingController_.reset();
    }
    if (otherSettingController_) {
        // The tutorial's view is pinned inside the settings panel, so it is taken out before its
        // host goes.
        removeRemoteTutorial();
        removeView(otherSettingController_);
        otherSettingController_.reset();
        // Sent when the settings panel closes, with the values as they stand after the user's
        // changes; closing an About page sends nothing.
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
    // The Dock entry is negated: with nothing stored the default false becomes true, and the icon
    // is reported as shown. The defaults also differ from key to key, true for the visual overlay
    // but false for feedback and cross fade.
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
    // The cast gives null both when there is no controller and when the controller cannot check
    // for updates; either way the request is only logged.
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
        // The page was created before a host was looked for, so it is dropped here instead of
        // being held without ever being shown.
        privacyController_.reset();
        return;
    }
    if (!privacyController_) {
        return;
    }
    ui::View& view = *privacyController_->view();
    // Laid over the host page and not over the main content, so it covers just that page and goes
    // away together with it.
    host->view()->addSubview(view.shared_from_this());
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    activate("H:|-0-[conView]-0-|", "conView", view);
    activate("V:|-0-[conView]-0-|", "conView", view);
}

void OVRouter::showFeatureTipsInFullscreen() {
    // A tips page that is still open is reused; closeFeatureTips resets the field, so the next
    // opening after that builds a new one.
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
    // Gives the page its full size straight away, before a layout pass has applied the constraints
    // added next.
    tips.setFrameSize(content->view()->bounds().size);
    embedInMainContent(tips, *content->view());
    featureTipsViewController_->showTipsList();
}

void OVRouter::closeFeatureTips() {
    // Runs whether or not a tips page is held, so call this only while the tips screen is the
    // active one.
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
    // The controller is kept between tips, so the title must be set on each call or the previous
    // tip's name would stay.
    featureTipsDescriptionWindowController_->window()->setTitle(nibName);
    featureTipsDescriptionWindowController_->showWindow(nullptr);
}

void OVRouter::closeFeatureTipsDescriptionWindow() {
    // Closing must not load a window that was never shown. The controller is kept for the next
    // tip.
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
