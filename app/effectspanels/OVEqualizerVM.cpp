/*
 * Answers the equalizer panel's questions about the state, the active preset and the preset lists,
 * and turns app-wide notifications into events for one callback. Preset answers are looked up
 * through the current settings store at each call, so they follow a change of store or output and
 * fall back to false, zero, -1 or null when there is no store. The line model is the exception: it
 * is built on first use, kept, and dropped when another executor's preset change is announced.
 * Resets started here carry this object as executor, so their notifications aren't reported back
 * to the callback.
 */
#include "app/effectspanels/OVEqualizerVM.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEQDeleteAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEqualizerResetAction.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVStoredEQPreset.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

#include <algorithm>

namespace {

using Presets = std::vector<std::shared_ptr<OVEQPreset>>;

// These two lists are the ones whose counts depend on importsHidden.
bool isImportedList(OVEqualizerVM::PresetList list) {
    return list == OVEqualizerVM::PresetList::imported || list == OVEqualizerVM::PresetList::importedFavourite;
}

bool containsIdentifier(const Presets& presets, const std::string& identifier) {
    return std::any_of(presets.begin(), presets.end(),
                       [&](const auto& preset) { return preset->presetIdentifier() == identifier; });
}

// A factory preset keeps, per output, the gains it had before the user first changed it there.
bool changedForCurrentOutput(const OVEQPreset& preset) {
    // Only a preset backed by a store record has a history; any other kind counts as unchanged.
    const auto* stored = dynamic_cast<const OVStoredEQPreset*>(&preset);
    if (!stored || !stored->coreDataPreset()) {
        return false;
    }
    const fnd::Value history = stored->coreDataPreset()->value(OVPresetsConstants::kHistory);
    // History is looked up by output, so a preset changed only on another output fails here. A
    // missing entry is no dictionary, and an empty one also means unchanged.
    const fnd::Value& entry = history[OVEQPreset::currentDeviceKey()];
    return entry.isDictionary() && entry.size() > 0;
}

} // namespace

// Both handlers capture this object by raw pointer, so the observations have to be kept and
// removed in the destructor.
OVEqualizerVM::OVEqualizerVM(OVEffectsPanelsServices services) : services_(std::move(services)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    actionObservation_ =
        center.addObserver(OVActionEvents::kActionExecutedNotification, nullptr, nullptr,
                           [this](const fnd::NotificationCenter::Notification& n) { actionEventWithNotification(n); });
    deviceProfileObservation_ = center.addObserver(
        oveffects::kDeviceProfileUpdatedNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& n) { deviceProfileChangedWithNotification(n); });
}

// Without the removal, a later notification would call into a destroyed object.
OVEqualizerVM::~OVEqualizerVM() {
    actionObservation_->remove();
    deviceProfileObservation_->remove();
}

void OVEqualizerVM::setEqualizerStateChangeCallback(std::function<void(OVEqualizerVMEvent)> callback) {
    // An empty callback is swapped for one that does nothing, so notify can call it without a
    // check; calling an empty std::function would throw.
    equalizerStateChangeCallback_ = callback ? std::move(callback) : [](OVEqualizerVMEvent) {};
}

// The state belongs to the active profile, so it can change with the profile. No store, no profile
// or no equalizer setting all read as off.
bool OVEqualizerVM::equalizerState() const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    std::shared_ptr<store::ManagedObject> profile = store ? store->activeProfile() : nullptr;
    if (!profile) {
        return false;
    }
    const std::optional<OVEffectsSetting> setting =
        OVOrvoProfile(std::move(profile)).settingWithIdentifier(oveffects::kEqualizerIdentifier);
    return setting && setting->state();
}

// Unlike the on/off state, this comes from the shared defaults and not from the active profile.
bool OVEqualizerVM::hasAdvancedMode() const {
    return OVDefaults::sharedDefaults()->hasAdvancedEQState();
}

// Returns a reference to the member, which a preset change resets. A caller that needs the line
// beyond that must copy the shared pointer.
const std::shared_ptr<OVEqualizerLineVM>& OVEqualizerVM::getLineModel() {
    if (!eqLineModel_) {
        eqLineModel_ = std::make_shared<OVEqualizerLineVM>(activePreset(), services_);
    }
    return eqLineModel_;
}

// May build the line, and a new line resumes an edit kept in the shared defaults, so this can be
// true on the very first call.
bool OVEqualizerVM::isEditingPreset() {
    return getLineModel()->editingPreset() != nullptr;
}

// Goes through getLineModel so that a kept edit is dropped even when no line has been built yet.
void OVEqualizerVM::clearTempPreset() {
    getLineModel()->discardEditing();
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::activePreset() const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets ? presets->activePreset(*store) : nullptr;
}

bool OVEqualizerVM::isActivePresetSystemSpecific() const {
    const std::shared_ptr<OVEQPreset> active = activePreset();
    return active && active->presetType() == OVEQPresetType::systemSpecific;
}

// The position within the listing of all presets, counted from 0; -1 when no preset is active or
// the active one isn't in that listing.
int64_t OVEqualizerVM::indexOfActivePreset() const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    const std::shared_ptr<OVEQPreset> active = presets ? presets->activePreset(*store) : nullptr;
    if (!active) {
        return -1;
    }
    // Holds the list for the whole search, since the reference and the iterators below point into
    // it.
    const std::shared_ptr<const Presets> kept = presets->keptList(OVPresetStore::Listing::all);
    const Presets& all = *kept;
    const std::string identifier = active->presetIdentifier();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const auto& preset) { return preset->presetIdentifier() == identifier; });
    return found == all.end() ? -1 : static_cast<int64_t>(found - all.begin());
}

// Identifiers, not names: a user preset may carry a built-in preset's name.
bool OVEqualizerVM::isActivePresetCustom() const {
    const std::shared_ptr<OVEQPreset> active = activePreset();
    return active && containsIdentifier(*fetch(PresetList::user), active->presetIdentifier());
}

bool OVEqualizerVM::isActivePresetFavorite() const {
    const std::shared_ptr<OVEQPreset> active = activePreset();
    if (!active) {
        return false;
    }
    const std::string identifier = active->presetIdentifier();
    // Imported favourites are searched only when their count is at least 1. That count is 0 while
    // imports are hidden, whereas fetch doesn't look at the hidden flag, so asking the count first
    // keeps a hidden favourite from matching.
    return containsIdentifier(*fetch(PresetList::userFavourite), identifier) ||
           containsIdentifier(*fetch(PresetList::factoryFavourite), identifier) ||
           (importedPresetCount(PresetList::importedFavourite) >= 1 &&
            containsIdentifier(*fetch(PresetList::importedFavourite), identifier));
}

// Null doesn't tell the caller why: the preset may already be the one in force, or there may be no
// preset store.
std::shared_ptr<OVEQPreset> OVEqualizerVM::presetForIdentifierIfNotActive(std::string_view identifier) const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return nullptr;
    }
    // The identifier the profile names, not the preset store's view of it: when the profile names a preset the store
    // lacks, the store shows its first factory preset, and a link asking for that one must still apply it.
    if (store->activePresetIdentifier() == identifier) {
        return nullptr;
    }
    return presets->presetWithIdentifier(identifier);
}

// The store's kept list, shared: the preset outline asks for an element or a count once per row and more.
std::shared_ptr<const Presets> OVEqualizerVM::fetch(PresetList list) const {
    // One shared empty list stands in when there is no preset store, so callers can dereference
    // the result without a null check.
    static const auto none = std::make_shared<const Presets>();
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return none;
    }
    using Listing = OVPresetStore::Listing;
    // There is no default case, so compilers can warn when a new list kind isn't handled; the
    // return after the switch covers values outside the enumeration.
    switch (list) {
    case PresetList::factory:
        return presets->keptList(Listing::factory);
    case PresetList::user:
        return presets->keptList(Listing::user);
    case PresetList::imported:
        return presets->keptList(Listing::imported);
    case PresetList::factoryFavourite:
        return presets->keptList(Listing::favoriteFactory);
    case PresetList::userFavourite:
        return presets->keptList(Listing::favoriteUser);
    case PresetList::importedFavourite:
        return presets->keptList(Listing::favoriteImported);
    }
    return none;
}

// Any value but 0 hides the imports, and the fallback of 1 does the same while nothing has been
// stored.
bool OVEqualizerVM::importsHidden() const {
    // The preset import stores 0 once it has shown its presets; until then they stay out of every list.
    return OVDefaults::sharedDefaults()->integerForKey(OVDefaults::kDidShowImportPresets, 1) != 0;
}

// Imported kinds take the route that reports 0 while hidden; the others are simply the size of the
// kept list.
int64_t OVEqualizerVM::presetCount(PresetList list) const {
    if (isImportedList(list)) {
        return importedPresetCount(list);
    }
    return static_cast<int64_t>(fetch(list)->size());
}

int64_t OVEqualizerVM::importedPresetCount(PresetList list) const {
    if (importsHidden()) {
        return 0;
    }
    return static_cast<int64_t>(fetch(list)->size());
}

// A list of three accepts 0 to 2. Anything else gives null, including the -1 that
// indexOfActivePreset returns for no preset. The sign is tested before the cast, which would turn
// a negative index into a huge one.
std::shared_ptr<OVEQPreset> OVEqualizerVM::presetAtIndex(int64_t index, const Presets& list) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::factoryPresets(int64_t index) const {
    // The list that fetch returns lives until the end of this statement, and the result is a
    // shared pointer of its own, so the preset stays valid after the list is let go.
    return presetAtIndex(index, *fetch(PresetList::factory));
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::userPresets(int64_t index) const {
    return presetAtIndex(index, *fetch(PresetList::user));
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::importedPresets(int64_t index) const {
    return presetAtIndex(index, *fetch(PresetList::imported));
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::factoryFavouritePresets(int64_t index) const {
    return presetAtIndex(index, *fetch(PresetList::factoryFavourite));
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::userFavouritePresets(int64_t index) const {
    return presetAtIndex(index, *fetch(PresetList::userFavourite));
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::importedFavouritePresets(int64_t index) const {
    return presetAtIndex(index, *fetch(PresetList::importedFavourite));
}

// Keeps the order of the source list but closes the gaps, so positions differ from those of the
// unfiltered getters. With presets A, B and C of which A and C were changed on this output, the
// count is 2 and index 1 is C, not B.
Presets OVEqualizerVM::historyFiltered(PresetList list) const {
    Presets kept;
    const std::shared_ptr<const Presets> presets = fetch(list);
    for (const std::shared_ptr<OVEQPreset>& preset : *presets) {
        if (changedForCurrentOutput(*preset)) {
            kept.push_back(preset);
        }
    }
    return kept;
}

// Must use the same filter as factoryPresetAtIndex, or rows and presets would no longer match.
// Both filter afresh, so when the output changes between the two calls, an index that no longer
// fits gives null.
int64_t OVEqualizerVM::factoryPresetDisplayList() const {
    return static_cast<int64_t>(historyFiltered(PresetList::factory).size());
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::factoryPresetAtIndex(int64_t index) const {
    return presetAtIndex(index, historyFiltered(PresetList::factory));
}

int64_t OVEqualizerVM::factoryFavouriteDisplayList() const {
    return static_cast<int64_t>(historyFiltered(PresetList::factoryFavourite).size());
}

std::shared_ptr<OVEQPreset> OVEqualizerVM::factoryFavouriteAtIndex(int64_t index) const {
    return presetAtIndex(index, historyFiltered(PresetList::factoryFavourite));
}

// Factory presets count only when changed on the current output, so the answer can change with the
// output alone. User presets count always, imported ones only once they are shown.
bool OVEqualizerVM::hasEditablePresets() const {
    return factoryPresetDisplayList() >= 1 || presetCount(PresetList::user) >= 1 ||
           importedPresetCount(PresetList::imported) > 0;
}

void OVEqualizerVM::resetPreset(const std::string& identifier) {
    OVEqualizerResetAction action(identifier);
    // The executor has to be set before execute: it is how actionEventWithNotification recognises
    // this run and returns without calling the callback.
    action.setWithExecutor(this);
    action.execute();
}

void OVEqualizerVM::deletePreset(const std::string& identifier) {
    // No executor is named here, so the handler doesn't filter out this run as it does a reset.
    OVEQDeleteAction action(identifier);
    action.setWithShouldUpdateRemote(true);
    action.execute();
}

void OVEqualizerVM::actionEventWithNotification(const fnd::NotificationCenter::Notification& notification) {
    // Whatever ran, and whoever ran it, the band value being typed is left first.
    services_.leaveEqualizerEditing();
    const fnd::Value& userInfo = notification.userInfo;
    // Compares object identity, so another instance's reset is still reported here. Returning at
    // this point also skips dropping the line model.
    if (OVActionEvents::executor(userInfo) == this) {
        return;
    }
    const std::optional<OVActionEvent> event = OVActionEvents::actionEventEnum(userInfo);
    if (!event) {
        return;
    }
    switch (*event) {
    case OVActionEvent::equalizerState:
        notify(OVEqualizerVMEvent::eqStateChangeEvent);
        break;
    case OVActionEvent::advancedEqualizerState:
        notify(OVEqualizerVMEvent::eqAdvanceStateChange);
        break;
    case OVActionEvent::equalizerPresetChange:
        // The next use builds a line model for the preset now in force.
        eqLineModel_.reset();
        // Comes after the line model is dropped, so a listener that calls getLineModel from the
        // callback gets a line for the new preset and not the old one.
        notify(OVEqualizerVMEvent::eqPresetChangeEvent);
        break;
    case OVActionEvent::equalizerReset:
        notify(OVEqualizerVMEvent::eqDefaultPresetReset);
        break;
    // Other actions have no event for the panel; their one effect here is that band editing was
    // left above.
    default:
        break;
    }
}

void OVEqualizerVM::deviceProfileChangedWithNotification(const fnd::NotificationCenter::Notification& notification) {
    // The pointer is null when the entry isn't a string, so it is tested before use. Updates for
    // other effects are ignored.
    const std::string* identifier = notification.userInfo[oveffects::kEffectIdentifierKey].asString();
    if (identifier && *identifier == oveffects::kEqualizerIdentifier) {
        notify(OVEqualizerVMEvent::eqDeviceProfileChange);
    }
}

void OVEqualizerVM::notify(OVEqualizerVMEvent event) {
    // A copy: the owner may replace the callback from inside it.
    const auto callback = equalizerStateChangeCallback_;
    // Replacing the member while it ran would destroy the function being executed; the local copy
    // lives until the call returns.
    callback(event);
}
