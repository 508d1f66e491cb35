/*
 * Supplies the equalizer line with bands, titles and gains, and carries an edit of a preset from
 * start to end. Editing works on a copy: beginEditing makes it, the gain changes run as actions on
 * it, and saving, replacing or discarding ends it. After each change the copy is written to the
 * shared defaults, from which a later instance picks it up. While a copy exists, reads come from
 * it; otherwise they come from the current settings store. The advanced-equalizer default chooses
 * between 31 bands and ten at every call.
 */
#include "app/effectspanels/OVEqualizerLineVM.h"

#include "app/effects/OVAction.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQPresetGainChangeAction.h"
#include "app/effects/OVEQTenBandPresetChangeAction.h"
#include "app/effects/OVEqualizerChangeWithOffsetAction.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

namespace {

// Keys are positions in the 31-band list, every third one from 2, so the ten-band line addresses
// the same bands as the full one. Key "17" is 1kHz in both title lists. Keys and titles must stay
// in step.
const std::vector<std::string> kTenBandKeys = {"2", "5", "8", "11", "14", "17", "20", "23", "26", "29"};
const std::vector<std::string> kTenBandTitles = {"32Hz", "63Hz", "125Hz", "250Hz", "500Hz",
                                                 "1kHz", "2kHz", "4kHz",  "8kHz",  "16kHz"};
const std::vector<std::string> kBandTitles = {
    "20Hz",   "25Hz",  "32Hz",  "40Hz",   "50Hz",  "63Hz",  "80Hz",  "100Hz",  "125Hz",  "160Hz", "200Hz",
    "250Hz",  "315Hz", "400Hz", "500Hz",  "630Hz", "800Hz", "1kHz",  "1.2kHz", "1.6kHz", "2kHz",  "2.5kHz",
    "3.1kHz", "4kHz",  "5kHz",  "6.3kHz", "8kHz",  "10kHz", "12kHz", "16kHz",  "20kHz"};
// Labels every third band from the first, 11 titles for 31 bands, so they cannot be indexed by
// band.
const std::vector<std::string> kScaleTitles = {"20Hz",   "40Hz",   "80Hz", "160Hz", "315Hz", "630Hz",
                                               "1.2kHz", "2.5kHz", "5kHz", "10kHz", "20kHz"};

bool advancedMode() {
    return OVDefaults::sharedDefaults()->hasAdvancedEQState();
}

std::vector<std::string> allBandKeys() {
    std::vector<std::string> keys;
    for (int band = 0; band < 31; ++band) {
        keys.push_back(std::to_string(band));
    }
    return keys;
}

} // namespace

// An edit left in the defaults is taken up again, so a new instance may already be editing and
// then shows that copy instead of the preset passed in.
OVEqualizerLineVM::OVEqualizerLineVM(std::shared_ptr<OVEQPreset> preset, OVEffectsPanelsServices services)
    : services_(std::move(services)), preset_(std::move(preset)) {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    if (defaults->tempEqDict) {
        editingPreset_ = std::make_shared<OVEQCustomEditPreset>(fnd::Value(*defaults->tempEqDict));
    }
}

float OVEqualizerLineVM::minimumValue() {
    return static_cast<float>(OVEQThresholdValues::minGainValue);
}

float OVEqualizerLineVM::maximumValue() {
    return static_cast<float>(OVEQThresholdValues::maxGainValue);
}

// Outside an edit, preset_ only supplies the identifier; the preset itself is looked up afresh, so
// a changed store is noticed. The result is null without a preset, a store or a match.
std::shared_ptr<OVEQPreset> OVEqualizerLineVM::activePreset() const {
    if (editingPreset_) {
        return editingPreset_;
    }
    if (!preset_) {
        return nullptr;
    }
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets ? presets->presetWithIdentifier(preset_->presetIdentifier()) : nullptr;
}

fnd::Value OVEqualizerLineVM::activePresetSavingInfo() const {
    const std::shared_ptr<OVEQPreset> preset = activePreset();
    return preset ? preset->presetSaveInfo() : fnd::Value::dictionary();
}

// The index counts within the current mode's keys: 3 means key "11" (250Hz) with ten bands but key
// "3" (40Hz) with 31. An index past the end, no preset or a gain that is not a number gives 0.
float OVEqualizerLineVM::gainAtBandIndex(size_t index) const {
    const std::vector<std::string> keys = bandKeys();
    const std::shared_ptr<OVEQPreset> preset = activePreset();
    if (index >= keys.size() || !preset) {
        return 0.0f;
    }
    const fnd::Value& gain = preset->gainlist()[keys[index]];
    return gain.isNumber() ? static_cast<float>(gain.doubleValue()) : 0.0f;
}

std::vector<std::string> OVEqualizerLineVM::bandKeys() {
    return advancedMode() ? allBandKeys() : kTenBandKeys;
}

std::vector<std::string> OVEqualizerLineVM::bandTitles() {
    return advancedMode() ? kBandTitles : kTenBandTitles;
}

std::vector<std::string> OVEqualizerLineVM::scaleTitles() {
    return advancedMode() ? kScaleTitles : kTenBandTitles;
}

// Does nothing during a running edit, so a repeated call cannot overwrite changes already made to
// the copy.
void OVEqualizerLineVM::beginEditing() {
    if (editingPreset_ || !preset_) {
        return;
    }
    editingPreset_ =
        std::make_shared<OVEQCustomEditPreset>(OVEQCustomEditPreset::copyOfPreset(*preset_, kEditingPresetName));
    storeEditingPresetAsTemp();
    saveCurrentSettingsAsTempProfile();
}

// The mode is read when the change is made, so the key should come from bandKeys() in the same
// mode. Without an edit the call is ignored and the preset itself stays untouched.
void OVEqualizerLineVM::changeBandGain(const std::string& bandKey, float gain) {
    if (!editingPreset_) {
        return;
    }
    if (advancedMode()) {
        OVEQPresetGainChangeAction(gain, bandKey, editingPreset_).execute();
    } else {
        OVEQTenBandPresetChangeAction(gain, bandKey, editingPreset_).execute();
    }
    // The edit outlives this object only through the defaults.
    storeEditingPresetAsTemp();
}

// Does not ask canShiftAllBands itself; a caller that wants the limits respected asks first with
// the same offset.
void OVEqualizerLineVM::shiftAllBands(float offset) {
    if (!editingPreset_) {
        return;
    }
    OVEqualizerChangeWithOffsetAction(offset, editingPreset_).execute();
    storeEditingPresetAsTemp();
}

// Both limits are exclusive: a band 1 below the maximum refuses an offset of 1, and a band already
// on a limit refuses even 0. All stored bands are checked, including those the ten-band line does
// not show, and a gain that is not a number counts as 0.
bool OVEqualizerLineVM::canShiftAllBands(float offset) const {
    if (!editingPreset_) {
        return false;
    }
    const fnd::Value gains = editingPreset_->gainlist();
    const fnd::Dictionary* bands = gains.asDictionary();
    if (!bands) {
        return true;
    }
    for (const auto& [key, value] : *bands) {
        const float shifted = (value.isNumber() ? static_cast<float>(value.doubleValue()) : 0.0f) + offset;
        if (shifted >= maximumValue() || shifted <= minimumValue()) {
            return false;
        }
    }
    return true;
}

bool OVEqualizerLineVM::presetNameExists(const std::string& name) const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets && presets->presetRecordNamed(name) != nullptr;
}

// Starts from the active preset's name, or from an empty one if there is none. Without a store no
// name counts as taken, so the empty name is returned at once.
std::string OVEqualizerLineVM::uniquePresetName() const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    const std::shared_ptr<OVEQPreset> active = presets ? presets->activePreset(*store) : nullptr;
    std::string candidate = active ? active->presetName() : std::string();
    // The digits accumulate on purpose: Rock, Rock1, Rock12, Rock123.
    for (int suffix = 1; presetNameExists(candidate); ++suffix) {
        candidate += std::to_string(suffix);
    }
    return candidate;
}

// Without a preset store it returns early and the edit stays open. The saved preset is found again
// through the editing copy's identifier and becomes preset_, so reads resolve to it once the copy
// is gone. Discarding comes last because the steps before it still need the copy.
void OVEqualizerLineVM::saveEditingPreset(const std::string& name) {
    if (!editingPreset_) {
        return;
    }
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    presets->insertUserPreset(name, *editingPreset_);
    if (std::shared_ptr<OVEQPreset> saved = presets->presetWithIdentifier(editingPreset_->presetIdentifier())) {
        preset_ = saved;
        applyPreset(saved);
        sendPresetListChange(true, *saved);
    }
    discardEditing();
}

// Hands only the edited gains to the preset already stored under the name, then applies it. The
// remote is told through the renamed key, since no preset was added.
void OVEqualizerLineVM::replaceEditingPreset(const std::string& name) {
    if (!editingPreset_) {
        return;
    }
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    if (std::shared_ptr<OVEQPreset> target = presets->presetForRecord(presets->presetRecordNamed(name))) {
        target->replaceWithPresetInfo(editingPreset_->gainlist());
        applyPreset(target);
        sendPresetListChange(false, *target);
    }
    discardEditing();
}

// During an edit only the dictionary is rewritten and a name stored earlier stays; without one
// both entries are cleared, so no later instance resumes it.
void OVEqualizerLineVM::storeEditingPresetAsTemp() {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    if (editingPreset_) {
        const fnd::Dictionary* info = editingPreset_->presetInfo().asDictionary();
        defaults->tempEqDict = info ? std::optional<fnd::Dictionary>(*info) : std::nullopt;
    } else {
        defaults->tempEqDict.reset();
        defaults->tempEqName.reset();
    }
}

void OVEqualizerLineVM::storeEditingPresetAsTempNamed(const std::string& name) {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    const fnd::Dictionary* info = editingPreset_ ? editingPreset_->presetInfo().asDictionary() : nullptr;
    defaults->tempEqDict = info ? std::optional<fnd::Dictionary>(*info) : std::nullopt;
    defaults->tempEqName = name;
}

// The copy must go first: storing clears the defaults only when it finds no edit.
void OVEqualizerLineVM::discardEditing() {
    editingPreset_.reset();
    storeEditingPresetAsTemp();
}

// The remote flag is set before the action runs, as execute() is where it can take effect.
void OVEqualizerLineVM::applyPreset(std::shared_ptr<OVEQPreset> preset) {
    OVEQPresetChangeAction action(std::move(preset));
    action.setWithShouldUpdateRemote(true);
    action.execute();
}

// Sends just the one affected preset, under a key that tells an addition from a change to an
// existing one. Nothing is built or sent without an active remote connection.
void OVEqualizerLineVM::sendPresetListChange(bool added, const OVEQPreset& preset) {
    if (!services_.remoteConnectionIsActive()) {
        return;
    }
    fnd::Value change = fnd::Value::dictionary();
    change.set(added ? kAddedPresetKey : kRenamedPresetKey, preset.presetSaveInfo());
    services_.sendPresetListChangeToRemote(change);
}
