// The panel's looks read from the stored state: equalizer on or off, the curve or a computer's own preset, the preset
// header and the band values with the level slider's range. Nothing here is remembered between calls.

#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVEqualizerViewControllerStyle.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalLine.h"
#include "app/controls/OVLayerButton.h"
#include "app/core/OVUtilities.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/effects/OVEffectsSetting.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/OVVerticalTickSlider.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/ui/AnimationContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>

using eqpanelstyle::paragraph;
using eqpanelstyle::rgb256;

namespace {

// Works on its own copy. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The computer's family, lower case ("imac" ... "macbook pro").
std::string macFamily() {
    OVDeviceDetecter detecter;
    std::shared_ptr<OVMacDevice> device = detecter.currentDevice();
    // With no device, -1 is passed as the identifier, so the family name is then whatever
    // macModelFamilyName gives for that value.
    return OVUtilities::macModelFamilyName(device ? device->deviceId() : -1);
}

} // namespace

// Builds a view model for each call, so the answer comes from the shared view models and not from
// a copy kept by the panel.
bool OVEqualizerViewController::equalizerOn() {
    return OVEqualizerVM(OVEffectsUIServices::shared().viewModels).equalizerState();
}

// Prefers a picture made for the preset and falls back to the default one for the same state. For
// "Gameplay" switched on it tries "Gameplay_EQ_ON", and if no such image exists returns
// "Default_EQ_ON".
std::string OVEqualizerViewController::systemPresetImageName(const std::string& presetName, bool on) {
    const std::string suffix = on ? "_EQ_ON" : "_EQ_OFF";
    const std::string own = presetName + suffix;
    return ui::Image::named(own) ? own : "Default" + suffix;
}

// Builds the icon name from the kind of preset. A system preset in the family "imac" gives
// "imac_normal", a factory preset named "Jazz" gives "jazz_normal", and a type that is neither
// gives "custom_preset_normal". The family matters only for system presets, so callers may leave
// it empty otherwise.
std::string OVEqualizerViewController::presetHeaderImageName(const std::string& presetName, int64_t presetType,
                                                             const std::string& family) {
    std::string kind = "custom_preset";
    if (presetType == static_cast<int64_t>(OVEQPresetType::systemSpecific)) {
        kind = family;
    } else if (presetType == static_cast<int64_t>(OVEQPresetType::factory)) {
        // "Bass Boost" needs its own case because its image name has an extra word that
        // lowercasing alone would not produce.
        kind = presetName == "Bass Boost" ? "bass boost preset" : lowercase(presetName);
    }
    return kind + "_normal";
}

// Finds how far all bands can be shifted together before one hits a gain limit. If the limits were
// -12 and 12, gains of 5 and -3 would give -9 and 7: the lowest band can drop 9 more, the highest
// can rise 7.
std::pair<float, float> OVEqualizerViewController::ghostRange(const fnd::Value& gains) {
    // Both extremes start at 0, so the result never exceeds the full gain range. With limits of
    // -12 and 12 and gains of 2 and 5, the lower end stays -12 instead of becoming -14. No gains
    // at all give the full range.
    float highest = 0;
    float lowest = 0;
    if (const fnd::Dictionary* bands = gains.asDictionary()) {
        for (const auto& [key, value] : *bands) {
            // A value that is not a number counts as 0 and so does not narrow the range.
            const float gain = value.isNumber() ? static_cast<float>(value.doubleValue()) : 0.0f;
            highest = std::max(highest, gain);
            lowest = std::min(lowest, gain);
        }
    }
    return {static_cast<float>(OVEQThresholdValues::minGainValue) - lowest,
            static_cast<float>(OVEQThresholdValues::maxGainValue) - highest};
}

// Applies the on or off look to the switch, the system preset view, the curve and the level
// slider. It does not decide which of the two modes is visible; that is updateEditingMode.
void OVEqualizerViewController::updateEqualizerState() {
    std::shared_ptr<OVEQPreset> preset = activePreset();
    const std::string name = preset ? preset->presetName() : std::string();
    // Every name other than "Gameplay", including the empty name used when there is no preset,
    // gets the general wording.
    myMacDescription2->setStringValue(
        localized(name == "Gameplay" ? "calibrated for immersive gaming" : "calibrated for perfect sound"));
    const bool on = equalizerOn();
    systemPresetImageView->setImage(ui::Image::named(systemPresetImageName(name, on)));
    // The mode methods write this same alpha, so whichever runs last wins; the dimming to 0.7 must
    // be applied after a mode change to remain.
    systemPresetView->setAlphaValue(on ? 1.0 : 0.7);
    equalizerButton->setIsSelected(on);
    equalizerButton->setNeedsDisplay(true);
    equalizerButton->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    equalizerLabel->setTextColor(on ? rgb256(255, 255, 255) : rgb256(195, 201, 219));
    eqWaveView->setDeactiveState(!on);
    presetValueIncrementer->setEnabled(on);
}

// Only a system-specific preset locks the curve. Without an active preset the panel falls to the
// editable mode.
void OVEqualizerViewController::updateEditingMode(bool animated) {
    std::shared_ptr<OVEQPreset> preset = activePreset();
    if (preset && preset->presetType() == OVEQPresetType::systemSpecific) {
        showSystemPresetMode(animated);
    } else {
        showEditableMode(animated);
    }
}

// Swaps the curve and its controls for the picture of the computer's preset. Without animation the
// final values are set directly; with it, starting values are set first and then faded.
void OVEqualizerViewController::showSystemPresetMode(bool animated) {
    systemPresetView->setHidden(false);
    // Set before the fade, so the curve cannot be dragged while it is disappearing.
    eqWaveView->setDisableInteraction(true);
    if (!animated) {
        systemPresetView->setAlphaValue(1);
        eqWaveView->setAlphaValue(0);
        eqBandTab->setHidden(true);
        presetValueIncrementer->setAlphaValue(0);
        systemPresetButton->setHidden(false);
        presetButton->setHidden(true);
        // Copies the alpha just given to the curve, here 0, so the frequency labels vanish with
        // it. It must stay after the curve's own change.
        eqFrequecyView->setAlphaValue(eqWaveView->alphaValue());
        return;
    }
    // Forces the opposite of the final look, so the fade runs the full way whatever alpha an
    // earlier call left behind.
    systemPresetView->setAlphaValue(0);
    eqWaveView->setAlphaValue(1);
    eqFrequecyView->setAlphaValue(eqWaveView->alphaValue());
    eqBandTab->setHidden(false);
    // Unhidden while fully transparent; a hidden button would not show its fade in.
    systemPresetButton->setHidden(false);
    systemPresetButton->setAlphaValue(0);
    // The completion runs after the animation, when the panel may already be gone, so it holds a
    // weak reference and does nothing if the lock fails.
    std::weak_ptr<OVEqualizerViewController> weak = weakSelf();
    ui::AnimationContext::runAnimationGroup(
        [this](ui::AnimationContext& context) {
            context.setDuration(kStateAnimationSeconds);
            systemPresetView->animator().setAlphaValue(1);
            eqWaveView->animator().setAlphaValue(0);
            eqBandTab->setHidden(true);
            presetValueIncrementer->animator().setAlphaValue(0);
            eqFrequecyView->animator().setAlphaValue(0);
            systemPresetButton->animator().setAlphaValue(1);
            presetButton->animator().setAlphaValue(0);
        },
        [weak] {
            if (auto panel = weak.lock()) {
                panel->eqBandTab->setHidden(true);
                // The fade only makes the button transparent. Hiding it has to wait for the end,
                // or it would disappear at once.
                panel->presetButton->setHidden(true);
            }
        });
}

// Counterpart of showSystemPresetMode: brings back the curve, the band tab and the level slider.
// Only the direct path checks whether the preset name is being edited.
void OVEqualizerViewController::showEditableMode(bool animated) {
    eqWaveView->setHidden(false);
    eqBandTab->setHidden(false);
    eqWaveView->setDisableInteraction(false);
    if (!animated) {
        systemPresetView->setAlphaValue(0);
        eqWaveView->setAlphaValue(1);
        eqBandTab->setHidden(false);
        presetValueIncrementer->setAlphaValue(1);
        systemPresetView->setHidden(true);
        std::shared_ptr<OVEqualizerLineVM> line = lineModel();
        const bool editing = line && line->editingPreset();
        // During name editing the button gives way to the text field; otherwise it is shown again,
        // since system preset mode hides it.
        presetButton->setHidden(editing);
        if (editing) {
            // updatePresetHeader makes the field read-only, so an edit in progress has to make it
            // editable again before it takes focus.
            presetTextField->setEditable(true);
            presetTextField->setFocusRingType(ui::FocusRingType::None);
            focusPresetNameField();
        }
        systemPresetButton->setHidden(true);
        eqFrequecyView->setAlphaValue(eqWaveView->alphaValue());
        return;
    }
    // Starts from the system preset look so that the cross-fade has both ends defined.
    systemPresetView->setAlphaValue(1);
    eqWaveView->setAlphaValue(0);
    eqFrequecyView->setAlphaValue(eqWaveView->alphaValue());
    eqBandTab->setHidden(false);
    presetButton->setHidden(false);
    presetButton->setAlphaValue(0);
    std::weak_ptr<OVEqualizerViewController> weak = weakSelf();
    ui::AnimationContext::runAnimationGroup(
        [this](ui::AnimationContext& context) {
            context.setDuration(kStateAnimationSeconds);
            eqWaveView->animator().setAlphaValue(1);
            systemPresetView->animator().setAlphaValue(0);
            eqBandTab->setHidden(false);
            presetValueIncrementer->animator().setAlphaValue(1);
            systemPresetButton->animator().setAlphaValue(0);
            presetButton->animator().setAlphaValue(1);
            eqFrequecyView->animator().setAlphaValue(1);
        },
        [weak] {
            if (auto panel = weak.lock()) {
                // Hidden only once it has faded out; showSystemPresetMode unhides it before its
                // own fade.
                panel->systemPresetView->setHidden(true);
                panel->eqBandTab->setHidden(false);
                panel->systemPresetButton->setHidden(true);
            }
        });
}

// Sets texts, fonts and colours for the system preset view. The title gets only its style here;
// its text comes from updateSystemPresetTitle.
void OVEqualizerViewController::setupSystemPresetView() {
    const ui::ParagraphStyle style = paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail);
    const ui::Color buttonColour = rgb256(195, 202, 212);
    ui::TextAttributes attributes;
    attributes.font = OVFont::presetOutlineViewRegularFontWithSize(14);
    attributes.foregroundColor = buttonColour;
    attributes.paragraphStyle = style;
    systemPresetButton->setAttributedTitle(ui::AttributedString(localized("Change Presets"), attributes));
    systemPresetButton->setBackgroundColor(rgb256(46, 49, 57));
    systemPresetButton->setCornerRadius(6);
    const ui::Color text = rgb256(196, 202, 211);
    myMacDescription->setStringValue(localized("This equalizer preset has been"));
    myMacDescription->setFont(OVFont::systemPresetDescriptionFont());
    myMacDescription->setTextColor(text.withAlphaComponent(0.5));
    std::shared_ptr<OVEQPreset> preset = activePreset();
    // The same choice is made in updateEqualizerState, which rewrites this text later, so a change
    // to the wording rule belongs in both places.
    myMacDescription2->setStringValue(localized(preset && preset->presetName() == "Gameplay"
                                                    ? "calibrated for immersive gaming"
                                                    : "calibrated for perfect sound"));
    myMacDescription2->setFont(OVFont::systemPresetTitleFont());
    myMacDescription2->setTextColor(text.withAlphaComponent(0.7));
    myMacTitle->setFont(OVFont::systemPresetTitleFont());
    myMacTitle->setTextColor(text.withAlphaComponent(0.8));
    separatorLine->setLineColor(rgb256(32, 100, 160));
    eqEditMessageField->setStringValue(localized("Choose other presets to customize."));
    eqEditMessageField->setFont(OVFont::systemPresetEqEditMessageFieldFont());
    eqEditMessageField->setTextColor(buttonColour.withAlphaComponent(0.5));
}

// Changes the title only for a system-specific preset and otherwise leaves the old text, but
// reloads the band values and the ghost range in either case.
void OVEqualizerViewController::updateSystemPresetTitle(bool animated) {
    if (eqVM_->isActivePresetSystemSpecific()) {
        if (std::shared_ptr<OVEQPreset> preset = activePreset()) {
            // Shown through the strings table: a machine that names no model of its own gets a generic name.
            myMacTitle->setStringValue(localized(preset->presetName()));
        }
    }
    reloadBandValues(animated, true);
}

// Copies the active preset's gains into the band sliders, then redraws the curve. A band absent
// from the gain list keeps its slider value, and without a preset all sliders stay put while the
// curve is still reloaded.
void OVEqualizerViewController::reloadBandValues(bool animated, bool updateGhostRange) {
    std::shared_ptr<OVEqualizerLineVM> line = lineModel();
    std::shared_ptr<OVEQPreset> preset = line ? line->activePreset() : nullptr;
    const fnd::Value gains = preset ? preset->gainlist() : fnd::Value();
    if (const fnd::Dictionary* bands = gains.asDictionary()) {
        for (const auto& [key, value] : *bands) {
            auto found = eqBands_.find(key);
            // A gain whose key has no slider is skipped; plain indexing would insert an empty
            // entry that the next line would then dereference.
            if (found != eqBands_.end()) {
                found->second->setFloatValue(value.isNumber() ? static_cast<float>(value.doubleValue()) : 0.0f);
            }
        }
    }
    eqWaveView->reloadLines(animated);
    // When false is passed, the level slider keeps the ghost limits from the last update, even if
    // the gains have changed.
    if (updateGhostRange) {
        updateIncrementerGhostRange();
    }
}

// Puts the header into its resting state: icon, title and favourite mark of the active preset, a
// read-only name, and no close, apply or reset button. Calling it during name editing therefore
// takes the edit controls away.
void OVEqualizerViewController::updatePresetHeader() {
    std::shared_ptr<OVEQPreset> preset = activePreset();
    const std::string name = preset ? preset->presetName() : std::string();
    const int64_t type = preset ? static_cast<int64_t>(preset->presetType()) : -1;
    // The device is looked up only for system presets, the one kind whose icon uses the family.
    const std::string family =
        type == static_cast<int64_t>(OVEQPresetType::systemSpecific) ? macFamily() : std::string();
    presetButton->setImage(ui::Image::named(presetHeaderImageName(name, type, family)));
    setPresetTitle(name);
    presetButton->setOffset(12);
    presetButton->setBackgroundColor(ui::Color::clear());
    updateFavoriteButton(preset && preset->isfavorite());
    presetCloseButton->setHidden(true);
    presetApplyButton->setHidden(true);
    presetApplyButton->setKeyEquivalent("\n");
    presetTextField->setEditable(false);
    presetTextField->setHidden(false);
    favoriteToResetConstraint->setActive(false);
    resetEqButton->setHidden(true);
}

// Translates only what is displayed; the preset's stored name is not changed. Long names are cut
// at the end.
void OVEqualizerViewController::setPresetTitle(const std::string& name) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::eqPresetButton();
    attributes.foregroundColor = rgb256(195, 201, 219);
    attributes.paragraphStyle = paragraph(ui::TextAlignment::Left, ui::LineBreakMode::ByTruncatingTail);
    presetTextField->setAttributedStringValue(ui::AttributedString(localized(name), attributes));
}

// Updates state and image together so they agree. It does not store the favourite flag, which the
// caller has to read or change itself.
void OVEqualizerViewController::updateFavoriteButton(bool favourite) {
    favoritePresetButton->setState(favourite ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    favoritePresetButton->setImage(ui::Image::named(favourite ? "add_favorite_selected" : "add_favorite"));
}

// The ends are the same constants ghostRange starts from, so ghost limits computed for gains
// within those limits always fit on the slider.
void OVEqualizerViewController::setupPresetIncrementer() {
    presetValueIncrementer->setMinValue(OVEQThresholdValues::minGainValue);
    presetValueIncrementer->setMaxValue(OVEQThresholdValues::maxGainValue);
    presetValueIncrementer->setFloatValue(0);
    presetValueIncrementer->setNumberOfTickMarks(kIncrementerTicks);
    // Set to the same 0 as the slider, so both start from one position.
    prevIncrementValue_ = 0.0f;
}

// Must run again after gains change, since the limits are computed from the current gain list and
// not tracked. With no line model or preset, ghostRange gets an empty value and returns the full
// gain range.
void OVEqualizerViewController::updateIncrementerGhostRange() {
    std::shared_ptr<OVEqualizerLineVM> line = lineModel();
    std::shared_ptr<OVEQPreset> preset = line ? line->activePreset() : nullptr;
    const auto [low, high] = ghostRange(preset ? preset->gainlist() : fnd::Value());
    presetValueIncrementer->setGhostMinValue(low);
    presetValueIncrementer->setGhostMaxValue(high);
}
