#pragma once

#include "app/effects/OVAction.h"

#include <memory>

class OVEQPreset;

// Applies an equalizer preset to the equalizer of the active list: plays it, remembers it in the equalizer's
// setting, announces event 7 and reports the preset to a connected phone. Variants leave out the snapshot (a
// profile being chosen) or the announcement (the automatic equalizer); a hotkey steps through every preset.
class OVEQPresetChangeAction : public OVAction {
public:
    // No preset: for moveToNextPreset.
    OVEQPresetChangeAction() = default;
    explicit OVEQPresetChangeAction(std::shared_ptr<OVEQPreset> preset) : activePreset_(std::move(preset)) {}

    const std::shared_ptr<OVEQPreset>& activePreset() const { return activePreset_; }

    // Nothing without a preset or an equalizer in the active list.
    void execute() override;
    // Without the snapshot: the preset of a profile the user picks must not become a temporary profile.
    void executeForProfileChange();
    // Without the announcement.
    void executeForAutoEQ();
    // The preset after the active one in the store's full list (the first after the last) is applied; nothing when
    // the active preset is not in the list.
    void moveToNextPreset();

private:
    void apply(bool snapshot, bool announce);

    std::shared_ptr<OVEQPreset> activePreset_;
};
