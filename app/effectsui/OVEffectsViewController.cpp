/*
 * Runs the effects panel: it ties the effects and volume-boost models to a row of tiles, the
 * surround sections and two level meters. viewDidLoad() sets up what lasts as long as the panel,
 * while viewWillAppear() and viewDidAppear() add observers that viewWillDisappear() drops again.
 * Model callbacks and notifications that touch the panel hold it weakly and end in its update
 * methods. A repeating timer, started at load and stopped at destruction, copies the audio levels
 * to the meters.
 */
#include "app/effectsui/OVEffectsViewController.h"

#include "app/controls/OVCollectionViewController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomScrollView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/controls/SliderAnimation.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <utility>

namespace {

// Channels are given on a scale of 256, so 77 becomes 0.30078125 and 255 stays just below 1. Alpha
// is already a fraction and is passed on unchanged.
constexpr ui::Color rgb256(double red, double green, double blue, double alpha = 1.0) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

std::string localizedText(std::string_view key) {
    return OVEffectsViewController::localized(key);
}

OVServiceFinder& serviceFinder() {
    return OVServiceLocator::sharedServiceLocator().serviceFinder();
}

} // namespace

// Both models are made with the services shared at this moment, so those have to be installed
// before a panel is made.
OVEffectsViewController::OVEffectsViewController()
    : volumeBoostVM_(std::make_shared<OVVolumeBoostVM>(OVEffectsUIServices::shared().viewModels)),
      effectsVM_(std::make_unique<OVEffectsVM>(OVEffectsUIServices::shared().viewModels)) {}

// The release: the row goes first so no tile reports to a panel half gone, then the meters stop.
OVEffectsViewController::~OVEffectsViewController() {
    *alive_ = false;
    // Once destruction has begun the weak pointers in the handlers no longer lock, so no handler
    // runs on this panel any more; clearing the vectors gives up the registrations themselves.
    appearanceObservations_.clear();
    loadObservations_.clear();
    clearCollection();
    stopAudioLevelTimer();
}

void OVEffectsViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVEffectsViewController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

std::string OVEffectsViewController::localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself becomes the text, so a label is never left blank for
    // that reason.
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Works only while a shared pointer owns the panel. In the constructor shared_from_this() would
// throw, which is why callbacks and observers are set up from viewDidLoad() on.
std::shared_ptr<OVEffectsViewController> OVEffectsViewController::self() {
    return std::static_pointer_cast<OVEffectsViewController>(shared_from_this());
}

// Registers a handler whose lifetime is set by the vector it goes into: loadObservations_ lasts
// until destruction, appearanceObservations_ until the panel disappears. The block holds the panel
// weakly, because a strong reference would let a registration keep alive the very panel that has
// to drop it.
void OVEffectsViewController::observe(std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>>& into,
                                      const std::string& name, const void* object, Handler handler) {
    std::weak_ptr<OVEffectsViewController> weak = self();
    into.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, object, nullptr, [weak, handler](const fnd::NotificationCenter::Notification& notification) {
            // The locked pointer also keeps the panel alive until the handler returns, even if the
            // handler causes its last owner to let go.
            if (auto panel = weak.lock()) {
                handler(*panel, notification.userInfo);
            }
        }));
}

void OVEffectsViewController::viewDidLoad() {
    OVEffectsPanel::viewDidLoad();
    threeDCirclesBGView->setHidden(true);
    threeDBGView->setHidden(true);
    setUpSurroundModel();
    startAudioLevelTimer();
    setUpAppearance();
    register3DToolTip();
    registerSpatialToolTip();

    std::weak_ptr<OVEffectsViewController> weak = self();
    // The list of changed effects is ignored; effectStateChanged() brings the whole panel up to
    // date instead.
    effectsVM_->setEffectStateChangeCallback([weak](const std::vector<std::string>&) {
        if (auto panel = weak.lock()) {
            panel->effectStateChanged();
        }
    });
    // The effects-off look belongs to the router, so it follows even when no panel is left to see it.
    effectsVM_->setOrvoStateChangeCallback(&OVEffectsViewController::effectsPowerChanged);
    effectsVM_->setEffectsValueChangeCallback([weak](float value, const std::string& identifier) {
        if (auto panel = weak.lock()) {
            panel->effectValueChanged(identifier, value);
        }
    });
    effectsVM_->setSurroundStateChangeCallback([weak](int64_t) {
        if (auto panel = weak.lock()) {
            panel->surroundStateChanged();
        }
    });
    // Only the controlled boost affects the meters' colors, so other events of this model are
    // passed over.
    volumeBoostVM_->setValueChangeCallback([weak](OVVolumeBoostVMEvent event) {
        auto panel = weak.lock();
        if (panel && event == OVVolumeBoostVMEvent::controlBoostEvent) {
            panel->updateLevelGradients();
        }
    });

    // A row controller that is already there is kept and only configured.
    if (!collectionVC_) {
        collectionVC_ = std::make_shared<OVCollectionViewController>();
    }
    // Handed over as weak pointers: the panel owns the row controller, and a strong reference back
    // would form a ring that keeps both alive.
    collectionVC_->datasource = std::weak_ptr<OVCollectionViewDatasource>(self());
    collectionVC_->delegate = std::weak_ptr<OVCollectionViewDelegate>(self());
    collectionVC_->presentMode = 1;
    collectionVC_->shouldDrawKnob = true;
    collectionVC_->knobColor = rgb256(77, 77, 77);
    // Once, here: laying the row in again at every appearance stacked copies of it and of its constraints.
    addCollectionView();

    // Kept for the panel's whole life and not per appearance, so a profile change while the panel
    // is off screen still reloads the tiles and the surround controls.
    observe(loadObservations_, OrvoDirector::kAudioProfileChangeNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) {
                if (panel.collectionVC_) {
                    panel.collectionVC_->reloadItems();
                }
                panel.setUpSurroundControls();
            });
    observe(loadObservations_, kSurroundTypeChangeNotification, nullptr,
            &OVEffectsViewController::didChange3DSurrondType);
}

void OVEffectsViewController::setUpAppearance() {
    threeDButton->setDeactiveBackgroundColor(ui::Color::clear());
    spatialSurroundButton->setDeactiveBackgroundColor(ui::Color::clear());
    onePixelLine->setLineColor(ui::Color::whiteColor().withAlphaComponent(0.65));
    onePixelLine->setNeedsDisplay(true);
    verticalSeparator->setLineColor(ui::Color::whiteColor().withAlphaComponent(0.15));
    setUpLevelIndicators();
    backgroundView->setBackgroundColor(rgb256(36, 37, 38));
    backgroundView->setNeedsDisplay(true);
    // viewWillAppear() observes this view's scroll notification to call viewDidScroll(); this
    // switch makes the view post it.
    backgroundView->setShouldPostScrollNotification(true);
    setUpSurroundControls();
    // Both labels start fully transparent, so their text can be set here without showing yet.
    for (const auto& label : {softRenderLabel, softRenderOnOffLabel}) {
        label->setFont(OVFont::defaultRegularFontWithSize(9));
        label->setTextColor(ui::Color::whiteColor());
        label->setAlphaValue(0);
    }
    softRenderLabel->setStringValue(localizedText("Soft Rendering"));
    updateSoftRenderState(false);
    updateSoftRenderButton();
}

void OVEffectsViewController::addCollectionView() {
    const std::shared_ptr<ui::View>& row = collectionVC_->view();
    row->setFrame(collectionViewContainer->bounds());
    // The row has to be in the container before the constraints are activated, since a constraint
    // between two views needs a common ancestor.
    collectionViewContainer->addSubview(row);
    // Otherwise the frame set above would be turned into constraints of its own, which could
    // conflict with the four edge constraints below.
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        row->trailingAnchor().constraintEqualToAnchor(collectionViewContainer->trailingAnchor()),
        row->leadingAnchor().constraintEqualToAnchor(collectionViewContainer->leadingAnchor()),
        row->topAnchor().constraintEqualToAnchor(collectionViewContainer->topAnchor()),
        row->bottomAnchor().constraintEqualToAnchor(collectionViewContainer->bottomAnchor()),
    });
    if (const auto& scroll = collectionVC_->scrollView()) {
        // A standing scroller under the tiles: an overlay one shows only after a scroll, so a user without a
        // sideways wheel could never bring the tiles beyond the row's width into view.
        scroll->setScrollerStyle(ui::ScrollerStyle::Legacy);
        scroll->setAutohidesScrollers(false);
        // Turned off before the insets are set, as automatic adjustment could replace the bottom
        // inset chosen here.
        scroll->setAutomaticallyAdjustsContentInsets(false);
        // Read, changed and written back, so the other three edges keep their values.
        ui::EdgeInsets insets = scroll->contentInsets();
        insets.bottom = 10;
        scroll->setContentInsets(insets);
    }
}

void OVEffectsViewController::viewWillAppear() {
    OVEffectsPanel::viewWillAppear();
    // Starts from an empty set, so a second appearance without a disappearance in between does not
    // leave each handler registered twice.
    appearanceObservations_.clear();
    observe(appearanceObservations_, OrvoDirector::kAudioEngineEffectInterruptionClearedNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) {
                if (panel.collectionVC_) {
                    panel.collectionVC_->reloadItems();
                }
            });
    observe(appearanceObservations_, OrvoDirector::kAudioEngineEffectInterruptedNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) {
                if (panel.collectionVC_) {
                    panel.collectionVC_->reloadItems();
                }
            });
    observe(appearanceObservations_, kPlaythroughAudioSourceChangeNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) { panel.setUpSomeSpeakersLabel(); });
    // Limited to this panel's own background view, so scrolling in another view of that class does
    // not call viewDidScroll().
    observe(appearanceObservations_, OVCustomBackgroundView::kViewDidScrollNotification, backgroundView.get(),
            &OVEffectsViewController::viewDidScroll);
    observe(appearanceObservations_, kPlaythroughApproachDidChangeNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) { panel.layoutSurroundSections(); });
    observe(appearanceObservations_, kDeviceStateChangeNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) { panel.layoutSurroundSections(); });

    setUpSomeSpeakersLabel();
    updateSomeSpeakersLabel();
    updateSomeSpeakersLabel();
    setUpHeadphoneButton();
    setUpUnsupportedEffectAlert();
    // Worked out at each appearance, because the answer depends on a setting and on the director,
    // and both can change while the panel is away. Without spatial surround the gap collapses to
    // 0.
    effectsSectionSpacingTo3DSection->setConstant(isSpatialSurroundAvailable() ? kSectionSpacingWithSpatial : 0);
}

void OVEffectsViewController::viewDidAppear() {
    OVEffectsPanel::viewDidAppear();
    // Registered only once the panel is on screen, yet kept with the other appearance observers,
    // so viewWillDisappear() ends it too. The alert for unsupported effects is hidden first, as
    // the changed support makes its message out of date.
    observe(appearanceObservations_, kSurroundTypeFXSupportStateChangedNotification, nullptr,
            [](OVEffectsViewController& panel, const fnd::Value&) {
                panel.unsupportedEffectAlertView->setHidden(true);
                if (panel.collectionVC_) {
                    panel.collectionVC_->reloadItems();
                }
                panel.update3DSection();
                panel.updateSpatialSection();
            });
    layoutSurroundSections();
    scrollToFirstActiveEffect();
}

void OVEffectsViewController::viewWillDisappear() {
    OVEffectsPanel::viewWillDisappear();
    appearanceObservations_.clear();
    // Back to false, so the next appearance does not begin with the state of the last one.
    headphoneFullModeState_ = false;
}

// Cuts the row's links to the panel before giving up the reference, so a row controller that
// someone else still holds has no panel left to ask or report to. Afterwards collectionVC_ is
// null, which is why the handlers test it before use.
void OVEffectsViewController::clearCollection() {
    if (collectionVC_) {
        collectionVC_->datasource.reset();
        collectionVC_->delegate.reset();
    }
    collectionVC_.reset();
}

void OVEffectsViewController::scrollToFirstActiveEffect() {
    // With no active effect the row stays where it is. A count above the number of effects is also
    // refused: with 10 effects, 2 active ones scroll to the first of them, while 0 or 11 do
    // nothing.
    const int64_t active = effectsVM_->getActiveEffectsCount();
    if (collectionVC_ && active != 0 && active <= effectsVM_->effectsCount()) {
        collectionVC_->scrollToIndex(static_cast<int>(effectsVM_->getfirstActiveEffectIndex()));
    }
}

// ---- Level meters.

void OVEffectsViewController::startAudioLevelTimer() {
    // Makes the method repeatable: the old timer is ended before a new one is made, so two never
    // fire side by side.
    if (audioLevelTimer_) {
        audioLevelTimer_->invalidate();
        audioLevelTimer_.reset();
    }
    // Monitoring rests while the timer is replaced and resumes only when the new one is in place
    // to read the levels.
    serviceFinder().pauseAudioLevelMonitoring();
    std::weak_ptr<OVEffectsViewController> weak = self();
    // The panel owns the timer and the timer owns this block, so a strong reference to the panel
    // would keep both alive and the destructor would never stop the timer.
    audioLevelTimer_ = fnd::Timer::scheduled(kAudioLevelInterval, true, [weak](fnd::Timer&) {
        if (auto panel = weak.lock()) {
            panel->audioLevelTimerFire();
        }
    });
    serviceFinder().resumeAudioLevelMonitoring();
}

void OVEffectsViewController::stopAudioLevelTimer() {
    if (audioLevelTimer_) {
        audioLevelTimer_->invalidate();
        audioLevelTimer_.reset();
    }
    // Runs even when there was no timer. The service finder is shared, so the pause is not
    // confined to this panel.
    serviceFinder().pauseAudioLevelMonitoring();
}

void OVEffectsViewController::audioLevelTimerFire() {
    const auto& meters = serviceFinder().audioLevelMeters();
    // Both channels are needed: with fewer than two meters the sliders keep their last values, and
    // the indexing below stays in range.
    if (meters.size() < 2) {
        return;
    }
    SliderAnimation::setAnimatedFloatValue(*leftVolumeLevelSlider, meters[0]->averageLevel());
    SliderAnimation::setAnimatedFloatValue(*rightVolumeLevelSlider, meters[1]->averageLevel());
}

void OVEffectsViewController::setUpLevelIndicators() {
    for (const auto& indicator : {leftIndicatorView, centerIndicatorView, rightIndicatorView}) {
        indicator->setBackgroundColor(rgb256(19, 21, 22));
        indicator->setNeedsDisplay(true);
    }
    const auto gradient = ui::Gradient::withColorsAndLocations(
        {{rgb256(0, 187, 180, 0.6), 0.0}, {rgb256(28, 156, 255, 0.6), 0.51}, {rgb256(255, 112, 240, 0.6), 1.0}});
    // The alternate colors run from first to last on the left slider and from last to first on the
    // right one, but the middle color sits at 0.75 in both, so the two are not exact mirror
    // images.
    const ui::Color first = rgb256(86, 127, 158, 0.6);
    const ui::Color middle = rgb256(12, 109, 206, 0.6);
    const ui::Color last = rgb256(24, 111, 235, 0.6);
    leftVolumeLevelSlider->setGradient(gradient);
    leftVolumeLevelSlider->setAlternateGradient(
        ui::Gradient::withColorsAndLocations({{first, 0.0}, {middle, 0.75}, {last, 1.0}}));
    rightVolumeLevelSlider->setGradient(gradient);
    rightVolumeLevelSlider->setAlternateGradient(
        ui::Gradient::withColorsAndLocations({{last, 0.0}, {middle, 0.75}, {first, 1.0}}));
    const auto& meters = serviceFinder().audioLevelMeters();
    // Sliders and meters are matched by position, left with 0 and right with 1, the same pairing
    // audioLevelTimerFire() uses. The loop stops at the shorter list, so with a single meter only
    // the left slider gets a range and a value.
    const std::vector<OVVolumeLevelIndicator*> sliders{leftVolumeLevelSlider.get(), rightVolumeLevelSlider.get()};
    for (size_t i = 0; i < sliders.size() && i < meters.size(); ++i) {
        // The range comes before the value, so the level is placed on the meter's own scale.
        sliders[i]->setMinValue(meters[i]->minimumLevel());
        sliders[i]->setMaxValue(meters[i]->maximumLevel());
        SliderAnimation::animateToFloatValue(*sliders[i], meters[i]->averageLevel());
    }
    // Comes last, because it chooses between the normal and the alternate gradients given to the
    // sliders above.
    updateLevelGradients();
}

void OVEffectsViewController::updateLevelGradients() {
    // Distortion mode or a controlled boost is enough for the alternate look. The choice is worked
    // out from scratch on each call, so switching the boost off while distortion mode stays on
    // keeps the alternate gradient. Without an active effect list, or without a gain lift in it,
    // the setting alone decides.
    bool alternate = OVDefaults::sharedDefaults()->hasDistortionMode();
    if (OrvoEffectslist* list = OVAction::activeEffectList()) {
        if (const auto& boost = list->gainLift()) {
            alternate = alternate || boost->isControlledBoostOn();
        }
    }
    // The slider hands the choice to its cell and redraws.
    leftVolumeLevelSlider->setUseAlternateGradient(alternate);
    rightVolumeLevelSlider->setUseAlternateGradient(alternate);
}

// ---- Small panel functions.

bool OVEffectsViewController::isSpatialSurroundAvailable() {
    // Captured through a process tap, the source's channel layout is unknown, so spatial surround has nothing to
    // place.
    if (OVDefaults::sharedDefaults()->boolForKey(kShouldUseTapPlaythroughKey, false)) {
        return false;
    }
    return OVEffectsUIServices::shared().systemwidePlaybackPossible();
}

std::optional<std::vector<std::string>> OVEffectsViewController::exclusiveEffectsAtIndex(int index) {
    const std::optional<std::string> identifier = effectsVM_->effectIdentifierAtIndex(index);
    // The model knows no effect at this index, so the caller gets no list at all and the
    // exclusions are not looked up.
    if (!identifier) {
        return std::nullopt;
    }
    return effectsVM_->exclusiveEffects(*identifier);
}

// ---- Model callbacks.

void OVEffectsViewController::effectStateChanged() {
    refreshTileImages();
    if (collectionVC_) {
        collectionVC_->scrollToIndex(static_cast<int>(effectsVM_->getfirstActiveEffectIndex()));
    }
    update3DSection();
    updateSpatialSection();
    // In this callback the headphone notice is refreshed only on a listed Mac;
    // surroundStateChanged() refreshes it without that check.
    if (listedMac()) {
        updateHeadphoneNotice();
    }
    updateSomeSpeakersLabel();
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

// Updates the notice, the surround sections, the speakers label and the soft-rendering button but
// leaves the row alone, so a surround change neither refreshes the tiles nor scrolls them.
void OVEffectsViewController::surroundStateChanged() {
    updateHeadphoneNotice();
    update3DSection();
    updateSpatialSection();
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

void OVEffectsViewController::effectsPowerChanged(bool isOn) {
    OVRouter& router = OVRouter::sharedRouter();
    // Until the router has a main window controller there is no window to restyle, so the change
    // is dropped here and not stored for later.
    if (!router.mainWindowController()) {
        return;
    }
    if (isOn) {
        router.showEffectsOnState();
    } else {
        router.showEffectsOffState();
    }
}
