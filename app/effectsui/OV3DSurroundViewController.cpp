/*
 * Takes the 3D surround panel through loading, appearing, disappearing and closing, and decides
 * when its tutorials and volume notice show. Loading wires the speaker picture and the model once;
 * each appearance then refills the controls and starts listening for output device and audio
 * source changes, and disappearing stops that. A device change runs the same two checks as an
 * appearance, both resting on the active output's channel count and on stored flags. Source
 * changes and the validator timer only make the picture redraw. Callbacks hold the panel weakly,
 * so a late one finds nothing rather than a released panel.
 */
#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/controls/OVControlBoostButton.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/core/OVViewUtilities.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OV3DView.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <utility>

// The view model is built from what the shared services hold at this moment, so they have to be
// set up before the first panel is made.
OV3DSurroundViewController::OV3DSurroundViewController()
    : effectsVM_(std::make_unique<OVEffectsVM>(OVEffectsUIServices::shared().viewModels)) {}

// The weak references in the observers no longer lock by the time this runs, so a notice arriving
// now does nothing. The timer is different: it is invalidated here because a holder elsewhere
// could keep it running.
OV3DSurroundViewController::~OV3DSurroundViewController() {
    appearanceObservations_.clear();
    loadObservations_.clear();
    if (centerSpeakerValidator_) {
        centerSpeakerValidator_->invalidate();
    }
}

void OV3DSurroundViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        // Each call of this factory makes a new panel; keeping a single one is up to the caller.
        // It has to be made as a shared pointer, because self() relies on shared ownership.
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OV3DSurroundViewController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

std::string OV3DSurroundViewController::localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Works only while a shared pointer owns the panel: shared_from_this() throws in the constructor,
// and in the destructor too. The earliest use here is viewDidLoad().
std::shared_ptr<OV3DSurroundViewController> OV3DSurroundViewController::self() {
    return std::static_pointer_cast<OV3DSurroundViewController>(shared_from_this());
}

// ---- Life cycle.

void OV3DSurroundViewController::viewDidLoad() {
    OVThreeDSurroundPanel::viewDidLoad();
    // threeDModel() hands out this pointer, so it is filled before the picture learns of its
    // delegate and before the model's callbacks are bound.
    threeDModel_ = effectsVM_->surroundModel();
    const std::shared_ptr<OV3DSurroundViewController> panel = self();
    // The panel owns the picture, so the picture gets weak references back; strong ones would form
    // a cycle and neither would be released.
    threeDView->setViewDataSource(std::weak_ptr<OV3DViewDataSource>(panel));
    threeDView->setViewDelegate(std::weak_ptr<OV3DViewDelegate>(panel));
    bindModelCallbacks();
    // Counted from loading, not from each appearance: the channel labels go once, and later
    // openings do not start the delay again.
    scheduleChannelLabelHiding();
    spkrTutorTopConstraint->setConstant(kDefaultSpkrTopConstraint);
    fullBassTutorBottomConstraint->setConstant(kDefaultBassBottomConstraint);
    configureSpeakerGroups();
    configureDeviceVolumeNotice();

    // Once for the panel's life, not at each appearance: every extra registration closed the panel (and reported
    // the closing) once more, also while it was hidden.
    std::weak_ptr<OV3DSurroundViewController> weak = panel;
    loadObservations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        kSurroundTypeChangeNotification, nullptr, nullptr, [weak](const fnd::NotificationCenter::Notification&) {
            if (auto shown = weak.lock()) {
                shown->closeSurroundSettings(nullptr);
            }
        }));
}

// The same panel serves every opening, and values may have changed while it was hidden, so the
// controls are filled again each time.
void OV3DSurroundViewController::viewWillAppear() {
    OVThreeDSurroundPanel::viewWillAppear();
    configureSurroundButton();
    configureIntensitySlider();
    configureDoneButton();
    loadSpeakerValues();
    updateSpeakerLayout();
    // The three outlets have different types, and the casts give the list one common type. None is
    // checked for null, so the views must have been loaded by now.
    for (ui::View* view :
         {static_cast<ui::View*>(highQualityButton.get()), static_cast<ui::View*>(highQualityLabel.get()),
          static_cast<ui::View*>(highQualtyTutorial.get())}) {
        view->setHidden(true);
    }
    // The header follows the layout pass that the appearance brings, whether or not the panel's size changed.
    view()->setNeedsLayout(true);
}

void OV3DSurroundViewController::viewDidLayout() {
    refreshHeader();
}

void OV3DSurroundViewController::viewDidAppear() {
    OVThreeDSurroundPanel::viewDidAppear();
    // Cleared first, so that a second appearance without a disappearance between does not leave
    // two observers handling each notice.
    appearanceObservations_.clear();
    std::weak_ptr<OV3DSurroundViewController> weak = self();
    auto& center = fnd::NotificationCenter::defaultCenter();
    appearanceObservations_.push_back(center.addObserver(kOutputDeviceSwitchNotification, nullptr, nullptr,
                                                         [weak](const fnd::NotificationCenter::Notification&) {
                                                             if (auto panel = weak.lock()) {
                                                                 panel->ov_outputDeviceChanged();
                                                             }
                                                         }));
    appearanceObservations_.push_back(center.addObserver(kPlaythroughAudioSourceChangeNotification, nullptr, nullptr,
                                                         [weak](const fnd::NotificationCenter::Notification&) {
                                                             if (auto panel = weak.lock()) {
                                                                 panel->ov_didUpdateAudioPlaythroughSourceMode();
                                                             }
                                                         }));
    configureSpeakerHint();
    // No device notice reaches a hidden panel, so both checks are made here as well as in
    // ov_outputDeviceChanged().
    showLaunchTutorialIfNeeded();
    updateDeviceVolumeControlTutorial();
}

void OV3DSurroundViewController::viewWillDisappear() {
    OVThreeDSurroundPanel::viewWillDisappear();
    dismissLaunchTutorial();
    if (centerSpeakerValidator_) {
        // Invalidated before the reference is dropped: the timer is shared, and another holder
        // could otherwise keep it firing on a hidden panel.
        centerSpeakerValidator_->invalidate();
        centerSpeakerValidator_.reset();
    }
    appearanceObservations_.clear();
}

void OV3DSurroundViewController::redrawSpeakerLayout() {
    OVThreeDSurroundPanel::redrawSpeakerLayout();
    redrawSpeakerView();
}

void OV3DSurroundViewController::redrawSpeakerView() {
    // Both calls are needed: the cleared flag makes the next draw rebuild the picture, and the
    // display request brings that draw about.
    threeDView->setThreeDViewDrawn(false);
    threeDView->setNeedsDisplay(true);
}

// ---- Notices.

void OV3DSurroundViewController::ov_outputDeviceChanged() {
    updateDeviceVolumeControlTutorial();
    showLaunchTutorialIfNeeded();
}

void OV3DSurroundViewController::ov_didUpdateAudioPlaythroughSourceMode() {
    redrawSpeakerView();
}

void OV3DSurroundViewController::didFireCenterSpeakerValidatorInTimer(fnd::Timer&) {
    redrawSpeakerView();
}

// ---- Closing.

void OV3DSurroundViewController::closeSurroundSettings(ui::ActionTarget*) {
    // The type change is posted whenever the surround kind switches, wherever from: only an open panel closes.
    if (!OVRouter::sharedRouter().isThreeDScreenActive()) {
        return;
    }
    close();
}

void OV3DSurroundViewController::didTapOnDone(ui::ActionTarget*) {
    close();
}

// The Done button and the surround type change both end here, so each closing hides the panel and
// then reports it once.
void OV3DSurroundViewController::close() {
    // The balloons stand on the main window, not in the panel: left there they would cover the equalizer and the
    // player bar, and take their clicks, after the panel has gone.
    dismissLaunchTutorial();
    OVDefaults::sharedDefaults()->setShowBandLabel(false);
    OVRouter& router = OVRouter::sharedRouter();
    router.hideThreeDSurroundPanel();
    router.trackThreeDSettingsClosed();
}

// ---- The device volume-control notice.

void OV3DSurroundViewController::configureDeviceVolumeNotice() {
    if (surroundDeviceVolumeControlTutorContainer) {
        surroundDeviceVolumeControlTutorContainer->setBackgroundColor(ui::Color::rgb(0, 0, 1.0 / 256.0, 0.79));
        surroundDeviceVolumeControlTutorContainer->setNeedsDisplay(true);
    }
    if (surroundDeviceVolumeControlTutorBackground) {
        // The components come to about 0.57, 0.04 and 0.19, a dark red, at a quarter opacity.
        surroundDeviceVolumeControlTutorBackground->setBackgroundColor(
            ui::Color::rgb(145.0 / 256.0, 10.0 / 256.0, 49.0 / 256.0, 0.25));
        surroundDeviceVolumeControlTutorBackground->setNeedsDisplay(true);
    }
    if (OVCustomButton* button = surroundDeviceVolumeControlTutorButton.get()) {
        ui::ParagraphStyle centred;
        centred.setAlignment(ui::TextAlignment::Center);
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::whiteColor();
        attributes.paragraphStyle = centred;
        attributes.font = OVFont::defaultRegularFontWithSize(13);
        button->setAttributedTitle(ui::AttributedString(localized("OK"), attributes));
        // No fill rather than a clear one: filling with clear copies transparency through the notice's backdrop.
        button->setBackgroundColor(std::nullopt);
        button->setStrokeColor(ui::Color::whiteColor());
        button->setCornerRadius(3);
    }
}

uint32_t OV3DSurroundViewController::activeOutputChannels() {
    const auto manager = OrvoDeviceManager::shared();
    // The 0 for a missing manager counts as a small output: it keeps the volume notice hidden and
    // does not hold back the launch balloons.
    return manager ? OrvoDeviceManager::channelsCountOfActiveDevice(manager->activeDeviceId()) : 0;
}

void OV3DSurroundViewController::updateDeviceVolumeControlTutorial() {
    const uint32_t channels = activeOutputChannels();
    if (ui::View* container = surroundDeviceVolumeControlTutorContainer.get()) {
        bool shown = false;
        // With 6 channels the stored flag decides, and a flag never stored counts as false; with 2
        // channels the notice is hidden whatever the flag says. Hiding is set both ways, so a
        // switch back to stereo removes a notice already showing.
        if (channels >= 3) {
            shown =
                OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kShowSurroundDeviceVolumeControlTutorial, false);
        }
        container->setHidden(!shown);
    }
    // Runs for any channel count, and also without the container, so the speakers' looks follow
    // each device change.
    for (int64_t channel : {1, 3, 4, 5, 6}) {
        updateSpeakerAppearance(speakerOn(channel), channel);
    }
}

void OV3DSurroundViewController::closeSurroundDeviceVolumeControlsTutorial(ui::ActionTarget*) {
    if (surroundDeviceVolumeControlTutorContainer) {
        surroundDeviceVolumeControlTutorContainer->setHidden(true);
    }
    // Stored even when there is no container. updateDeviceVolumeControlTutorial() asks for this
    // key, so the dismissal outlasts the current opening.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kShowSurroundDeviceVolumeControlTutorial, false);
}

// ---- Tutorials.

void OV3DSurroundViewController::showLaunchTutorialIfNeeded() {
    if (OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kSurroundLaunchTutorialShown, false)) {
        return;
    }
    // A multichannel output has its own notice; the balloons wait for a stereo output.
    if (activeOutputChannels() > 2) {
        return;
    }
    // Set only after the channel check, so a multichannel output does not use up the one showing,
    // and before the balloons go up, so a further call returns at the first check.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kSurroundLaunchTutorialShown, true);
    OVRouter& router = OVRouter::sharedRouter();
    OVOnScreenTutorialController& tutor = router.replaceOnScreenTutor();
    // Read after the replacement, since before it the router would still give the previous tutor.
    launchTutor_ = router.onScreenTutor();
    // The speaker balloon hangs on a different anchor button once a surround mode is active: mode
    // 0 takes spkrTutor, mode 1 takes spkrTutor2.
    tutor.showSpeakerTip(spatialSurroundMode() != 0 ? *spkrTutor2 : *spkrTutor, kSpeakerTipLayout);
    tutor.showFullBassTip(*fullBassTutor, kFullBassTipLayout);
    tutor.showIntensityTip(*gradientSliderContainer, kIntensityTipLayout);
}

// Does nothing if no balloons were shown or their tutor is gone. The reference is kept afterwards,
// so close() and viewWillDisappear() can both reach the same tutor, and dismissTutorials() has to
// bear a repeated call.
void OV3DSurroundViewController::dismissLaunchTutorial() {
    if (auto tutor = launchTutor_.lock()) {
        tutor->dismissTutorials();
    }
}

void OV3DSurroundViewController::configureSpeakerHint() {
    surroundTutorView->setBackgroundColor(ui::Color::rgb(237.0 / 256.0, 237.0 / 256.0, 237.0 / 256.0));
    surroundTutorView->setNeedsDisplay(true);
    surroundTutorView->setUseCorneredLayer(true);
    surroundTutorView->setNeedsDisplay(true);
    // The trailing space is part of the key, so the strings table must spell it the same way.
    surroundTutorLabel->setAttributedStringValue(
        tutorialAttributedString(localized("Click on individual speakers to turn ON/OFF "), OVFont::tutorialFont()));
}

void OV3DSurroundViewController::scheduleChannelLabelHiding() {
    std::weak_ptr<OV3DSurroundViewController> weak = self();
    // Nothing cancels this block. If the panel is released within the 10 seconds the weak
    // reference fails to lock and the block does nothing; a panel that is merely hidden still has
    // its labels removed.
    fnd::DispatchQueue::main()->after(kLabelHidingDelay, [weak] {
        if (auto panel = weak.lock()) {
            panel->threeDView->hideChannelLabels();
        }
    });
}
