#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class OVEQCustomEditPreset;
class OVEQPreset;

// The model behind the equalizer's band line: the band keys, labels and bounds the band views draw, the gains of the
// preset shown, and the editing of a preset from the first band change to saving it as a user preset or replacing
// another one. Editing never touches the preset shown: the first change makes a separate "Custom EQ" copy with a
// fresh "Custom-" identifier, and every step is copied into the shared OVDefaults' tempEqDict, so an unfinished edit
// outlives this object (not the process): the next line model made resumes it. Main thread only.
class OVEqualizerLineVM {
public:
    static constexpr const char* kEditingPresetName = "Custom EQ";
    static constexpr const char* kAddedPresetKey = "AddedPreset";
    static constexpr const char* kRenamedPresetKey = "RenamedPreset";

    // Resumes the edit tempEqDict holds, if any. `preset` may be none when the store has no preset at all.
    explicit OVEqualizerLineVM(std::shared_ptr<OVEQPreset> preset, OVEffectsPanelsServices services = {});
    OVEqualizerLineVM(const OVEqualizerLineVM&) = delete;
    OVEqualizerLineVM& operator=(const OVEqualizerLineVM&) = delete;

    // The preset the line was made for (after a save: the saved one).
    const std::shared_ptr<OVEQPreset>& preset() const { return preset_; }
    // The copy being edited; none while showing.
    const std::shared_ptr<OVEQCustomEditPreset>& editingPreset() const { return editingPreset_; }
    void setEditingPreset(std::shared_ptr<OVEQCustomEditPreset> preset) { editingPreset_ = std::move(preset); }

    // The gain bounds in dB (-12 and +12).
    static float minimumValue();
    static float maximumValue();

    // The edit while editing; otherwise the line's preset read afresh from the store (none once it is gone).
    std::shared_ptr<OVEQPreset> activePreset() const;
    // The travel dictionary of activePreset; empty without one.
    fnd::Value activePresetSavingInfo() const;
    // The gain the active preset plays at a band position of bandKeys; 0 when missing or not a number, or when
    // the position lies outside bandKeys.
    float gainAtBandIndex(size_t index) const;

    // By the stored band mode ("hasAdvancedEQMode", false stored when missing) at the time of the call.
    static std::vector<std::string> bandKeys();
    static std::vector<std::string> bandTitles();
    static std::vector<std::string> scaleTitles();

    // Makes the "Custom EQ" copy, keeps it in tempEqDict and snapshots the temporary profile; nothing while
    // editing already.
    void beginEditing();
    // One band of the edit, through the mode's band action; nothing while showing.
    void changeBandGain(const std::string& bandKey, float gain);
    // Moves every band of the edit by the offset through the offset action (each band kept within the bounds) and
    // keeps the result in tempEqDict; nothing while showing. Callers ask canShiftAllBands first.
    void shiftAllBands(float offset);
    // Whether moving every band of the edit by the offset keeps each strictly inside the bounds (true for no bands;
    // false while showing).
    bool canShiftAllBands(float offset) const;
    // Whether a stored preset has exactly this name, whatever its type.
    bool presetNameExists(const std::string& name) const;
    // The active preset's name when free, else that name with 1, 2, 3 ... appended one after another until free
    // (Rock, Rock1, Rock12, Rock123).
    std::string uniquePresetName() const;
    // Stores the edit as a user preset under the name, applies it, tells the phone and ends editing.
    void saveEditingPreset(const std::string& name);
    // Copies the edit's gains into the stored preset of that name, applies it, tells the phone and ends editing.
    void replaceEditingPreset(const std::string& name);
    // tempEqDict = the edit (none while showing); while showing tempEqName is cleared too.
    void storeEditingPresetAsTemp();
    // tempEqDict = the edit (none while showing) and tempEqName = the name, always. The main window's close.
    void storeEditingPresetAsTempNamed(const std::string& name);
    // Drops the edit and clears both temporary values.
    void discardEditing();
    // Applies the preset through the preset-change action, the phone informed.
    void applyPreset(std::shared_ptr<OVEQPreset> preset);
    // {"AddedPreset" or "RenamedPreset": the preset's travel dictionary} to a connected phone; nothing without one.
    void sendPresetListChange(bool added, const OVEQPreset& preset);

private:
    OVEffectsPanelsServices services_;
    std::shared_ptr<OVEQPreset> preset_;
    std::shared_ptr<OVEQCustomEditPreset> editingPreset_;
};
