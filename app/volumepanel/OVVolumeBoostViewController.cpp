/*
 * Keeps the volume column's controls in step with the boost, the device access state and the
 * output state. Notifications reach plain handler methods without their payload, so the handlers
 * read the services, defaults and view model again and then set hidden flags, spacing and titles
 * on the outlets. Boost changes go from the slider to the view model, whose change callback brings
 * the slider and its percentage up to date. Observers need a controller that a shared_ptr already
 * owns. Guard flags, released after a short delay, hold back clicks that arrive around a closing
 * pop-over.
 */
#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOrvoSliderCell.h"
#include "app/controls/OVToolTip.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVPopOverWindowController.h"
#include "app/volumepanel/OVVolumePanelServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <utility>

namespace {

constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kNoticeBackground = ui::Color::rgb(0.56640625, 0.0390625, 0.19140625);
constexpr const char* kAppVolumeOnImage = "other-app-icon_ON";
constexpr const char* kAppVolumeOffImage = "other-app-icon_OFF";
// The output state whose notice reads "FaceTime ON". The switch in updateOutputStateNotice spells
// the same state as a literal 2, so the two must change together.
constexpr int64_t kFaceTimeOutputState = 2;

// Without a main bundle the key itself becomes the text, so a notice such as "FaceTime ON" still
// reads as English.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Read from the defaults on each call rather than cached, so a layout handler sees a changed
// approach without a copy to keep in step.
bool tapPlaythrough() {
    return OVDefaults::sharedDefaults()->boolForKey(OVVolumeBoostViewController::kShouldUseTapPlaythrough, false);
}

bool applicationWideVolumeOn() {
    return OVDefaults::sharedDefaults()->boolForKey(OVVolumeBoostViewController::kApplicationWideVolumeState, true);
}

// The router, when the program has one; the column never makes one of its own.
OVRouter* installedRouter() {
    // The cast gives null when the shared router is some other kind of OVRouterBase, so callers
    // test the result before using it.
    return dynamic_cast<OVRouter*>(&OVRouterBase::shared());
}

// Gives no value both for an index past the end of the list and for an entry whose text is not a
// string; registerToolTips then leaves out the hot-key part of the tip.
std::optional<std::string> shortCut(const fnd::Array& list, size_t index) {
    if (index >= list.size()) {
        return std::nullopt;
    }
    const fnd::Value& text = list[index][OVHotKeysDefaults::kShortCutStringKey];
    if (!text.isString()) {
        return std::nullopt;
    }
    return text.stringValue();
}

} // namespace

OVVolumeBoostViewController::OVVolumeBoostViewController()
    : OVVolumeBoostPanel(kStoryboardName),
      volumeBoostVM_(std::make_shared<OVVolumeBoostVM>(OVVolumePanelServices::shared().viewModels)) {}

OVVolumeBoostViewController::~OVVolumeBoostViewController() {
    if (popOverWindowController_) {
        // The delegate goes before the hide, so that closing the pop-over does not call
        // popOverDidClose on a controller that is being destroyed.
        popOverWindowController_->setDelegate({});
        popOverWindowController_->hidePopover();
    }
    if (installationManager_) {
        installationManager_->setDelegate({});
    }
    observations_.clear();
}

void OVVolumeBoostViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVVolumeBoostViewController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

// The negated comparison also turns away a NaN maximum, which a plain "maximum <= 1.0" would let
// through. The finite checks matter because converting an infinite or NaN result to an integer is
// undefined.
int64_t OVVolumeBoostViewController::boostPercentage(double level, double maximum) {
    // Without a range above 1 there is no share to show (and nothing to divide by).
    if (!(maximum > 1.0) || !std::isfinite(level) || !std::isfinite(maximum)) {
        return 0;
    }
    // Level 1.5 with maximum 3 gives 0.5 / 2 * 100 = 25. The result is cut toward zero, so 99.9
    // shows as 99, and it is not clamped: level 0.5 with the same maximum gives -25.
    return static_cast<int64_t>(std::trunc((level - 1.0) / (maximum - 1.0) * 100.0));
}

// Works only once a shared_ptr owns the controller; called from the constructor, shared_from_this
// would throw.
std::shared_ptr<OVVolumeBoostViewController> OVVolumeBoostViewController::self() {
    return std::static_pointer_cast<OVVolumeBoostViewController>(shared_from_this());
}

// With no owning shared_ptr yet, this gives an empty pointer instead of throwing. A handler
// registered that early would never run, so registration has to wait until construction is over.
std::weak_ptr<OVVolumeBoostViewController> OVVolumeBoostViewController::weakSelf() {
    return std::static_pointer_cast<OVVolumeBoostViewController>(weak_from_this().lock());
}

// ---- Appearing and the observers.

void OVVolumeBoostViewController::viewWillAppear() {
    // Lays out the ordinary row first. updateOutputStateNotice runs last because, for an output
    // state with a notice, it hides the per-application controls and replaces the spacing set
    // here.
    ov_updateSystemWideUI();
    facetimeButton->setHidden(true);
    facetimeButton->setBackgroundColor(kNoticeBackground);
    if (OVVolumePanelServices::shared().currentAccessState() == OVDeviceAccessState::enabled) {
        updateOutputStateNotice();
    }
}

// Ties a notification name to a member function. The closure holds the controller weakly and locks
// it for the length of the call, so a late notification does nothing once the controller is gone,
// and the stored observation does not keep the controller alive.
void OVVolumeBoostViewController::observe(const char* name, void (OVVolumeBoostViewController::*handler)()) {
    std::weak_ptr<OVVolumeBoostViewController> weak = weakSelf();
    observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, nullptr, [weak, handler](const fnd::NotificationCenter::Notification&) {
            if (auto controller = weak.lock()) {
                ((*controller).*handler)();
            }
        }));
}

void OVVolumeBoostViewController::registerObservers() {
    observe(kSliderMouseUpNotification, &OVVolumeBoostViewController::ov_sliderValueChangeCompleted);
    // An output switch, the start or end of FaceTime and an interruption of the effects share one
    // handler, because it reads the present output state instead of relying on which notice came.
    observe(kOutputDeviceSwitchNotification, &OVVolumeBoostViewController::ov_deviceSwitched);
    observe(kFaceTimeIsStartedNotification, &OVVolumeBoostViewController::ov_deviceSwitched);
    observe(kFaceTimeEndedNotification, &OVVolumeBoostViewController::ov_deviceSwitched);
    observe(kOrvoDeviceUninstalledNotification, &OVVolumeBoostViewController::ov_appUninstall);
    observe(kOrvoDeviceStateChangeNotification, &OVVolumeBoostViewController::ov_deviceStateChanged);
    observe(kAppWideVolumeStateChangeNotification, &OVVolumeBoostViewController::updateAppVolumeUI);
    observe(kEffectInterruptedNotification, &OVVolumeBoostViewController::ov_deviceSwitched);
    observe(kEffectInterruptionClearedNotification, &OVVolumeBoostViewController::ov_deviceSwitched);
    observe(kPlaythroughApproachDidChangeNotification, &OVVolumeBoostViewController::ov_didChangePlaythroughApproach);
    observe(kStatusWindowDidOpenNotification, &OVVolumeBoostViewController::ov_statusWindowDidOpen);
    std::weak_ptr<OVVolumeBoostViewController> weak = weakSelf();
    // The controller owns the view model, so a strong capture here would form a cycle and neither
    // would be freed.
    volumeBoostVM_->setValueChangeCallback([weak](OVVolumeBoostVMEvent) {
        if (auto controller = weak.lock()) {
            controller->updateBoostSliderState();
            controller->refreshBoostLevel();
        }
    });
    observe(kAudioProfileChangeNotification, &OVVolumeBoostViewController::ov_updateUI);
    observe(kAppsVolumeControlTutorialShowNotification,
            &OVVolumeBoostViewController::ov_appsVolumeControlTutorialDidShow);
}

// ---- The contract.

ui::View* OVVolumeBoostViewController::orvoButton() {
    // Loading first means the outlet exists even if the window asks before the column has
    // appeared. The raw pointer is borrowed: the outlet's shared_ptr keeps ownership.
    loadViewIfNeeded();
    return orvoPowerButton.get();
}

ui::View* OVVolumeBoostViewController::orvoOnLabel() {
    loadViewIfNeeded();
    return orvoOnLabelField.get();
}

ui::Button* OVVolumeBoostViewController::enableSysWideButton() {
    loadViewIfNeeded();
    return sysWideButton.get();
}

ui::View* OVVolumeBoostViewController::headphoneProxyButton() {
    loadViewIfNeeded();
    return headphoneProxy.get();
}

bool OVVolumeBoostViewController::isFaceTimeButtonHidden() const {
    // Unlike the accessors above, this does not load the view; before the button exists it counts
    // as hidden.
    return !facetimeButton || facetimeButton->isHidden();
}

void OVVolumeBoostViewController::hidePopover() {
    if (popOverWindowController_) {
        popOverWindowController_->hidePopover();
    }
}

// ---- Effects and the boost.

void OVVolumeBoostViewController::orvoButtonAction(ui::ActionTarget*) {
    // The column and the rest of the window change their look only when effectsOff() returns true;
    // otherwise the click leaves both as they were.
    if (OVVolumePanelServices::shared().effectsOff()) {
        updateBoostSliderState();
        // The rest of the window takes the effects-off look as the power button has always given it.
        OVMainContentRouting::shared().applyEffectsOffLook();
    }
}

void OVVolumeBoostViewController::updateBoostSliderState() {
    const bool inactive = !volumeBoostVM_->volumeBoostState();
    // The slider and its model each carry a deactivated flag, so both are set here; setting one
    // alone would leave them disagreeing about whether the boost is on.
    volumeGradientSlider->slider()->setDeactiveState(inactive);
    volumeGradientSlider->sliderModel().setDeactiveState(inactive);
    volumeGradientSlider->setMaxValue(volumeGradientSlider->maxValue());
    volumeGradientSlider->setNeedsDisplay(true);
}

void OVVolumeBoostViewController::refreshBoostLevel() {
    // Moves the view model's level into the slider and its model without writing anything back.
    // The percentage is worked out from the view model too, so the label does not depend on the
    // slider's own rounding or limits.
    const double level = volumeBoostVM_->volumeLevel();
    volumeGradientSlider->sliderModel().setValue(level);
    volumeGradientSlider->slider()->setDoubleValue(level);
    updateBoostPercentage();
}

void OVVolumeBoostViewController::configureBoostSliderRange() {
    // The range is set before the level, so that the level is placed against the new maximum
    // rather than the one of the previous output.
    volumeGradientSlider->setMaxValue(volumeBoostVM_->maximumVolumeLevel());
    volumeGradientSlider->setMinValue(1.0);
    refreshBoostLevel();
}

void OVVolumeBoostViewController::updateBoostPercentage() {
    const int64_t percentage = boostPercentage(volumeBoostVM_->volumeLevel(), volumeBoostVM_->maximumVolumeLevel());
    volumeBoostPercentage->setStringValue(std::to_string(percentage) + "%");
}

void OVVolumeBoostViewController::volumeGradientSliderAction(ui::ActionTarget*) {
    // Takes the value from the slider's model and not from the sender, so the model must already
    // hold the new position when the action fires.
    volumeBoostVM_->setVolumeLevel(volumeGradientSlider->sliderModel().value());
    updateBoostPercentage();
    updateBoostSliderState();
}

void OVVolumeBoostViewController::volumeSliderAction(ui::ActionTarget* sender) {
    // Accepts any control that has a numeric value; another kind of sender is ignored. The
    // gradient slider is not moved here: its position follows through refreshBoostLevel when the
    // view model reports the change.
    auto* control = dynamic_cast<ui::Control*>(sender);
    if (!control) {
        return;
    }
    volumeBoostVM_->setVolumeLevel(control->doubleValue());
    updateBoostPercentage();
    updateBoostSliderState();
}

void OVVolumeBoostViewController::ov_updateUI() {
    updateBoostSliderState();
    refreshBoostLevel();
}

void OVVolumeBoostViewController::ov_sliderValueChangeCompleted() {
    OVVolumePanelServices::shared().volumeChangeSound();
}

// ---- The per-application pop-over.

void OVVolumeBoostViewController::updateAppVolumeUI() {
    appVolumeControlImageName_ = applicationWideVolumeOn() ? kAppVolumeOnImage : kAppVolumeOffImage;
    appVolumeControl->setImage(ui::Image::named(appVolumeControlImageName_));
}

void OVVolumeBoostViewController::appVolumeControlAction(ui::ActionTarget*) {
    // While the guard is up the click is dropped. Without it, a click on this button that had just
    // made the pop-over resign would go on to open it again.
    if (shouldDisableVolumeControlAction_) {
        return;
    }
    // popOverDidClose lets the controller go after each close, so the next click finds none and
    // builds a new one.
    if (!popOverWindowController_) {
        createAppVolumePopover();
    }
    if (popOverWindowController_->isHidden()) {
        showAppVolumePopover();
    } else {
        popOverWindowController_->hidePopover();
    }
}

void OVVolumeBoostViewController::createAppVolumePopover() {
    popOverWindowController_ = std::make_shared<OVPopOverWindowController>();
    popOverWindowController_->setIsStatusMenu(false);
    std::shared_ptr<OVPopOverWindowControllerDelegate> delegate = self();
    popOverWindowController_->setDelegate(delegate);
    popOverWindowController_->loadStatusContent();
}

ui::Rect OVVolumeBoostViewController::appVolumePopoverAnchor() const {
    // Outside a window the box has no place on the screen, so the anchor is a default rectangle.
    ui::Window* window = appVolumeControlView ? appVolumeControlView->window() : nullptr;
    if (!window) {
        return {};
    }
    // The box's place on the screen; the pop-over's top edge touches its bottom edge.
    const ui::Rect inWindow = appVolumeControlView->convertRectToView(appVolumeControlView->bounds(), nullptr);
    return window->convertRectToScreen(inWindow);
}

void OVVolumeBoostViewController::showAppVolumePopover() {
    popOverWindowController_->showPopover(appVolumePopoverAnchor());
}

void OVVolumeBoostViewController::popOverDidClose() {
    updateAppVolumeUI();
    // The pop-over may be telling from inside its own hide; it goes once that has returned.
    if (auto popover = std::move(popOverWindowController_)) {
        popover->setDelegate({});
        // The move above has already emptied the member, so hasPopOverWindowController() is false
        // from here on. The empty block exists for its capture: it holds a reference to the
        // pop-over until the main queue gets to it.
        fnd::DispatchQueue::main()->async([popover] {});
    }
    setShouldDisableHeadphoneAction(false);
}

// Raises the guard that appVolumeControlAction tests. With the pop-over open, a click on its
// button first lands here, then its own action returns early, and didResignPopOverWindow schedules
// the release after kActionGuardDelay.
void OVVolumeBoostViewController::willResignPopOverWindow() {
    shouldDisableVolumeControlAction_ = true;
}

void OVVolumeBoostViewController::didResignPopOverWindow() {
    releaseVolumeControlActionGuard();
}

// The release is delayed rather than immediate because the click that closed the pop-over may
// deliver its action after the resign has finished. The weak capture lets the controller go away
// in the meantime.
void OVVolumeBoostViewController::releaseVolumeControlActionGuard() {
    std::weak_ptr<OVVolumeBoostViewController> weak = weakSelf();
    fnd::DispatchQueue::main()->after(kActionGuardDelay, [weak] {
        if (auto controller = weak.lock()) {
            controller->shouldDisableVolumeControlAction_ = false;
        }
    });
}

void OVVolumeBoostViewController::releaseHeadphoneActionGuard() {
    std::weak_ptr<OVVolumeBoostViewController> weak = weakSelf();
    fnd::DispatchQueue::main()->after(kActionGuardDelay, [weak] {
        if (auto controller = weak.lock()) {
            controller->setShouldDisableHeadphoneAction(false);
        }
    });
}

void OVVolumeBoostViewController::ov_statusWindowDidOpen() {
    hidePopover();
}

// ---- The headphone pop-over.

void OVVolumeBoostViewController::headphoneButtonClick(ui::ActionTarget*) {
    if (shouldDisableHeadphoneAction()) {
        return;
    }
    if (OVRouter* router = installedRouter()) {
        // The button works as a toggle on the router's state, not on a flag of its own: a pop-over
        // that is up is hidden and the previous screen becomes active again, otherwise the
        // pop-over is shown.
        if (router->isHeadphoneUIPresented()) {
            if (const auto& popover = router->headphonePopOverWC()) {
                popover->hidePopover();
            }
            // The pop-over's own hide may already have told the router.
            if (router->isHeadphoneUIPresented()) {
                router->popOverDidClose();
            }
            router->setActiveScreen(router->previousScreen());
        } else {
            router->showHeadphoneProfilePopover();
        }
    }
    // Reached with or without a router, so a click that passed the test at the top always
    // schedules the lifting of the guard.
    releaseHeadphoneActionGuard();
}

void OVVolumeBoostViewController::scheduleHeadphonePopoverReposition() {
    // Tested before queuing, so no delayed work is left behind while the headphone pop-over is
    // down.
    OVRouter* router = installedRouter();
    if (!router || !router->isHeadphoneUIPresented()) {
        return;
    }
    // Asks the router again when it runs: the column's layout has moved the proxy button by then.
    fnd::DispatchQueue::main()->after(kHeadphoneRepositionDelay, [] {
        if (OVRouter* later = installedRouter()) {
            later->repositionHeadphoneProfilePopover();
        }
    });
}

// ---- Layouts.

void OVVolumeBoostViewController::setPerApplicationControlsHidden(bool hidden) {
    appVolumeControl->setHidden(hidden);
    appVolumeControlButton->setHidden(hidden);
    appVolumeControlView->setHidden(hidden);
}

// The tap flag counts only with access enabled: enabled gives -37 with tap and 10 without,
// driverUnavailable gives 37, and other states give 60. The negative value draws the headphone box
// over the place of the hidden per-application controls.
double OVVolumeBoostViewController::standardHeadphoneSpacing(OVDeviceAccessState state, bool tap) const {
    switch (state) {
    case OVDeviceAccessState::enabled:
        return tap ? kTapHeadphoneTrailing : kNormalHeadphoneTrailingValue;
    case OVDeviceAccessState::driverUnavailable:
        return kSystemWideHeadphoneTrailingValue;
    default:
        return kSystemwidePermissionTrailingValue;
    }
}

void OVVolumeBoostViewController::ov_updateSystemWideUI() {
    loadViewIfNeeded();
    const OVDeviceAccessState state = OVVolumePanelServices::shared().currentAccessState();
    // Tap playthrough is tested before the access state and wins over it: the per-application
    // controls are hidden even when access is enabled.
    if (tapPlaythrough()) {
        setPerApplicationControlsHidden(true);
        headphoneTrailing->setConstant(kTapHeadphoneTrailing);
    } else if (state == OVDeviceAccessState::enabled) {
        if (OVVolumePanelServices::shared().systemwidePlaybackAvailable()) {
            // The first branch has already dealt with tap playthrough, so the argument is false
            // here and the controls are shown.
            setPerApplicationControlsHidden(tapPlaythrough());
            updateAppVolumeUI();
            sysWideButton->setHidden(true);
        } else {
            sysWideButton->setHidden(true);
            appVolumeControl->setHidden(true);
        }
        headphoneTrailing->setConstant(kNormalHeadphoneTrailingValue);
    } else {
        // The button is configured for the present state before it is unhidden, so it does not
        // appear with an earlier look.
        configureSystemWideButton();
        sysWideButton->setHidden(false);
        headphoneTrailing->setConstant(state == OVDeviceAccessState::driverUnavailable
                                           ? kSystemWideHeadphoneTrailingValue
                                           : kSystemwidePermissionTrailingValue);
        setPerApplicationControlsHidden(true);
    }
    // Applies the new spacing at once, so that code measuring the buttons afterwards, such as a
    // pop-over's anchor, finds their new places.
    view()->layoutSubtreeIfNeeded();
}

void OVVolumeBoostViewController::ov_didChangePlaythroughApproach() {
    const bool tap = tapPlaythrough();
    if (tap) {
        setPerApplicationControlsHidden(true);
        headphoneTrailing->setConstant(kTapApproachHeadphoneTrailing);
        return;
    }
    // Past the return above tap is false, so the spacing becomes 10, 37 or 60 by access state, and
    // the per-application controls come back only with access enabled.
    const OVDeviceAccessState state = OVVolumePanelServices::shared().currentAccessState();
    setPerApplicationControlsHidden(state != OVDeviceAccessState::enabled);
    headphoneTrailing->setConstant(standardHeadphoneSpacing(state, tap));
}

void OVVolumeBoostViewController::ov_deviceSwitched() {
    // This goes first because it loads the view that the later steps touch, and because it changes
    // the spacing that moves the headphone button. The pop-over is then repositioned after a
    // delay, and the boost range is read again for the new output.
    updateOutputStateNotice();
    if (OVRouter* router = installedRouter()) {
        // The replacement dismisses the tutor on show; the new one has nothing up yet but is told alike.
        router->replaceOnScreenTutor().dismissTutorials();
    }
    scheduleHeadphonePopoverReposition();
    configureBoostSliderRange();
}

// ---- The output-state notice.

ui::AttributedString OVVolumeBoostViewController::noticeTitle(std::string_view key) {
    // A single line cut off at its end, so a long translation stays inside the notice instead of
    // wrapping.
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Left);
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultItalicFontWithSize(14);
    attributes.foregroundColor = kWhite;
    attributes.paragraphStyle = style;
    return ui::AttributedString(localized(key), attributes);
}

// The line break comes from the key itself, "Unsupported\nAudio Driver". The cap of 14 on the line
// height and the zero spacings keep the two lines close enough to fit the notice.
ui::AttributedString OVVolumeBoostViewController::multiLineNoticeTitle(std::string_view key) {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    style.setMaximumLineHeight(14);
    style.setLineSpacing(0);
    style.setParagraphSpacing(0);
    ui::TextAttributes attributes;
    // The title's field is what is left of the box right of the picture, about 64 points: a smaller face keeps
    // the longest word ("Unsupported") whole instead of breaking it.
    attributes.font = OVFont::defaultItalicFontWithSize(11);
    attributes.foregroundColor = kWhite;
    attributes.paragraphStyle = style;
    return ui::AttributedString(localized(key), attributes);
}

void OVVolumeBoostViewController::showNotice(const ui::AttributedString& title, const std::string& image,
                                             bool multiLine) {
    // The title is given both as the attributed title and as the button's normal text, and the
    // picture both as normal and as current image, so the two pairs agree. The button is unhidden
    // only after these are in place.
    facetimeButton->setAttributedTitle(title);
    facetimeButton->setNormalText(title);
    facetimeButtonImageName_ = image;
    facetimeButton->setNormalImage(ui::Image::named(image));
    facetimeButton->setImage(facetimeButton->normalImage());
    facetimeButton->setIsMultiLineButton(multiLine);
    facetimeButton->setHidden(false);
    facetimeButton->setNeedsDisplay(true);
}

void OVVolumeBoostViewController::updateOutputStateNotice() {
    loadViewIfNeeded();
    const OVVolumePanelServices& services = OVVolumePanelServices::shared();
    const OVDeviceAccessState state = services.currentAccessState();
    const std::optional<int64_t> output = services.currentOutputDeviceState();
    // With tap playthrough only FaceTime gets a notice; states 1 and 3 hide it like any other
    // state. Showing it changes the spacing from -37 to 37 to make room beside the headphone box.
    if (tapPlaythrough()) {
        setPerApplicationControlsHidden(true);
        if (output && *output == kFaceTimeOutputState) {
            showNotice(noticeTitle("FaceTime ON"), "Facetime", false);
            headphoneTrailing->setConstant(kSystemWideHeadphoneTrailingValue);
            view()->layoutSubtreeIfNeeded();
        } else {
            headphoneTrailing->setConstant(kTapHeadphoneTrailing);
            facetimeButton->setHidden(true);
        }
        return;
    }
    if (state != OVDeviceAccessState::enabled) {
        // Hides the notice and leaves the spacing alone, because without enabled access
        // ov_updateSystemWideUI sets it to suit the system-wide button.
        facetimeButton->setHidden(true);
        return;
    }
    // The range test keeps the switch's default branch to state 3 alone. A missing state, 0 or 4
    // falls through to the ordinary layout below, where the notice is hidden and the
    // per-application controls return.
    if (output && *output >= 1 && *output <= 3) {
        setPerApplicationControlsHidden(true);
        switch (*output) {
        case 1:
            showNotice(noticeTitle("AirPlay ON"), "Airplay", false);
            break;
        case 2:
            showNotice(noticeTitle("FaceTime ON"), "Facetime", false);
            break;
        default:
            showNotice(multiLineNoticeTitle("Unsupported\nAudio Driver"), "driverON", true);
            break;
        }
        // The same spacing serves the three notices, since each takes the place of the
        // per-application controls.
        headphoneTrailing->setConstant(kSystemWideHeadphoneTrailingValue);
        view()->layoutSubtreeIfNeeded();
        facetimeButton->setOffset(kNoticeOffset);
        return;
    }
    // Access is enabled and tap playthrough is off at this point, so the spacing worked out below
    // is 10.
    setPerApplicationControlsHidden(false);
    facetimeButton->setHidden(true);
    headphoneTrailing->setConstant(standardHeadphoneSpacing(state, false));
    view()->layoutSubtreeIfNeeded();
    facetimeButton->setOffset(kNoticeOffset);
}

void OVVolumeBoostViewController::didTapOnFacetimeButton(ui::ActionTarget*) {
    const OVVolumePanelServices& services = OVVolumePanelServices::shared();
    if (!services.faceTimeRunning()) {
        // The monitor's end notice brings the normal layout back; nothing is laid out here.
        services.endFaceTimeEpisode();
        return;
    }
    if (facetimeButton->state() != 1) {
        return;
    }
    OVRouter* router = installedRouter();
    // The tip needs both a router to supply the tutor and a window to be drawn in; if either is
    // absent the click ends quietly.
    ui::View* content = view()->window() ? view()->window()->contentView().get() : nullptr;
    if (!router || !content) {
        return;
    }
    // A fresh tutor is asked for on each click, which takes down a tip still showing, so repeated
    // clicks do not pile tips up.
    router->replaceOnScreenTutor().showSystemWideUnavailableTip(*content, *facetimeButton, 0);
}

// ---- Tool tips.

void OVVolumeBoostViewController::registerToolTips() {
    const fnd::Array list = OVVolumePanelServices::shared().hotKeysList();
    auto service = OVToolTipService::shared();
    // Builds a tip whose text keys come from its identifier: "BoostSliderToolTip" looks up
    // "BoostSliderToolTip - tipDescription" and, if it has hot keys, "BoostSliderToolTip -
    // hotKeyString". Renaming an identifier therefore needs the localized keys renamed as well.
    auto make = [&](const char* identifier, const std::shared_ptr<ui::View>& element,
                    std::vector<std::optional<std::string>> keys) {
        auto tip = std::make_shared<OVToolTip>();
        tip->identifier = identifier;
        tip->viewElement = element;
        tip->tipDescription = localized(std::string(identifier) + " - tipDescription");
        if (!keys.empty()) {
            std::vector<std::string> hotKeys;
            for (const auto& key : keys) {
                // A list without the entry gives no hot-key text at all rather than half of one.
                if (!key) {
                    hotKeys.clear();
                    break;
                }
                hotKeys.push_back(*key);
            }
            if (!hotKeys.empty()) {
                tip->hotKeys = hotKeys;
                tip->hotKeyString = localized(std::string(identifier) + " - hotKeyString");
            }
        }
        tip->delegate = service;
        service->registerToolTip(tip);
    };
    // The numbers are positions in the hot-key list: 3 for the power button, 1 and 2 for the
    // boost. Reordering that list would put the wrong keys in the tips. If entry 2 is missing, the
    // boost tip shows neither key.
    make(kOrvoOnOffToolTip, orvoPowerButton, {shortCut(list, 3)});
    make(kBoostSliderToolTip, volumeGradientSlider, {shortCut(list, 1), shortCut(list, 2)});
    make(kHeadphoneProxyButtonToolTip, headphoneProxy, {});
    registerAppVolumeToolTip();
}

void OVVolumeBoostViewController::registerAppVolumeToolTip() {
    // Does nothing until the tutorial has been recorded as shown.
    // ov_appsVolumeControlTutorialDidShow calls this again, so the tip can be registered during
    // the same run.
    if (!OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kXASAppControlTutorialShown, false)) {
        return;
    }
    auto service = OVToolTipService::shared();
    auto tip = std::make_shared<OVToolTip>();
    tip->identifier = kAppVolumeControlButtonToolTipItem;
    tip->viewElement = appVolumeControlButton;
    // Written out in full because this key lacks the "Item" ending of the tip's identifier, so the
    // helper in registerToolTips would look up a different key.
    tip->tipDescription = localized("AppVolumeControlButtonToolTip - tipDescription");
    tip->delegate = service;
    service->registerToolTip(tip);
}
