#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/effectspanels/OVEqualizerVMEvent.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVEQPreset;
class OVEqualizerLineVM;

// The view model every equalizer-facing screen talks to (the equalizer panel and its preset lists, the status
// pop-over, the Touch Bar, hotkeys, the remote handler): the equalizer's state, the preset store's lists, the line
// model of the active preset, the reset and delete commands, and executed actions and output changes turned into
// OVEqualizerVMEvent for one callback. It keeps no state but the line model: every answer asks the stores (the preset
// store keeps its lists current), so callers may make one for a single question. Every executed action, this instance's
// own included, first takes the equalizer panel out of band-value editing; the owner never hears of its own commands.
// Main thread only.
class OVEqualizerVM {
public:
    // The preset store's lists the counts and elements read.
    enum class PresetList {
        factory, // computer and game presets, then the built-in ones
        user,
        imported,
        factoryFavourite,
        userFavourite,
        importedFavourite,
    };

    // Registers for the actions' and the effects' output-change notices; they are dropped with the instance.
    explicit OVEqualizerVM(OVEffectsPanelsServices services = {});
    ~OVEqualizerVM();
    OVEqualizerVM(const OVEqualizerVM&) = delete;
    OVEqualizerVM& operator=(const OVEqualizerVM&) = delete;

    // An owner that captures itself must not keep itself alive through this. Empty: does nothing.
    void setEqualizerStateChangeCallback(std::function<void(OVEqualizerVMEvent)> callback);

    // The active profile's equalizer setting is on; false without one.
    bool equalizerState() const;
    // The stored 31-band mode.
    bool hasAdvancedMode() const;
    // The line model of the active preset, made on first use and dropped when another preset was applied.
    const std::shared_ptr<OVEqualizerLineVM>& getLineModel();
    // The line model as it is now: none before the first use and after a preset change.
    const std::shared_ptr<OVEqualizerLineVM>& eqLineModel() const { return eqLineModel_; }
    bool isEditingPreset();
    // Drops the line model's edit and clears the temporary values it left.
    void clearTempPreset();

    // Tests on the active preset; user and favourite tests compare identifiers.
    bool isActivePresetSystemSpecific() const;
    // Position in the store's full list; -1 when it is not there.
    int64_t indexOfActivePreset() const;
    bool isActivePresetCustom() const;
    bool isActivePresetFavorite() const;
    // The stored preset with the identifier unless it is the active one; none when none has it.
    std::shared_ptr<OVEQPreset> presetForIdentifierIfNotActive(std::string_view identifier) const;

    // Counts. The imported lists count 0 while "DidShowImportPresets" (1 stored when missing) is not 0.
    int64_t presetCount(PresetList list) const;
    int64_t importedPresetCount(PresetList list) const;
    // Elements; none for an index outside the list, a negative one included.
    std::shared_ptr<OVEQPreset> factoryPresets(int64_t index) const;
    std::shared_ptr<OVEQPreset> userPresets(int64_t index) const;
    std::shared_ptr<OVEQPreset> importedPresets(int64_t index) const;
    std::shared_ptr<OVEQPreset> factoryFavouritePresets(int64_t index) const;
    std::shared_ptr<OVEQPreset> userFavouritePresets(int64_t index) const;
    std::shared_ptr<OVEQPreset> importedFavouritePresets(int64_t index) const;
    static std::shared_ptr<OVEQPreset> presetAtIndex(int64_t index,
                                                     const std::vector<std::shared_ptr<OVEQPreset>>& list);
    // The factory lists as the edit and export modes show them: only presets changed for the current output (a
    // non-empty history entry under its key).
    int64_t factoryPresetDisplayList() const;
    std::shared_ptr<OVEQPreset> factoryPresetAtIndex(int64_t index) const;
    int64_t factoryFavouriteDisplayList() const;
    std::shared_ptr<OVEQPreset> factoryFavouriteAtIndex(int64_t index) const;
    // Changed factory presets, user presets or counted imported ones exist.
    bool hasEditablePresets() const;

    // Through the reset action with this instance as executor: the owner hears nothing back.
    void resetPreset(const std::string& identifier);
    // Through the delete action, no executor, the phone informed.
    void deletePreset(const std::string& identifier);

    // The notices' handlers (the notification centre calls them; tests may too).
    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);
    void deviceProfileChangedWithNotification(const fnd::NotificationCenter::Notification& notification);

private:
    std::shared_ptr<OVEQPreset> activePreset() const;
    std::shared_ptr<const std::vector<std::shared_ptr<OVEQPreset>>> fetch(PresetList list) const;
    std::vector<std::shared_ptr<OVEQPreset>> historyFiltered(PresetList list) const;
    bool importsHidden() const;
    void notify(OVEqualizerVMEvent event);

    OVEffectsPanelsServices services_;
    std::shared_ptr<OVEqualizerLineVM> eqLineModel_;
    std::function<void(OVEqualizerVMEvent)> equalizerStateChangeCallback_ = [](OVEqualizerVMEvent) {};
    std::shared_ptr<fnd::NotificationCenter::Observation> actionObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> deviceProfileObservation_;
};
