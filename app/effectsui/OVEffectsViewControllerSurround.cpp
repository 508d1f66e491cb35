// The surround section: the 3D and spatial switches over the one surround effect (mode 0 and mode 1), their
// intensity knobs, the speakers notice, the headphone notice, soft rendering and the switches' tool tips.

#include "app/effectsui/OVEffectsViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTextButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVImageButton.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVPopoverUtility.h"
#include "app/controls/OVToolTip.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVSoftRenderAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/mainwindow/OVHelperPopOverVC.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimator.h"

#include <cmath>

namespace {

// Keeps two switches in step with one effect: its on/off state is shared, and its mode number
// decides which switch counts as lit. A click goes through switchSurround, which may run an
// action, then posts the selection and repaints; a knob turn or a scroll goes through
// applySurroundSliderValue to the surround model, whose changes come back through
// surroundModelChanged. Both halves are painted by refreshSection, which also writes the notices
// they share, so the calls that settle those notices belong after it. Until setUpSurroundModel has
// stored a model, the mode reads as 0 and the notices that need a model stay hidden.
constexpr ui::Color rgb256(double red, double green, double blue, double alpha = 1.0) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

// Registering reads: a key that is absent gets its default stored first.
OVDefaults& defaults() {
    // Dereferenced without a test, so the shared defaults object must exist before any method of
    // this section reads a setting.
    return *OVDefaults::sharedDefaults();
}

} // namespace

// The outlets one switch's refresh touches: the 3D half or the spatial half.
struct OVEffectsViewController::Facts {
    // References only: a Facts is built on the stack for one refresh and must not outlive the
    // controller's outlets.
    OVLayerButton& button;
    ui::Button& textButton;
    OVCustomTextButton& expandButton;
    ui::Button& nextArrow;
    OVGenericCircularSlider& slider;
    ui::ImageView& disabledImage;
    // refreshSection writes selectedSpace when the half is active and normalSpace when it is not;
    // the other constant is left as it was.
    ui::LayoutConstraint& selectedSpace;
    ui::LayoutConstraint& normalSpace;
    const char* normalImage;
    const char* selectedImage;
    const char* disabledImageName;
};

// ---- What the section reads afresh each time.

OVSurroundEffect* OVEffectsViewController::surroundEffect() const {
    // Null when no active effect answers to the identifier or when it is of another class, so
    // callers test the result before using it.
    return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(kSurroundIdentifier));
}

// Says only that surround is on, not which switch owns it; combine it with spatialMode() to tell
// the two apart.
bool OVEffectsViewController::surroundOn() {
    return effectsVM_->effect3DState();
}

int64_t OVEffectsViewController::spatialMode() const {
    // A missing model and a model without a mode both read as 0, so the 3D switch is the fallback
    // owner.
    return surroundVM_ ? surroundVM_->spatialSurroundMode().value_or(0) : 0;
}

bool OVEffectsViewController::surroundSupported() {
    return effectsVM_->isEffectSupported(kSurroundIdentifier);
}

bool OVEffectsViewController::listedMac() {
    return effectsVM_->shouldDisable3D();
}

bool OVEffectsViewController::internalOutput() const {
    return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker;
}

// True as soon as one channel that counts for the mode stands at exactly 0; a very quiet speaker
// does not count. Without an active surround effect there is nothing to read and the answer is
// false.
bool OVEffectsViewController::speakerSilenced(bool spatial) {
    const OVSurroundEffect* surround = surroundEffect();
    if (!surround) {
        return false;
    }
    // The centre speaker counts only while a multi-channel source plays; spatial surround has no tweeters.
    const uint32_t last = effectsVM_->centerSpeakerSupportState() ? 6 : 5;
    // With last = 5, 3D checks channels 0 to 5 and spatial checks 0 to 3; with last = 6, channel 6
    // is added to both.
    for (uint32_t channel = 0; channel <= last; ++channel) {
        if (spatial && (channel == 4 || channel == 5)) {
            continue;
        }
        if (surround->valueForParameter(channel) == 0.0f) {
            return true;
        }
    }
    return false;
}

// A NaN or infinite stored value would put the knob nowhere, so it becomes 0, the middle of the
// knobs' -1 to 1 range.
float OVEffectsViewController::storedIntensity(int64_t mode) const {
    const float value = effectsVM_->surroundEffectActiveValueFor(mode);
    return std::isfinite(value) ? value : 0.0f;
}

// ---- Layout and refreshes.

void OVEffectsViewController::layoutSurroundSections() {
    // When spatial surround is unavailable, updateSpatialSection returns early, so this loop alone
    // hides that half.
    const bool available = isSpatialSurroundAvailable();
    for (ui::View* view : std::vector<ui::View*>{spatialSurroundButton.get(), spatialSurroundSlider.get(),
                                                 spatialSurroundExpandButton.get(), spatialNextArrowButton.get(),
                                                 spatialTextButton.get(), disabledSpatialSurroundImageView.get()}) {
        view->setHidden(!available);
    }
    for (ui::View* view : std::vector<ui::View*>{threeDButton.get(), threeDSurroundSlider.get(),
                                                 threeDExpandButton.get(), threeDSurroundTextButton.get(),
                                                 disabled3DImageView.get(), surroundNextArrowButton.get()}) {
        // Everything in the 3D half is shown first; update3DSection below then hides what the
        // current state does not want, so it has to come later.
        view->setHidden(false);
    }
    surroundBackgroundWidth->setConstant(available ? kSurroundWidthWithSpatial : kSurroundWidthWithoutSpatial);
    // The two left spacings compete, and the higher priority wins: at 750 against 250, the spatial
    // half is placed from the 3D half rather than from the container.
    spatialSurroundToContainerLeftSpacing->setPriority(250);
    spatialSurroundTo3DSurroundLeftSpacing->setPriority(750);
    update3DSection();
    updateSpatialSection();
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

void OVEffectsViewController::update3DSection() {
    // Registered again on each refresh because the tip's description depends on whether surround
    // is on at that moment.
    register3DToolTip();
    Facts facts{*threeDButton,
                *threeDSurroundTextButton,
                *threeDExpandButton,
                *surroundNextArrowButton,
                *threeDSurroundSlider,
                *disabled3DImageView,
                *textToIconSelectedVerticalSpace,
                *textToIconNormalVerticalSpace,
                "3d_normal",
                "3d_selected",
                "3d_disabled"};
    refreshSection(facts, false);
}

void OVEffectsViewController::updateSpatialSection() {
    // Leaving here also keeps the shared notices untouched, so on such a setup update3DSection has
    // the last word among the two halves.
    if (!isSpatialSurroundAvailable()) {
        return;
    }
    registerSpatialToolTip();
    Facts facts{*spatialSurroundButton,
                *spatialTextButton,
                *spatialSurroundExpandButton,
                *spatialNextArrowButton,
                *spatialSurroundSlider,
                *disabledSpatialSurroundImageView,
                *spatialSurroundTextToIconSelectedVerticalSpace,
                *spatialSurroundTextToIconNormalVerticalSpace,
                "spatialSurround_normal",
                "spatialSurround_selected",
                "spatialSurround_disabled"};
    refreshSection(facts, true);
}

// One switch's half of the section; the speakers notice, the headphone button and soft rendering are shared.
void OVEffectsViewController::refreshSection(Facts& facts, bool spatial) {
    // With surround on in mode 1, the 3D call gets 1 == 0 and is inactive, while the spatial call
    // gets 1 == 1 and is active. At most one half can be active, and neither is while surround is
    // off.
    const bool active = surroundOn() && spatialMode() == (spatial ? 1 : 0);
    const bool supported = surroundSupported();
    if (supported && active) {
        facts.button.setEnabled(true);
        facts.textButton.setEnabled(true);
        facts.slider.setEnabled(true);
        facts.button.setImage(ui::Image::named(facts.normalImage));
        facts.button.setAlternateImage(ui::Image::named(facts.selectedImage));
        facts.disabledImage.setHidden(true);
        facts.textButton.setHidden(true);
        facts.expandButton.setHidden(false);
        facts.nextArrow.setHidden(false);
        // Provisional: if the other half is refreshed next, it is inactive and hides this label
        // again. That is why layoutSurroundSections and switchSurround end with
        // updateSomeSpeakersLabel.
        setSomeSpeakersLabelShown(speakerSilenced(spatial));
        facts.expandButton.setEnabled(true);
        facts.button.setIsSelected(true);
        facts.button.setNeedsDisplay(true);
        facts.button.setState(ui::kControlStateValueOn);
        facts.slider.setHidden(false);
        facts.selectedSpace.setConstant(-1);
        return;
    }
    // Supported but not the active half: the switch stays clickable, so that a click can turn
    // surround on or change its mode.
    if (supported) {
        facts.button.setEnabled(true);
        facts.textButton.setEnabled(true);
        facts.slider.setEnabled(true);
        facts.button.setImage(ui::Image::named(facts.normalImage));
        facts.button.setAlternateImage(ui::Image::named(facts.selectedImage));
        facts.disabledImage.setHidden(true);
        // The headphone button belongs to surround as a whole, so an inactive half hides it only
        // when the other half is not playing either.
        if (!surroundOn()) {
            headphoneButton->setHidden(true);
        }
    } else {
        // The button is not disabled here, so a click can still reach switchSurround, which
        // answers with the unsupported-effect notification. Both images get the disabled picture
        // so that the button looks the same in either state.
        facts.disabledImage.setHidden(false);
        facts.button.setImage(ui::Image::named(facts.disabledImageName));
        facts.button.setAlternateImage(ui::Image::named(facts.disabledImageName));
    }
    // From here on both inactive cases share the same steps. Soft rendering and the speakers label
    // are hidden even if the other half is active, so updateSoftRenderButton and
    // updateSomeSpeakersLabel have to decide again afterwards.
    softRenderButton->setHidden(true);
    facts.textButton.setHidden(false);
    facts.expandButton.setHidden(true);
    facts.nextArrow.setHidden(true);
    someSpeakersLabel->setHidden(true);
    facts.expandButton.setEnabled(false);
    facts.button.setIsSelected(false);
    facts.button.setNeedsDisplay(true);
    facts.button.setState(ui::kControlStateValueOff);
    facts.slider.setHidden(true);
    facts.normalSpace.setConstant(-10);
}

void OVEffectsViewController::setSomeSpeakersLabelShown(bool shown) {
    someSpeakersLabel->setHidden(!shown);
}

void OVEffectsViewController::setUpSomeSpeakersLabel() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(11);
    attributes.foregroundColor = rgb256(195, 202, 212);
    attributes.backgroundColor = rgb256(50, 83, 137, 0.4);
    // The spaces around the text carry the background colour too and so act as side padding for
    // the badge.
    someSpeakersLabel->setAttributedStringValue(
        ui::AttributedString("  " + localized("Some Speakers are Off") + "  ", attributes));
    setSomeSpeakersLabelShown(speakerSilenced(spatialMode() != 0));
}

void OVEffectsViewController::updateSomeSpeakersLabel() {
    // Any mode other than 0 is checked as spatial, which leaves channels 4 and 5 out of the test.
    setSomeSpeakersLabelShown(surroundOn() && speakerSilenced(spatialMode() != 0));
}

void OVEffectsViewController::setUpSurroundControls() {
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes full;
    full.font = OVFont::effectsFontOfSize(13);
    full.foregroundColor = rgb256(195, 201, 219);
    full.paragraphStyle = paragraph;
    // Has no foreground colour of its own, unlike the full set above.
    ui::TextAttributes fontAndParagraph;
    fontAndParagraph.font = full.font;
    fontAndParagraph.paragraphStyle = paragraph;

    threeDSurroundTextButton->setAttributedTitle(ui::AttributedString(localized("3D Surround"), full));
    threeDExpandButton->setAttributedTitle(
        ui::AttributedString("  " + localized("3D Surround") + "   ", fontAndParagraph));
    threeDExpandButton->setTextNormalColor(rgb256(255, 255, 255));
    spatialTextButton->setAttributedTitle(ui::AttributedString(localized("Spatial Surround"), full));
    spatialSurroundExpandButton->setAttributedTitle(
        ui::AttributedString("  " + localized("Spatial Surround") + "   ", full));
    spatialSurroundExpandButton->setTextNormalColor(rgb256(255, 255, 255));

    // Each knob is tied to its own mode, so both start at their own stored intensity, whichever
    // mode is in force.
    const std::pair<OVGenericCircularSlider*, int64_t> knobs[] = {{threeDSurroundSlider.get(), 0},
                                                                  {spatialSurroundSlider.get(), 1}};
    for (const auto& [knob, mode] : knobs) {
        knob->setSliderType(OVSliderType::eSemiCircularGradientSlider);
        knob->fillColor = rgb256(57, 99, 174);
        knob->unFillColor = ui::Color::whiteColor().withAlphaComponent(0.08);
        knob->knobColor = rgb256(147, 159, 203);
        knob->centreImage = ui::Image::named(kSliderCentreImageName);
        knob->setNeedsDisplay(true);
        // This range is also what viewDidScroll scales by; 0, the fallback of storedIntensity,
        // lies exactly in its middle.
        knob->minimumValue = -1;
        knob->maximumValue = 1;
        knob->setCurrentValue(storedIntensity(mode));
        knob->minimumImage = ui::Image::named(kSurroundMinimumImageName);
        knob->maximumImage = ui::Image::named(kSurroundMaximumImageName);
    }
    update3DSection();
    updateSpatialSection();
    updateSomeSpeakersLabel();
    updateSomeSpeakersLabel();
}

void OVEffectsViewController::setUpSurroundModel() {
    surroundVM_ = effectsVM_->surroundModel();
    // Without a model no callback is installed, and the null surroundVM_ keeps the soft rendering
    // button hidden.
    if (!surroundVM_) {
        return;
    }
    // The callback holds the controller weakly, so the model does not keep it alive, and an event
    // that arrives after the controller is gone does nothing. The lock keeps it alive while an
    // event is handled.
    std::weak_ptr<OVEffectsViewController> weak = self();
    surroundVM_->setValueChangeCallback([weak](OV3DModelEvents event) {
        if (auto panel = weak.lock()) {
            panel->surroundModelChanged(event);
        }
    });
}

void OVEffectsViewController::surroundModelChanged(OV3DModelEvents event) {
    // If spatial surround is unavailable, the 3D knob is refreshed with the intensity of mode 0,
    // even if the model still reports another mode.
    const bool spatialKnob = isSpatialSurroundAvailable() && surroundVM_ && spatialMode() != 0;
    OVGenericCircularSlider& knob = spatialKnob ? *spatialSurroundSlider : *threeDSurroundSlider;
    knob.setCurrentValue(storedIntensity(spatialKnob ? 1 : 0));
    // A headphone change starts the count of taps afresh. This must come before
    // updateHeadphoneNotice, which reads both flags to decide whether to alert.
    if (event == OV3DModelEvents::OVHeadphoneConnectionState) {
        threeDTapped_ = false;
        spatialTapped_ = false;
    }
    updateHeadphoneNotice();
    // Hides the speakers label and the soft rendering button when 3D is not the active half, so
    // both are worked out again below.
    update3DSection();
    updateSomeSpeakersLabel();
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

// ---- Knobs.

void OVEffectsViewController::surroundSliderAction(ui::ActionTarget* sender) {
    // Senders of another class are ignored.
    if (auto* knob = dynamic_cast<OVGenericCircularSlider*>(sender)) {
        applySurroundSliderValue(*knob);
    }
}

void OVEffectsViewController::applySurroundSliderValue(OVGenericCircularSlider& slider) {
    // The action carries the value and the effect's identifier but no mode. Its executor is the
    // surround model, whereas the on and off actions in switchSurround go to effectsVM_.
    OVEffectsValueAction action(slider.currentValue(), std::string(kSurroundIdentifier));
    action.setWithExecutor(effectsVM_->surroundModel().get());
    action.execute();
    updateSomeSpeakersLabel();
    updateSpatialSection();
    updateSoftRenderButton();
}

void OVEffectsViewController::viewDidScroll(const fnd::Value& userInfo) {
    // Scrolling moves a knob only while surround is on; otherwise it would change the intensity of
    // an effect that is not playing.
    if (!surroundOn()) {
        return;
    }
    OVGenericCircularSlider& knob = spatialMode() != 0 ? *spatialSurroundSlider : *threeDSurroundSlider;
    // Written as a negated comparison so that an empty range, a reversed one and one holding NaN
    // all end here.
    if (!(knob.maximumValue > knob.minimumValue)) {
        return;
    }
    const float delta = static_cast<float>(userInfo["event"]["scrollingDeltaY"].doubleValue());
    // The scroll distance is scaled to the knob's range: with -1 to 1, a delta equal to
    // kScrollDivisor moves the value by 2, the full range, and half that delta moves it by 1.
    knob.setCurrentValue(delta * ((knob.maximumValue - knob.minimumValue) / kScrollDivisor) + knob.currentValue());
    // Setting the value in code is followed by the same call a knob turn makes, so both ways of
    // changing it reach the model through one action.
    applySurroundSliderValue(knob);
}

// ---- The switches.

void OVEffectsViewController::postSelection() {
    // An empty array is the message that surround is off, so the notification is posted in either
    // state. It does not tell which mode is on.
    fnd::Array identifiers;
    if (surroundOn()) {
        identifiers.push_back(fnd::Value(kSurroundIdentifier));
    }
    fnd::NotificationCenter::defaultCenter().post(kFXSelectionNotification, nullptr,
                                                  fnd::Value{{kEffectIdentifiersKey, fnd::Value(identifiers)}});
}

void OVEffectsViewController::threeDButtonClick(ui::ActionTarget*) {
    switchSurround(false);
}

void OVEffectsViewController::spatialButtonClick(ui::ActionTarget*) {
    switchSurround(true);
}

// One road for both switches; `spatial` picks the mode the switch stands for (1 spatial, 0 3D) and its outlets.
void OVEffectsViewController::switchSurround(bool spatial) {
    const OVEffectsUIServices& services = OVEffectsUIServices::shared();
    // While effects are interrupted, a click changes nothing: no action, no notification and no
    // repaint. The notice appears unless a nonzero value was stored to suppress it; an absent key
    // counts as 0.
    if (services.effectsInterrupted()) {
        if (defaults().integerForKey(kSuppressEffectInterruptionAlertStateKey, 0) == 0) {
            services.showEffectInterruptNotice();
        }
        return;
    }
    const int64_t ownMode = spatial ? 1 : 0;
    // The unsupported and the listed case start no effect here, but still run on to the shared
    // notification and refreshes at the end.
    if (!surroundSupported()) {
        fnd::NotificationCenter::defaultCenter().post(kUnsupportedFXClickNotification);
    } else if (listedMac()) {
        // These speakers cannot play surround: the switch only leads to the headphone notice.
        headphoneButton->setHidden(true);
        // Other tiles are left alone only when there is a surround model and the output is the
        // internal speaker; in the other cases the exclusive ones are reset.
        if (!(surroundVM_ && internalOutput())) {
            if (auto exclusive = effectsVM_->exclusiveEffects(kSurroundIdentifier)) {
                resetExclusiveTiles(*exclusive);
            }
        }
        (spatial ? spatialTapped_ : threeDTapped_) = true;
    } else {
        updateHeadphoneNotice();
        if (auto exclusive = effectsVM_->exclusiveEffects(kSurroundIdentifier)) {
            resetExclusiveTiles(*exclusive);
        }
        // Shown only on a click that finds surround off, so a click that switches it off or
        // changes its mode does not use up the one showing.
        if (!defaults().boolForKey(kSurroundTutorialShownKey, false) && !surroundOn()) {
            showSurroundTutorial(spatial);
            fnd::UserDefaults::standardUserDefaults()->setBool(kSurroundTutorialShownKey, true);
        }
        ui::Button& textButton = spatial ? *spatialTextButton : *threeDSurroundTextButton;
        ui::View& expandButton = spatial ? static_cast<ui::View&>(*spatialSurroundExpandButton) : *threeDExpandButton;
        ui::View& arrow = spatial ? *spatialNextArrowButton : *surroundNextArrowButton;
        OVGenericCircularSlider& knob = spatial ? *spatialSurroundSlider : *threeDSurroundSlider;
        // Read before any action runs, since the actions change it. For a click on spatial: on in
        // mode 1 turns surround off; on in mode 0 changes the mode; off in mode 0 sets mode 1 and
        // then turns on; off in mode 1 just turns on.
        const bool ownActive = surroundOn() && spatialMode() == ownMode;
        bool switchedOn = true;
        if (ownActive) {
            OVEffectsStateAction off(false, std::string(kSurroundIdentifier));
            off.setWithExecutor(effectsVM_.get());
            off.execute();
            textButton.setHidden(false);
            expandButton.setHidden(true);
            arrow.setHidden(true);
            someSpeakersLabel->setHidden(true);
            switchedOn = false;
        } else if (spatialMode() != ownMode) {
            // The mode is applied before surround is turned on, so that it starts in the mode of
            // the clicked switch. If no surround effect is active in the chain, this step is
            // passed over.
            if (OVSurroundEffect* surround = surroundEffect()) {
                surround->applySurroundMode(ownMode);
            }
            if (surroundOn()) {
                // Already playing: only the player's surround kind changes, and the change is kept as the
                // temporary profile; nothing is switched.
                services.switchSurroundMode(ownMode);
                saveCurrentSettingsAsTempProfile();
            } else {
                OVEffectsStateAction on(true, std::string(kSurroundIdentifier));
                on.setWithExecutor(effectsVM_.get());
                on.execute();
            }
        } else {
            OVEffectsStateAction on(true, std::string(kSurroundIdentifier));
            on.setWithExecutor(effectsVM_.get());
            on.execute();
        }
        if (switchedOn) {
            // Loads the intensity stored for the clicked switch's mode, because each mode has its
            // own.
            knob.setCurrentValue(storedIntensity(ownMode));
            textButton.setHidden(true);
            expandButton.setHidden(false);
            arrow.setHidden(false);
            // Only a first setting; updateSomeSpeakersLabel at the end hides the label again
            // unless a speaker is silent.
            someSpeakersLabel->setHidden(false);
        }
    }
    // Posted after the action, so that listeners get the new state.
    postSelection();
    if (spatial) {
        updateHeadphoneNotice();
        update3DSection();
        updateSpatialSection();
    } else {
        update3DSection();
        updateSpatialSection();
        updateHeadphoneNotice();
    }
    // Must follow both section refreshes: the inactive half has just hidden the speakers label and
    // the soft rendering button, although the active half may need them.
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

void OVEffectsViewController::didChange3DSurrondType(const fnd::Value& userInfo) {
    // True means spatial, false 3D. The mode is not applied here; the method only brings the
    // section in line with a change announced to it.
    const bool spatial = userInfo[kSurroundTypeKey].boolValue();
    OVGenericCircularSlider& knob = spatial ? *spatialSurroundSlider : *threeDSurroundSlider;
    if (surroundVM_) {
        knob.setCurrentValue(storedIntensity(spatial ? 1 : 0));
        // Provisional as well: update3DSection below sets these three from the actual state.
        threeDSurroundTextButton->setHidden(true);
        threeDExpandButton->setHidden(false);
        surroundNextArrowButton->setHidden(false);
        someSpeakersLabel->setHidden(false);
    }
    postSelection();
    fnd::Array identifiers;
    if (surroundOn()) {
        identifiers.push_back(fnd::Value(kSurroundIdentifier));
    }
    // Carries the same payload as postSelection under a second name, so listeners of either
    // notification learn whether surround is on.
    fnd::NotificationCenter::defaultCenter().post(kSurroundTypeFXSupportStateChangedNotification, nullptr,
                                                  fnd::Value{{kEffectIdentifiersKey, fnd::Value(identifiers)}});
    updateHeadphoneNotice();
    update3DSection();
    updateSpatialSection();
    updateSomeSpeakersLabel();
    updateSoftRenderButton();
}

void OVEffectsViewController::threeDExpandButtonAction(ui::ActionTarget*) {
    OVRouter& router = OVRouter::sharedRouter();
    router.exitEqualizerEditingIfNeeded();
    router.showThreeDSurroundPanel();
}

void OVEffectsViewController::closeButtonClicked(ui::ActionTarget*) {
    unsupportedEffectAlertView->setHidden(true);
}

void OVEffectsViewController::setUpUnsupportedEffectAlert() {
    // A view gets a layer to colour only after it asks for one, so this comes before layer(),
    // whose result is still tested for null.
    unsupportedEffectAlertView->setWantsLayer(true);
    if (ui::Layer* layer = unsupportedEffectAlertView->layer()) {
        layer->setBackgroundColor(rgb256(145, 10, 49));
        layer->setCornerRadius(2);
    }
    unsupportedEffectAlertTextField->setDrawsBackground(false);
    unsupportedEffectAlertTextField->setBackgroundColor(ui::Color::clear());
    unsupportedEffectAlertTextField->setStringValue(localized("Unsupported Effects Alert Message"));
    unsupportedEffectAlertCloseButton->setWantsLayer(true);
    if (ui::Layer* layer = unsupportedEffectAlertCloseButton->layer()) {
        layer->setBackgroundColor(ui::Color::clear());
    }
    // Never shown here: the notice window of the alerts tells the user instead.
    unsupportedEffectAlertView->setHidden(true);
}

// ---- Headphone notice.

void OVEffectsViewController::setUpHeadphoneButton() {
    headphoneButton->setBackgroundColor(rgb256(201, 57, 80));
    // Half the height gives fully rounded ends. The radius comes from the frame at set-up and is
    // not worked out again here if the button is resized.
    headphoneButton->setCornerRadius(headphoneButton->frame().height() / 2);
    headphoneButton->setOffset(0);
    updateHeadphoneNotice();
}

void OVEffectsViewController::updateHeadphoneNotice() {
    if (listedMac()) {
        const bool storedOn = effectsVM_->effectSurroundState();
        // With surround off, one tapped switch is not enough: a click on 3D sets threeDTapped_ and
        // the notice stays hidden, and a later click on spatial completes the pair and opens it.
        // While the stored state is on, each call here replaces the pop-over with a new one.
        if (storedOn || (!surroundOn() && threeDTapped_ && spatialTapped_)) {
            showHeadphoneAlert();
        } else {
            headphoneButton->setHidden(true);
        }
        return;
    }
    // On other Macs the button shows only while surround plays through the internal speaker.
    headphoneButton->setHidden(!(surroundOn() && surroundVM_ && internalOutput()));
    // Any refresh on this path also closes an open pop-over, even if the button itself remains
    // visible.
    if (headPhoneAlertPopOver_) {
        headPhoneAlertPopOver_->dismissController();
        headPhoneAlertPopOver_.reset();
    }
}

void OVEffectsViewController::openHeadphoneAlertAction(ui::ActionTarget*) {
    // showHeadphoneAlert clears this flag itself, so the test matters only while something else
    // has set it.
    if (!headphoneFullModeState_) {
        showHeadphoneAlert();
    }
}

// ---- Soft rendering.

void OVEffectsViewController::updateSoftRenderButton() {
    // Needs an output other than the internal speaker, the opposite of the headphone button's
    // condition on Macs that are not listed, so there the two are not both called for.
    softRenderButton->setHidden(!(surroundOn() && surroundVM_ && !internalOutput() && surroundSupported()));
}

void OVEffectsViewController::updateSoftRenderState(bool animated) {
    // The picture and the label follow the stored flag, so a caller that changes the flag has to
    // do so before calling this.
    const bool on = defaults().boolForKey(kSofRenderingStateKey, false);
    softRenderButton->setImage(ui::Image::named(on ? "Enable_SoftUI" : "Disable_SoftUI"));
    softRenderOnOffLabel->setStringValue(localized(on ? "ON" : "OFF"));
    if (animated) {
        flashSoftRenderLabels();
    }
}

void OVEffectsViewController::flashSoftRenderLabels() {
    softRenderLabel->setAlphaValue(1);
    softRenderOnOffLabel->setAlphaValue(1);
    // Each flash takes a new number. If a second click comes during the hold, the counter goes
    // from 1 to 2; the first block holds 1, sees 2 and leaves, and only the second block fades the
    // labels.
    const uint64_t flash = ++softRenderFlash_;
    std::weak_ptr<OVEffectsViewController> weak = self();
    fnd::DispatchQueue::main()->after(kSoftRenderLabelHold, [weak, flash] {
        auto panel = weak.lock();
        // A later click flashed the labels again; its own fade takes them down.
        if (!panel || panel->softRenderFlash_ != flash) {
            return;
        }
        ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
            context.setDuration(kSoftRenderLabelFade);
            // Through animator() the change runs over the group's duration, whereas the direct
            // calls above bring the labels back at once.
            panel->softRenderLabel->animator().setAlphaValue(0);
            panel->softRenderOnOffLabel->animator().setAlphaValue(0);
        });
    });
}

void OVEffectsViewController::softRenderClick(ui::ActionTarget*) {
    if (!defaults().boolForKey(kIsSoftRenderCoachShownKey, false)) {
        // Stored before the feature value is looked at, so this block runs once even if that value
        // calls for no introduction.
        fnd::UserDefaults::standardUserDefaults()->setBool(kIsSoftRenderCoachShownKey, true);
        const int64_t feature = fnd::UserDefaults::standardUserDefaults()->integerForKey(kSoftRenderFeatureUIKey);
        if (feature == 1 || feature == 2) {
            if (OVMainContent* content = OVRouter::sharedRouter().ov_mainViewController()) {
                // Passes true for feature 1 and false for feature 2.
                content->showSoftRenderIntroduction(feature == 1);
            }
            // Cleared even when there was no main view to show the introduction in.
            fnd::UserDefaults::standardUserDefaults()->setInteger(kSoftRenderFeatureUIKey, 0);
        }
    }
    // Asks for the opposite of the stored flag: an absent or false flag requests true.
    OVSoftRenderAction action(!defaults().boolForKey(kSofRenderingStateKey, false));
    action.execute();
    updateSoftRenderState(true);
}

// ---- Tool tips.

void OVEffectsViewController::register3DToolTip() {
    registerSurroundToolTip(false);
}

void OVEffectsViewController::registerSpatialToolTip() {
    registerSurroundToolTip(true);
}

void OVEffectsViewController::registerSurroundToolTip(bool spatial) {
    // Serves as the tip's identifier and as the prefix of its text keys, as in
    // "SpatialButtonToolTip - tipDescription", so renaming it also means renaming those keys.
    const std::string name = spatial ? "SpatialButtonToolTip" : "ThreeDButtonToolTip";
    auto tip = std::make_shared<OVToolTip>();
    tip->identifier = name;
    // Held weakly, so a registered tip does not keep the button alive.
    tip->viewElement = spatial ? std::weak_ptr<ui::View>(spatialSurroundButton) : std::weak_ptr<ui::View>(threeDButton);
    // A hotkey list without the surround entry (or an entry without its shortcut) leaves the tip without one.
    const fnd::Array hotKeys = OVEffectsUIServices::shared().hotKeysList();
    const std::string* shortcut =
        hotKeys.size() > kSurroundHotKeyIndex ? hotKeys[kSurroundHotKeyIndex]["ShortCutString"].asString() : nullptr;
    if (shortcut) {
        tip->hotKeyString = fnd::LocalizedFormat::format(localized(name + " - hotKeyString"), *shortcut);
        tip->hotKeys = std::vector<std::string>{*shortcut};
    }
    // Empty while surround is off, which is why the tip has to be registered again when the state
    // changes.
    tip->tipDescription = surroundOn() ? localized(name + " - tipDescription") : std::string();
    OVToolTipService::shared()->registerToolTip(tip);
}

// ---- Tutorial and headphone pop-over.

// One balloon for both switches: they share "SurroundTutorialShown", so at most one of them is ever shown.
void OVEffectsViewController::showSurroundTutorial(bool spatial) {
    OVRouter& router = OVRouter::sharedRouter();
    // A balloon still on screen is dismissed before its controller is replaced, since afterwards
    // the router would no longer lead to it.
    if (const auto& current = router.onScreenTutor()) {
        current->dismissTutorials();
    }
    auto tutor = std::make_shared<OVOnScreenTutorialController>();
    router.setOnScreenTutor(tutor);
    if (spatial) {
        tutor->showSpatialSetupTip(*spatialNextArrowButton, kSurroundTutorialLayout);
    } else {
        tutor->show3DSetupTip(*surroundNextArrowButton, kSurroundTutorialLayout);
    }
}

void OVEffectsViewController::showHeadphoneAlert() {
    headphoneFullModeState_ = false;
    // Shown first because the button is the anchor the pop-over points to.
    headphoneButton->setHidden(false);
    if (headPhoneAlertPopOver_) {
        headPhoneAlertPopOver_->dismissController();
    }
    auto popOver = std::make_shared<OVHelperPopOverVC>();
    popOver->setNeedsActionButton(false);
    // The delegate is a weak reference, because the controller itself holds the pop-over and a
    // strong one would form a cycle.
    popOver->setDelegate(std::weak_ptr<OVHelperPopOverVCDelegate>(self()));
    popOver->setBackgroundColor(rgb256(249, 249, 249));
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextLightFontWithSize(12);
    attributes.foregroundColor = ui::Color::black().withAlphaComponent(0.8);
    popOver->setInfoText(ui::AttributedString(localized("Connect your headphone to experience 3D"), attributes));
    // The same width goes into the layout and into the choice of edge below, so the edge is picked
    // for the size that is really shown.
    popOver->layoutForWidth(kHeadphonePopOverWidth);
    // Kept so that updateHeadphoneNotice, or the next call here, can dismiss it.
    headPhoneAlertPopOver_ = popOver;
    // Only a button in a window can anchor a pop-over; the notice button alone still tells the user.
    if (headphoneButton->window()) {
        // Transient behaviour lets the pop-over close when the user clicks elsewhere, without a
        // button of its own.
        presentViewController(
            popOver, headphoneButton->bounds(), headphoneButton.get(),
            static_cast<ui::RectEdge>(OVPopoverUtility::preferredEdge(*headphoneButton, kHeadphonePopOverWidth)),
            ui::Popover::Behavior::Transient);
    }
}
