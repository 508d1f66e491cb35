// How the user changes the equalizer from the panel: a band drag or typed value, the level slider's shift, the 10/31
// switch, on/off, favourite, and the edit every curve change opens (saved, replaced, discarded or reset). The line
// model runs the actions; the panel decides when an edit starts and ends and what the user is asked.

#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVEqualizerViewControllerStyle.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/OVCustomButton.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVRouterBase.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAdvancedEQAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/OVVerticalTickSlider.h"
#include "app/mainwindow/OVActiveScreen.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVRouter.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQPreset.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <cstdio>

using eqpanelstyle::rgb256;

namespace {

// Formats into a fixed buffer, rounded to one decimal: 3.46 gives "3.5" and 0 gives "0.0". A text
// longer than 31 characters would be cut off, not overrun the buffer.
std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

// ---- The curve's delegate.

bool OVEqualizerViewController::shouldChangeValue(float, OVEQLineView&) {
    return true;
}

// Called for each movement of a band. The edit has to be open before the gain is written, hence
// beginEditing ahead of changeBandGain. enterPresetEditMode then calls beginEditing again, so the
// model has to accept that call while an edit is already open. Without a line model the movement
// is dropped.
void OVEqualizerViewController::valueDidChangeForLine(OVEQLineView& line, bool shouldAnimate) {
    std::shared_ptr<OVEqualizerLineVM> model = lineModel();
    if (!model) {
        return;
    }
    if (!eqVM_->isEditingPreset()) {
        model->beginEditing();
    }
    model->changeBandGain(line.lineTag(), line.floatValue());
    enterPresetEditMode();
    eqWaveView->reloadLines(shouldAnimate);
}

// Goes through the apply button's own click, so a save asked for from code takes the same path as
// the user's: handlePresetApplyAction, then savePresetEdit with its question about a name already
// in use. With no edit open it does nothing.
void OVEqualizerViewController::saveEdit() {
    if (eqVM_->isEditingPreset()) {
        presetApplyButton->performClick(nullptr);
    }
}

// The counterpart of saveEdit: the close button's click leads to handlePresetEditEnd, which puts
// the stored preset back.
void OVEqualizerViewController::cancelEdit() {
    if (eqVM_->isEditingPreset()) {
        presetCloseButton->performClick(nullptr);
    }
}

// ---- The edit's look.

void OVEqualizerViewController::enterPresetEditMode() {
    // Callers such as the level slider come here without having opened the edit. It must be open
    // before updatePresetNamePlaceholder below, which uses the typed name only during an edit.
    if (std::shared_ptr<OVEqualizerLineVM> model = lineModel()) {
        model->beginEditing();
    }
    presetCloseButton->setHidden(false);
    presetApplyButton->setHidden(false);
    presetTextField->setEditable(true);
    presetTextField->setFocusRingType(ui::FocusRingType::None);
    // The three buttons that open the preset list go away together, so the header offers no way to
    // switch preset halfway through an edit. leavePresetEditMode brings back the expand button and
    // one of the other two.
    presetButton->setHidden(true);
    systemPresetButton->setHidden(true);
    presetExpandButton->setHidden(true);
    focusPresetNameField();
    updatePresetNamePlaceholder();
    favoritePresetButton->setHidden(presetView->isHidden());
    if (favoritePresetButton->isHidden()) {
        hideAddToFavoritesTip();
    }
}

// Proposes a name for the edit as grey placeholder text. With "Rock" active and nothing typed, the
// field is emptied and shows "Rock" behind it; if an edit is open and tempEqName holds "Mine", it
// shows "Mine" instead. With no active preset the proposal starts out empty.
void OVEqualizerViewController::updatePresetNamePlaceholder() {
    std::shared_ptr<OVEQPreset> preset = activePreset();
    const std::string activeName = preset ? preset->presetName() : std::string();
    std::string proposed = activeName;
    const auto& typed = OVDefaults::sharedDefaults()->tempEqName;
    if (eqVM_->isEditingPreset() && typed && !typed->empty()) {
        proposed = *typed;
    }
    // A placeholder shows only in an empty field, so a field that merely repeats the active name
    // is cleared. Text that differs from it is the user's own and stays.
    if (presetTextField->stringValue() == activeName) {
        presetTextField->setStringValue("");
    }
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(14);
    attributes.foregroundColor = rgb256(195, 201, 219);
    attributes.baselineOffset = -2;
    // savePresetEdit reads the name back from this string when the field is empty, so whatever
    // text is set here is also the name such a save uses.
    presetTextField->setPlaceholderAttributedString(ui::AttributedString(localized(proposed), attributes));
}

// Puts the header back to its resting look and ends by discarding the edit. Whatever is to be kept
// must therefore be saved or replaced before this is called, as savePresetEdit does.
void OVEqualizerViewController::leavePresetEditMode() {
    presetCloseButton->setHidden(true);
    presetApplyButton->setHidden(true);
    if (ui::Window* window = presetTextField->window()) {
        ui::Responder* first = window->firstResponder();
        // While the user types, the window's first responder is the field's editor rather than the
        // field itself, so both are checked. Focus is given up while the field is still editable,
        // which ends the typing before editing is switched off.
        if (first == presetTextField.get() ||
            (first && first == static_cast<ui::Responder*>(presetTextField->currentEditor()))) {
            window->makeFirstResponder(nullptr);
        }
    }
    presetTextField->setEditable(false);
    std::shared_ptr<OVEQPreset> preset = activePreset();
    // One of the two preset buttons returns: the system one for a systemSpecific preset, the
    // ordinary one for other types and when there is no active preset.
    const bool systemPreset = preset && preset->presetType() == OVEQPresetType::systemSpecific;
    systemPresetButton->setHidden(!systemPreset);
    presetButton->setHidden(systemPreset);
    presetExpandButton->setHidden(false);
    // The knob and the remembered value go to zero together. If only one did, the next slider
    // movement would shift the bands by the leftover difference.
    presetValueIncrementer->setFloatValue(0);
    prevIncrementValue_ = 0.0f;
    eqWaveView->viewWillDisappear();
    if (std::shared_ptr<OVEqualizerLineVM> model = lineModel()) {
        model->discardEditing();
    }
    favoritePresetButton->setHidden(presetView->isHidden());
    if (favoritePresetButton->isHidden()) {
        hideAddToFavoritesTip();
    }
}

// ---- The level slider.

void OVEqualizerViewController::presetIncrementSliderValueChange(ui::ActionTarget*) {
    // A band value still being typed is finished first, so the shift does not run in the middle of
    // that entry.
    if (OVDefaults::sharedDefaults()->hasEQValueEditMode()) {
        exitEditingMode();
    }
    const float value = presetValueIncrementer->floatValue();
    // The slider reports a position while the model wants a distance, so the last accepted
    // position is subtracted. From 2.0 to 3.5 the bands shift by 1.5; going back to 3.0 shifts
    // them by -0.5. With nothing remembered yet, the distance counts from 0.
    const float offset = value - prevIncrementValue_.value_or(0.0f);
    enterPresetEditMode();
    if (!applyGainOffsetIfAllowed(offset)) {
        // Refused: the knob goes back where the curve still is, so the next movement shifts by its own distance.
        presetValueIncrementer->setFloatValue(prevIncrementValue_.value_or(0.0f));
        return;
    }
    // Remembered only after the shift was accepted, so it stays equal to the shift the curve
    // already carries.
    prevIncrementValue_ = value;
}

// For callers with no knob to put back: whether the shift was refused is deliberately ignored.
void OVEqualizerViewController::applyGainOffset(float offset) {
    (void)applyGainOffsetIfAllowed(offset);
}

// Shifts all bands and tells whether it did. It refuses without a model, or when the shift would
// not fit all bands and the warning is still due. The shift that raises the warning is refused
// whatever the answer. This method never sets shouldShowGhostAlert_ back, so until something else
// does, later shifts go through unasked.
bool OVEqualizerViewController::applyGainOffsetIfAllowed(float offset) {
    std::shared_ptr<OVEqualizerLineVM> model = lineModel();
    if (!model) {
        return false;
    }
    model->beginEditing();
    if (OVDefaults::sharedDefaults()->boolForKey(kShouldShowEQIncrementAlertKey, true) &&
        !model->canShiftAllBands(offset) && shouldShowGhostAlert_) {
        // Cleared before the alert opens, so a movement arriving while it is up cannot raise a
        // second one.
        shouldShowGhostAlert_ = false;
        if (OVAlerts::showEqualizerProportionAlert() == 1) {
            // The key counts as true while it is missing, so the warning is on by default; answer
            // 1 switches it off in the stored defaults.
            fnd::UserDefaults::standardUserDefaults()->setBool(kShouldShowEQIncrementAlertKey, false);
        }
        return false;
    }
    model->shiftAllBands(offset);
    reloadBandValues(false, false);
    return true;
}

// ---- Header controls.

void OVEqualizerViewController::eqBandSelectionChange(ui::ActionTarget* sender) {
    auto* button = dynamic_cast<ui::Button*>(sender);
    // Tag 1 is the 31-band button and tag 0 the 10-band one, as buildHeaderRow sets them. A sender
    // that is not a button counts as 10-band. The clicked button switches itself on, so only the
    // other one has to be turned off here.
    const bool advanced = button && button->tag() == 1;
    (advanced ? band10Button : band31Button)->setState(ui::kControlStateValueOff);
    OVAdvancedEQAction action(advanced);
    action.setShouldUpdateRemote(true);
    action.execute();
    updateBandButtonColours();
}

void OVEqualizerViewController::eqStateChange(ui::ActionTarget*) {
    // The new state is worked out once, before the action runs, and used for both the band buttons
    // and the action. Asking equalizerOn() again after the action could give the opposite answer.
    const bool on = !equalizerOn();
    band10Button->setEnabled(on);
    band31Button->setEnabled(on);
    setupBandTab();
    OVEQStateChangeAction action(on);
    action.execute();
    updateEqualizerState();
}

void OVEqualizerViewController::handlePresetFavoriteAction(ui::ActionTarget*) {
    std::shared_ptr<OVEQPreset> preset = activePreset();
    if (!preset) {
        return;
    }
    // The button toggles itself on a click, so its state already is what the user wants. The look
    // is then refreshed from the preset, not from the button. Without a settings store the preset
    // still changes, but nothing is saved here.
    preset->setIsfavorite(favoritePresetButton->state() == ui::kControlStateValueOn);
    if (auto store = OVEffectsUIServices::shared().viewModels.currentSettingsStore()) {
        store->save();
    }
    updateFavoriteButton(preset->isfavorite());
}

// ---- Saving, discarding, reset.

void OVEqualizerViewController::handlePresetApplyAction(ui::ActionTarget*) {
    savePresetEdit();
}

// Saves the open edit under the name in the field. A new name is saved at once and ends the edit;
// a name in use is first put to the user, and the edit stays open until the answer. On another
// screen than the main one nothing happens.
void OVEqualizerViewController::savePresetEdit() {
    if (OVRouter::sharedRouter().activeScreen() != OVActiveScreen::eMainScreen) {
        return;
    }
    if (OVDefaults::sharedDefaults()->hasEQValueEditMode()) {
        eqWaveView->endPresetEditingMode();
    }
    std::shared_ptr<OVEqualizerLineVM> model = lineModel();
    if (!model) {
        return;
    }
    std::string name = presetTextField->stringValue();
    if (name.empty()) {
        name = presetTextField->placeholderAttributedString().string();
    }
    if (!model->presetNameExists(name)) {
        model->saveEditingPreset(name);
        leavePresetEditMode();
        return;
    }
    // The answer may arrive after the panel is gone, so the callback holds it weakly and fetches
    // the line model anew instead of keeping the one from before the question.
    std::weak_ptr<OVEqualizerViewController> weak = weakSelf();
    OVAlerts::showPresetModifiedAlert(name, [weak, name](int64_t answer) {
        auto panel = weak.lock();
        std::shared_ptr<OVEqualizerLineVM> line = panel ? panel->lineModel() : nullptr;
        if (!line) {
            return;
        }
        if (answer == kReplaceAnswer) {
            panel->trackPresetEdit();
            line->replaceEditingPreset(name);
            panel->leavePresetEditMode();
        } else if (answer == kNewAnswer) {
            panel->trackPresetEdit();
            // Nothing is saved yet: the field gets an unused name and the focus, and the edit
            // stays open. The next apply goes straight to saveEditingPreset if that name is still
            // free. Answers other than replace and new leave the edit as it was.
            panel->presetTextField->setStringValue(localized(line->uniquePresetName()));
            if (ui::Window* window = panel->presetTextField->window()) {
                window->makeKeyAndOrderFront();
            }
            panel->focusPresetNameField();
        }
    });
}

void OVEqualizerViewController::handlePresetCloseAction(ui::ActionTarget*) {
    handlePresetEditEnd();
}

// While a band value is being typed, the close button ends only that entry, through the router,
// and the preset edit stays. Otherwise the edit is dropped and the stored preset applied again, so
// that the sound follows the curve back.
void OVEqualizerViewController::handlePresetEditEnd() {
    if (OVDefaults::sharedDefaults()->hasEQValueEditMode()) {
        OVRouterBase::shared().endEqualizerEditMode();
        return;
    }
    std::shared_ptr<OVEqualizerLineVM> model = lineModel();
    if (!model || !model->editingPreset()) {
        return;
    }
    model->discardEditing();
    model->applyPreset(model->preset());
    leavePresetEditMode();
}

// Unlike closing, this works without an open edit too, and then applies the stored preset again.
// leavePresetEditMode has already discarded once, so discardEditing must tolerate a call with
// nothing to discard.
void OVEqualizerViewController::handlePresetResetAction(ui::ActionTarget*) {
    leavePresetEditMode();
    if (std::shared_ptr<OVEqualizerLineVM> model = lineModel()) {
        model->discardEditing();
        model->applyPreset(model->preset());
    }
    eqWaveView->reloadLines(false);
    presetValueIncrementer->setFloatValue(0);
    prevIncrementValue_ = 0.0f;
}

void OVEqualizerViewController::actionWillExecuteWithNotification(
    const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& info = notification.userInfo;
    const fnd::Value& event = info[OVActionEvents::kActionEventTypeKey];
    const std::string* name = info[OVActionEvents::kActionEventUserInfoKey].asString();
    // Lets through only the creation of a profile that carries a name; a missing or non-numeric
    // event type is ignored like any other event.
    if (!event.isNumber() || event.intValue() != kProfileCreateEvent || !name) {
        return;
    }
    // Runs before the action itself, so the curve being edited is stored under the new profile's
    // name by the time the profile is created.
    if (std::shared_ptr<OVEqualizerLineVM> model = lineModel()) {
        model->saveEditingPreset(*name);
    }
}

// ---- Analytics.

fnd::Dictionary OVEqualizerViewController::presetEditProperties() {
    const bool advanced = advancedMode();
    // A fresh view model reads what is stored: the kept edit, else the active preset.
    OVEqualizerVM fresh(OVEffectsUIServices::shared().viewModels);
    std::shared_ptr<OVEqualizerLineVM> line = fresh.getLineModel();
    std::shared_ptr<OVEQPreset> preset = line ? line->activePreset() : nullptr;
    const fnd::Value gains = preset ? preset->gainlist() : fnd::Value();
    fnd::Array values;
    // One text per band key, in the order of the keys, with a missing or non-numeric gain sent as
    // zero so that positions keep their meaning. Gains of 3.46, none and -2 become "3.5", "0.0"
    // and "-2.0".
    for (const std::string& key : OVEqualizerLineVM::bandKeys()) {
        const fnd::Value& gain = gains[key];
        values.push_back(fnd::Value(oneDecimal(gain.isNumber() ? gain.doubleValue() : 0.0)));
    }
    fnd::Dictionary properties;
    properties["Vendor Name"] = fnd::Value(OVConfig::resellerName());
    properties["Advanced Mode State"] = fnd::Value(advanced);
    properties["Days"] = fnd::Value(OVAppInfo::appLaunchSessionDuration());
    properties["Preset Values"] = fnd::Value(values);
    return properties;
}

// Call it before the edit is replaced or discarded: the properties are read at this moment, and
// afterwards the kept edit would be gone.
void OVEqualizerViewController::trackPresetEdit() {
    OVAnalyticsManager::sharedManager()->trackWithEvent(kPresetEditAnalyticsEvent, presetEditProperties());
}
