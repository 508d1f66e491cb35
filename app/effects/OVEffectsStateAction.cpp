/*
 * Edits the active profile's settings first and tells the rest of the program afterwards. While it
 * walks the effects it keeps two records: a map with the final state of each changed effect, for
 * the audio system and the phone, and an array with each switch in the order it was made, for the
 * event. The profile is saved before the event and the phone reports go out.
 */
#include "app/effects/OVEffectsStateAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

void setState(OVEffectsSetting& setting, bool state) {
    setting.setting()->setValue(OVPresetsConstants::kState, state);
}

// An absent list matches nothing, and entries that are not strings are passed over.
bool listsEffect(const std::optional<fnd::Array>& effects, std::string_view identifier) {
    return effects && std::any_of(effects->begin(), effects->end(), [identifier](const fnd::Value& effect) {
               const std::string* name = effect.asString();
               return name && *name == identifier;
           });
}

} // namespace

void OVEffectsStateAction::execute() {
    // Comes before activeProfile() is read, so the edits below go to the profile that is active
    // after this call.
    saveCurrentSettingsAsTempProfile();
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto record = settingsStore ? settingsStore->activeProfile() : nullptr;
    std::map<std::string, bool> changes;
    fnd::Array changed;
    if (record) {
        const OVOrvoProfile profile(record);
        std::optional<OVEffectsSetting> requested;
        if (effectIdentifier_) {
            requested = profile.settingWithIdentifier(*effectIdentifier_);
        }
        // A requested effect without a setting excludes nothing.
        const std::optional<fnd::Array> exclusive = requested ? requested->getExclusiveEffects() : std::nullopt;
        for (std::string_view identifier : kEffectsIdentifiers) {
            std::optional<OVEffectsSetting> setting = profile.settingWithIdentifier(identifier);
            if (!setting || !setting->state()) {
                continue;
            }
            // With a requested effect, only that effect and those on its exclusive list go off.
            // The requested one is included even when it is about to be switched on, so switching
            // on pitch while it is on records it twice: off here, on below.
            if (effectIdentifier_ && *effectIdentifier_ != identifier && !listsEffect(exclusive, identifier)) {
                continue;
            }
            changes[std::string(identifier)] = false;
            setState(*setting, false);
            changed.emplace_back(std::string(identifier));
        }
        if (currentState_ && requested) {
            // Overwrites a false the loop may have left, so the audio system and the phone see
            // only the final state.
            changes[*effectIdentifier_] = true;
            setState(*requested, true);
            changed.emplace_back(*effectIdentifier_);
        }
    }
    if (!changes.empty()) {
        if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
            system->setEffectStates(changes);
        }
        OVEffectsEnvironment::runApplyEffectStates();
    }
    // Saving and the event happen even when nothing changed; the event then carries an empty
    // array.
    if (settingsStore) {
        settingsStore->save();
    }
    postExecuted(OVActionEvent::effectsState, fnd::Value{{OVActionEvents::kEffectIdentifierKey, std::move(changed)}});
    for (const auto& [identifier, state] : changes) {
        reportToRemote([&] {
            return OVMacPacketGenerator::packetForNotifyingEventOfType(
                OVMacPacketGenerator::kStateNoticeType,
                fnd::Value{{"AudioEffectState", state}, {"AudioEffectIdentifier", remoteEffectName(identifier)}});
        });
    }
}
