/*
 * Gives a stored preset its type and translated display name, and undoes edits by moving the kept
 * gains from the history back into the gain list.
 */
#include "app/presets/OVDefaultEQPreset.h"

#include "app/presets/OVPresetsConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/store/ManagedObject.h"

using namespace OVPresetsConstants;

OVEQPresetType OVDefaultEQPreset::presetType() const {
    return recordType().value_or(OVEQPresetType::factory);
}

fnd::Value OVDefaultEQPreset::presetSaveInfo() const {
    const std::string name = presetName();
    auto bundle = fnd::Bundle::main();
    return saveInfo(bundle ? bundle->localizedString(name) : name);
}

void OVDefaultEQPreset::resetToOriginal() {
    const std::string key = editedKey();
    fnd::Value history = storedDictionary(kHistory);
    const fnd::Value kept = history[key];
    // Without kept gains the list stays as it is, so a second reset in a row changes nothing.
    if (kept.isDictionary() && kept.size() > 0) {
        fnd::Value gains = presetGainlist();
        gains.set(key, kept);
        history.erase(key);
        record_->setValue(kGainList, gains);
        record_->setValue(kHistory, history);
    }
    save();
}
