// The panel's controls: the header (surround switch and name, intensity, the hidden quality switch), the speaker
// level sliders and their read-outs, the woofer's full bass, the looks that show a speaker on or off, Done, and the
// model callbacks that keep the header current.

#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVControlBoostButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVOrvoGradientSliderCell.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OV3DView.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Action.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cstdio>

namespace {

using Group = OV3DSurroundViewController::Group;

// Half-transparent variants are derived where needed with withAlphaComponent, so a base colour
// changed here also changes its dimmed "off" look. The track fill and the Done stroke are used as
// they stand.
constexpr ui::Color kHeaderTextColour = ui::Color::rgb(0.76171875, 0.7890625, 0.87109375);
constexpr ui::Color kNameColour = ui::Color::rgb(0.57421875, 0.5703125, 0.5703125);
constexpr ui::Color kFrameColour = ui::Color::rgb(0.3671875, 0.3671875, 0.3671875);
constexpr ui::Color kReadOutColour = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kTrackFillColour = ui::Color::rgb(0.14453125, 0.15625, 0.1640625);
constexpr ui::Color kDoneStrokeColour = ui::Color::rgb(0.046875, 0.359375, 0.87890625);

// The groups that show a channel; the tweeters' channel has two.
std::vector<Group> groupsOfChannel(int64_t channel) {
    // Channel numbers do not run left to right: 1 is RL and 2 is FR. The slider handlers and
    // loadSpeakerValues write the same numbers out by hand, so a renumbering has to reach them as
    // well.
    switch (channel) {
    case 0:
        return {Group::FL};
    case 1:
        return {Group::RL};
    case 2:
        return {Group::FR};
    case 3:
        return {Group::RR};
    case 4:
        return {Group::Tweeter, Group::Tweeter2};
    case 5:
        return {Group::Woofer};
    case 6:
        return {Group::Center};
    case 7:
        return {Group::FLSS};
    case 8:
        return {Group::FRSS};
    default:
        // An unknown channel gives an empty list, which updateSpeakerAppearance takes as "nothing
        // to do".
        return {};
    }
}

// The header runs after every layout pass: a text or colour set again would mark the view again and keep the
// panel busy, so only what differs is set.
void setText(ui::TextField& field, const std::string& text) {
    if (field.stringValue() != text) {
        field.setStringValue(text);
    }
}

void setTextColour(ui::TextField& field, ui::Color colour) {
    if (!(field.textColor() == colour)) {
        field.setTextColor(colour);
    }
}

void setFont(ui::TextField& field, const ui::Font& font) {
    if (!(field.font() == font)) {
        field.setFont(font);
    }
}

// The level is held twice: the handlers read it from sliderModel(), while slider() is the inner
// control. Setting one alone would leave the two apart, and the next handler could read a level
// other than the one set.
void setSliderValue(OVAdaptiveSlider& slider, double value) {
    slider.sliderModel().setValue(value);
    slider.slider()->setDoubleValue(value);
}

} // namespace

// Takes a fraction, not a percentage: 0.456 becomes 45.6 and prints as "46%", because "%.f" keeps
// no decimals. snprintf stops at the buffer's size, so an absurdly large value is cut short
// instead of overrunning it.
std::string OV3DSurroundViewController::percentText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.f%%", value * 100.0);
    return text;
}

// ---- The header.

void OV3DSurroundViewController::configureSurroundButton() {
    // Mode 1 is spatial surround; every other mode gets the 3D images and name. refreshHeader
    // picks the label's text by the same test but leaves the images alone, so a mode change needs
    // this method too.
    const bool spatial = spatialSurroundMode() == 1;
    threeDButton->setImage(ui::Image::named(spatial ? "spatialSurround_normal" : "3d_normal"));
    threeDButton->setAlternateImage(ui::Image::named(spatial ? "spatialSurround_selected" : "3d_selected"));
    surroundLabel->setStringValue(localized(spatial ? "Spatial Surround" : "3D Surround"));
}

// Brings the header in line with the model and can be called at any time, since each step compares
// before it writes. Texts, the surround button and the label colours need no 3D model; the quality
// switch, the picture and the intensity slider come after the model check and are skipped without
// one.
void OV3DSurroundViewController::refreshHeader() {
    const ui::Font font = OVFont::effectsFontOfSize(13);
    for (ui::TextField* field : {surroundLabel.get(), intensityLabel.get(), highQualityLabel.get()}) {
        setFont(*field, font);
    }
    setText(*intensityLabel, localized("Intensity"));
    setText(*surroundLabel, localized(spatialSurroundMode() == 1 ? "Spatial Surround" : "3D Surround"));
    setText(*highQualityLabel, localized("High Quality"));
    // Half the width makes a square button round: 40 wide gives a radius of 20. The frame may
    // change with layout, so the radius is worked out anew on each call.
    const double radius = threeDButton->frame().size.width / 2;
    if (threeDButton->cornerRadius() != radius) {
        threeDButton->setCornerRadius(radius);
        threeDButton->setNeedsDisplay(true);
    }
    const bool on = threeDOn();
    // state and isSelected are separate properties, and either may have drifted, so a mismatch in
    // one rewrites both.
    if (threeDButton->state() != (on ? 1 : 0) || threeDButton->isSelected() != on) {
        threeDButton->setState(on ? 1 : 0);
        threeDButton->setIsSelected(on);
        threeDButton->setNeedsDisplay(true);
    }
    const ui::Color colour = kHeaderTextColour.withAlphaComponent(on ? 1.0 : 0.5);
    setTextColour(*surroundLabel, colour);
    setTextColour(*intensityLabel, colour);
    if (!threeDModel_) {
        return;
    }
    // A model may be there without a surround effect; the quality switch then keeps the state it
    // had.
    if (const OVSurroundEffect* surround = surroundEffect()) {
        const int quality = surround->isHighQualityMode() ? 1 : 0;
        if (highQualityButton->state() != quality) {
            highQualityButton->setState(quality);
        }
    }
    // The picture rebuilds only when what it shows has changed: a rebuild for every layout pass kept a settled
    // panel building buttons at every display cycle.
    const PictureState picture{on, centerSpeakerSupported(), spatialSurroundMode()};
    if (!requestedPicture_ || !(*requestedPicture_ == picture)) {
        // Stored before the redraw, so a header refresh set off by that redraw finds the same
        // picture and does not ask for another. Before the first request requestedPicture_ is
        // empty, which counts as a change.
        requestedPicture_ = picture;
        // Counts the redraws asked for here; the one made by the model's callback is not included.
        ++headerRebuildRequests_;
        redrawSpeakerView();
    }
    // Runs even when the picture is unchanged, because the gain and the enabled state can change
    // without it.
    configureIntensitySlider();
}

// Builds the slider on the first call and on later calls just brings its value and enabled state
// up to date. refreshHeader gets here only with a model, but the build itself does not depend on
// one.
void OV3DSurroundViewController::configureIntensitySlider() {
    if (!gradientSlider_) {
        gradientSlider_ = std::make_shared<OVOrvoGradientSlider>(gradientSliderContainer->frame());
        // The range comes before the value, so the gain is placed on a track from -1 to 1, with 0
        // in the middle.
        gradientSlider_->setMinValue(-1);
        gradientSlider_->setMaxValue(1);
        if (const OVSurroundEffect* surround = surroundEffect()) {
            gradientSlider_->setDoubleValue(surround->gain());
        }
        gradientSlider_->setSliderTrackFillColor(kTrackFillColour);
        gradientSlider_->setUseAlternateGradient(false);
        gradientSlider_->setShouldAddStroke(false);
        gradientSlider_->setTarget(this);
        gradientSlider_->setAction(
            ui::Action("surroundingEffectChanged:", &OV3DSurroundViewController::surroundingEffectChanged));
        if (OVOrvoGradientSliderCell* cell = gradientSlider_->gradientCell()) {
            cell->setUseEllipticalKnob(true);
            cell->setTrackHeight(6);
        }
        gradientSliderContainer->addSubview(gradientSlider_);
        // The slider must be in the container before its edges can be tied to it, and constraints
        // derived from its starting frame would compete with these four. From here on the
        // container's size decides the slider's.
        gradientSlider_->setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::View& container = *gradientSliderContainer;
        ui::LayoutConstraint::activateConstraints({
            gradientSlider_->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
            gradientSlider_->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
            gradientSlider_->topAnchor().constraintEqualToAnchor(container.topAnchor()),
            gradientSlider_->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
        });
    }
    if (!threeDModel_) {
        return;
    }
    const bool on = threeDOn();
    if (const OVSurroundEffect* surround = surroundEffect()) {
        const double intensity = surround->gain();
        // Compared first for the same reason as the header's texts: this runs with every header
        // refresh, and an equal value should not mark the slider again.
        if (gradientSlider_->doubleValue() != intensity) {
            gradientSlider_->setDoubleValue(intensity);
        }
    }
    // isEnabled stands for both settings: the deactivated look is written only together with a
    // change of the enabled state, so the two should not be set apart from each other elsewhere.
    if (gradientSlider_->isEnabled() != on) {
        gradientSlider_->setDeactiveState(!on);
        gradientSlider_->setEnabled(on);
    }
}

// The title carries its own font, colour and paragraph style. With tail truncation, a translation
// too long for the button ends in an ellipsis instead of wrapping.
void OV3DSurroundViewController::configureDoneButton() {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    attributes.paragraphStyle = style;
    attributes.font = OVFont::defaultRegularFontWithSize(16);
    doneButton->setAttributedTitle(ui::AttributedString(localized("Done"), attributes));
    doneButton->setStrokeColor(kDoneStrokeColour);
    doneButton->setCornerRadius(5);
}

void OV3DSurroundViewController::threeDButtonTapped(ui::ActionTarget*) {
    // threeDOn() is read before anything is executed, so the action carries the opposite of the
    // present state: on gives false, off gives true.
    OVEffectsStateAction action(!threeDOn(), std::string(kSurroundIdentifier));
    action.setWithExecutor(effectsVM_.get());
    action.execute();
    // The header reads the state back instead of assuming that the tap took effect. If the effect
    // state callback has refreshed it already, this call finds nothing left to change.
    refreshHeader();
}

// Sends the slider's position, -1 to 1, as the new gain. The executor is the 3D model here,
// whereas the on/off action goes to effectsVM_, although both carry the surround identifier.
void OV3DSurroundViewController::surroundingEffectChanged(ui::ActionTarget*) {
    if (!threeDModel_ || !gradientSlider_) {
        return;
    }
    OVEffectsValueAction action(gradientSlider_->floatValue(), std::string(kSurroundIdentifier));
    action.setWithExecutor(threeDModel_.get());
    action.execute();
}

void OV3DSurroundViewController::highQualityButtonTapped(ui::ActionTarget*) {
    // The tutorial is marked as shown by the first tap, before the model check, so the mark is
    // made even if there is no quality to switch.
    if (!OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kHighQualityTutorialShown, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kHighQualityTutorialShown, true);
    }
    if (!threeDModel_) {
        return;
    }
    if (OVSurroundEffect* surround = surroundEffect()) {
        // Flips the mode on the effect and leaves the button alone; refreshHeader copies the
        // effect's mode to the button.
        surround->setHighQualityMode(!surround->isHighQualityMode());
    }
}

// ---- Speaker levels.

void OV3DSurroundViewController::showLevel(Group which, double level) {
    // Display only: nothing is written to the effect, so this can be used while loading. The level
    // is a fraction, with 1.0 shown as "100%".
    SpeakerGroup& g = group(which);
    setSliderValue(*g.volumeSlider, level);
    g.volumePercentLabel->setStringValue(percentText(level));
}

// Shared by the four corner speakers and the centre. The read-out's group is passed separately
// because the channel number does not name it. A null sender, or one that is not an
// OVAdaptiveSlider, changes nothing.
void OV3DSurroundViewController::applySpeakerLevel(ui::ActionTarget* sender, int64_t channel, Group readOut) {
    auto* slider = dynamic_cast<OVAdaptiveSlider*>(sender);
    if (!slider) {
        return;
    }
    const double value = slider->sliderModel().value();
    // Levels belong to spatial surround; in the 3D layout a moved slider only shows its value.
    if (spatialSurroundMode() == 1 && threeDModel_) {
        if (OVSurroundEffect* surround = surroundEffect()) {
            surround->setChannelVolume(channel, static_cast<float>(value));
        }
    }
    // Outside the mode check, so the read-out follows the slider even when no level is stored.
    group(readOut).volumePercentLabel->setStringValue(percentText(value));
}

// Differs from applySpeakerLevel in one point: the level is stored whatever the surround mode is.
void OV3DSurroundViewController::applySideSurroundLevel(ui::ActionTarget* sender, int64_t channel, Group readOut) {
    auto* slider = dynamic_cast<OVAdaptiveSlider*>(sender);
    if (!slider) {
        return;
    }
    const double value = slider->sliderModel().value();
    if (threeDModel_) {
        if (OVSurroundEffect* surround = surroundEffect()) {
            surround->setChannelVolume(channel, static_cast<float>(value));
        }
    }
    group(readOut).volumePercentLabel->setStringValue(percentText(value));
}

void OV3DSurroundViewController::flSpeakerSliderAction(ui::ActionTarget* sender) {
    applySpeakerLevel(sender, 0, Group::FL);
}

void OV3DSurroundViewController::rlSpeakerSliderAction(ui::ActionTarget* sender) {
    applySpeakerLevel(sender, 1, Group::RL);
}

void OV3DSurroundViewController::frSpeakerSliderAction(ui::ActionTarget* sender) {
    applySpeakerLevel(sender, 2, Group::FR);
}

void OV3DSurroundViewController::rrSpeakerSliderAction(ui::ActionTarget* sender) {
    applySpeakerLevel(sender, 3, Group::RR);
}

void OV3DSurroundViewController::centerSpeakerSliderAction(ui::ActionTarget* sender) {
    // Channels 4 and 5, between the corners and the centre, belong to the tweeters and the woofer,
    // which have handlers of their own.
    applySpeakerLevel(sender, 6, Group::Center);
}

void OV3DSurroundViewController::flssSpeakerSliderAction(ui::ActionTarget* sender) {
    applySideSurroundLevel(sender, 7, Group::FLSS);
}

void OV3DSurroundViewController::frssSpeakerSliderAction(ui::ActionTarget* sender) {
    applySideSurroundLevel(sender, 8, Group::FRSS);
}

// Both tweeter sliders call this, and both stand for channel 4, so whichever one moved must carry
// the other along.
void OV3DSurroundViewController::tweeterSliderAction(ui::ActionTarget* sender) {
    auto* slider = dynamic_cast<OVAdaptiveSlider*>(sender);
    if (!slider) {
        return;
    }
    const double value = slider->sliderModel().value();
    // Picks the slider that was not moved by comparing addresses. A sender that is not the first
    // tweeter's slider is taken for the second's.
    OVAdaptiveSlider& other = slider == group(Group::Tweeter).volumeSlider.get() ? *group(Group::Tweeter2).volumeSlider
                                                                                 : *group(Group::Tweeter).volumeSlider;
    // Moving one tweeter to 0.7 puts the other at 0.7, and both read "70%". This happens in every
    // mode, while the channel's volume is stored in spatial surround alone.
    setSliderValue(other, value);
    if (spatialSurroundMode() == 1 && threeDModel_) {
        if (OVSurroundEffect* surround = surroundEffect()) {
            surround->setChannelVolume(4, static_cast<float>(value));
        }
    }
    for (Group which : {Group::Tweeter, Group::Tweeter2}) {
        group(which).volumePercentLabel->setStringValue(percentText(value));
    }
}

void OV3DSurroundViewController::wooferSliderAction(ui::ActionTarget* sender) {
    auto* slider = dynamic_cast<OVAdaptiveSlider*>(sender);
    // Without a model nothing changes, not even the read-out, because that text is worked out from
    // the effect's value and not from the slider.
    if (!slider || !threeDModel_) {
        return;
    }
    // The slider's value is in full-bass units, as set up in loadSpeakerValues, so it is passed on
    // without scaling. It has to be stored first: fullBassPercentText on the next line reads it
    // back from the effect.
    threeDModel_->setFullBassValue(static_cast<float>(slider->sliderModel().value()));
    group(Group::Woofer).volumePercentLabel->setStringValue(fullBassPercentText());
}

float OV3DSurroundViewController::fullBassValue() const {
    const OVSurroundEffect* surround = surroundEffect();
    // Without an effect the bass counts as 0, which need not be the bottom of the range.
    return surround ? surround->fullBassValue() : 0.0f;
}

std::string OV3DSurroundViewController::fullBassPercentText() const {
    const double minimum = OVEffectsVM::surroundEffectFullBassMinimumValue();
    const double range = OVEffectsVM::surroundEffectFullBassMaximumValue() - minimum;
    // Maps the range onto 0 to 100%. With a range of -10 to 10, say, a value of 5 gives (5 + 10) /
    // 20, or "75%". The maximum must differ from the minimum, or this divides by zero.
    return percentText((static_cast<double>(fullBassValue()) - minimum) / range);
}

// Copies the effect's levels and on/off states to the controls and writes nothing back. The centre
// comes last because the method returns early when it is not supported.
void OV3DSurroundViewController::loadSpeakerValues() {
    OVSurroundEffect* surround = threeDModel_ ? surroundEffect() : nullptr;
    const auto level = [surround](int64_t channel) {
        // With no model or no effect, the speakers read as full level, "100%".
        return surround ? static_cast<double>(surround->channelVolume(channel)) : 1.0;
    };
    // The index in this array is the channel number, so the order must match groupsOfChannel: RL
    // before FR.
    const Group fronts[] = {Group::FL, Group::RL, Group::FR, Group::RR};
    for (int64_t channel = 0; channel < 4; ++channel) {
        showLevel(fronts[channel], level(channel));
        updateSpeakerAppearance(speakerOn(channel), channel);
    }
    for (Group which : {Group::Tweeter, Group::Tweeter2}) {
        showLevel(which, level(4));
    }
    // One call is enough for both tweeters, since channel 4 maps to both groups.
    updateSpeakerAppearance(speakerOn(4), 4);

    SpeakerGroup& woofer = group(Group::Woofer);
    // The woofer's slider runs over the full-bass range instead of a fraction. The limits are set
    // before the value, so that the value is placed on the right scale.
    woofer.volumeSlider->setMinValue(OVEffectsVM::surroundEffectFullBassMinimumValue());
    woofer.volumeSlider->setMaxValue(OVEffectsVM::surroundEffectFullBassMaximumValue());
    setSliderValue(*woofer.volumeSlider, fullBassValue());
    woofer.volumePercentLabel->setStringValue(fullBassPercentText());
    updateSpeakerAppearance(speakerOn(5), 5);

    if (!centerSpeakerSupported()) {
        // Hides the centre's group and moves the front left group to suit; the level and look of a
        // hidden centre are not loaded.
        updateCenterLayout(false);
        return;
    }
    updateCenterLayout(true);
    showLevel(Group::Center, level(6));
    updateSpeakerAppearance(speakerOn(6), 6);
}

// ---- How a speaker's group shows it on or off.

void OV3DSurroundViewController::updateSpeakerAppearance(bool isOn, int64_t channel) {
    const std::vector<Group> shown = groupsOfChannel(channel);
    if (shown.empty()) {
        return;
    }
    // A speaker looks on only if surround is on too: with surround off, a speaker whose own switch
    // is on is still dimmed and its slider disabled.
    const bool on = isOn && threeDOn();
    updateSpeakerLabelColours(on, channel);
    for (Group which : shown) {
        SpeakerGroup& g = group(which);
        g.volumeSlider->setEnabled(on);
        // The layer has to be asked for before it is fetched; the check below covers a view that
        // still has none.
        g.volumeLabelView->setWantsLayer(true);
        if (ui::Layer* layer = g.volumeLabelView->layer()) {
            layer->setBorderColor(kFrameColour.withAlphaComponent(on ? 1.0 : 0.5));
        }
        // The read-out is fainter than the name at all times: half strength when on, a quarter
        // when off.
        g.volumePercentLabel->setTextColor(kReadOutColour.withAlphaComponent(on ? 0.5 : 0.25));
    }
}

// Uses isOn as given, without looking at the surround switch. updateSpeakerAppearance passes the
// combined state, and another caller would have to do the same.
void OV3DSurroundViewController::updateSpeakerLabelColours(bool isOn, int64_t channel) {
    const ui::Color colour = kNameColour.withAlphaComponent(isOn ? 1.0 : 0.5);
    for (Group which : groupsOfChannel(channel)) {
        SpeakerGroup& g = group(which);
        g.volumeControlLabel->setTextColor(colour);
        // Not every group has this second name label. Where there is one it is coloured even while
        // hidden, so it is right when the layout swaps the two.
        if (g.hiddenLabel) {
            g.hiddenLabel->setTextColor(colour);
        }
    }
}

// ---- Model callbacks.

void OV3DSurroundViewController::bindModelCallbacks() {
    // The callbacks are kept by objects the panel itself holds, so a strong pointer in them would
    // keep the panel alive. Each callback locks the weak pointer for its own duration and does
    // nothing once the panel is gone.
    std::weak_ptr<OV3DSurroundViewController> weak = self();
    if (threeDModel_) {
        threeDModel_->setValueChangeCallback([weak](OV3DModelEvents event) {
            auto panel = weak.lock();
            if (!panel) {
                return;
            }
            // Any model event updates the intensity, but the slider does not exist until the
            // header has first been configured with a model.
            if (panel->gradientSlider_) {
                if (const OVSurroundEffect* surround = panel->surroundEffect()) {
                    panel->gradientSlider_->setDoubleValue(surround->gain());
                }
            }
            if (event == OV3DModelEvents::OVHeadphoneConnectionState) {
                // The effect reloaded another output's values: the speakers' states may differ whatever the header
                // shows.
                panel->redrawSpeakerView();
                panel->refreshHeader();
            }
        });
    }
    // Set even without a 3D model, so the surround switch and labels still follow the effect's
    // state. A change that does not list the surround identifier is ignored.
    effectsVM_->setEffectStateChangeCallback([weak](const std::vector<std::string>& identifiers) {
        auto panel = weak.lock();
        if (panel && std::find(identifiers.begin(), identifiers.end(), kSurroundIdentifier) != identifiers.end()) {
            panel->refreshHeader();
        }
    });
}
