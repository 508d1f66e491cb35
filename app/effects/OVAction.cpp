/*
 * Holds what the sound-changing actions share: finding the active effect models, keeping a saved
 * profile unchanged by moving edits to a temporary copy, announcing a finished action and telling
 * the phone. Models and profiles are looked up through the environment on each call, so an action
 * works on whichever audio system is current. The snapshot has to run before the model is changed,
 * as it reloads the settings from the new copy.
 */
#include "app/effects/OVAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <array>
#include <utility>

using namespace OVPresetsConstants;

OrvoEffectslist* OVAction::activeEffectList() {
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    return system ? &system->activeList() : nullptr;
}

OVAudioFilter* OVAction::activeEffect(std::string_view identifier) {
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    return system ? system->audioEffectFor(identifier) : nullptr;
}

void OVAction::postExecuted(OVActionEvent event, const fnd::Value& extraUserInfo) const {
    fnd::Value userInfo{{OVActionEvents::kActionEventTypeKey, static_cast<int64_t>(event)},
                        {OVActionEvents::kActionEventExecutorKey, OVActionEvents::executorValue(reportedExecutor())}};
    // Extra entries are set after the two standard ones, so an extra with the same key takes its
    // place. A value that is not a dictionary, such as the default one, adds nothing.
    if (const fnd::Dictionary* extra = extraUserInfo.asDictionary()) {
        for (const auto& [key, value] : *extra) {
            userInfo.set(key, value);
        }
    }
    fnd::NotificationCenter::defaultCenter().post(OVActionEvents::kActionExecutedNotification, this,
                                                  std::move(userInfo));
}

void OVAction::reportToRemote(const std::function<std::optional<OVRemotePacket>()>& build) const {
    if (shouldUpdateRemote_) {
        reportToRemoteWhenConnected(build);
    }
}

void OVAction::reportToRemoteWhenConnected(const std::function<std::optional<OVRemotePacket>()>& build) {
    if (!OVEffectsEnvironment::remoteConnectionIsActive()) {
        return;
    }
    // The packet is built only after the connection check, so no work is spent on an absent phone.
    // A builder that returns nothing sends nothing.
    if (std::optional<OVRemotePacket> packet = build()) {
        OVEffectsEnvironment::sendPacketToRemote(*packet);
    }
}

void saveCurrentSettingsAsTempProfile() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (defaults->boolForKey(kShouldShowTempProfileKey)) {
        return;
    }
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    if (!settingsStore) {
        // This exit and the next leave the flag unset, so a later change tries the snapshot again.
        return;
    }
    const auto profiles = settingsStore->profileStore();
    const auto profile = settingsStore->activeProfile();
    if (!profiles || !profile) {
        return;
    }
    // The settings are copied out before profiles are deleted or inserted, while the active
    // profile is still the chosen one.
    const fnd::Value settings = OVProfileStore::settingDictionaries(profile->objects(kSettings));
    // A temporary profile left behind while the flag was off (another profile was chosen since) is stale: drop it
    // so that exactly one "TempProfile" exists and the new copy is the one that resolves.
    profiles->deleteProfile(OVSettingsStore::kTempProfileIdentifier);
    profiles->insertProfile(fnd::Value{{kProfileVersionKey, kCurrentProfileVersion},
                                       {kProfileIdentifierKey, OVSettingsStore::kTempProfileIdentifier},
                                       {kProfileNameKey, "Custom Profile"},
                                       {kSettingsKey, settings}});
    // The flag is raised once the copy exists and before the reload, so the effect models are read
    // again with the copy in force. Observers are told last and find the finished state.
    defaults->setBool(kShouldShowTempProfileKey, true);
    if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
        system->reloadProfileSettings();
    }
    fnd::NotificationCenter::defaultCenter().post(kDidUpdateProfilesNotification);
}

std::string remoteEffectName(std::string_view identifier) {
    using namespace oveffects;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames = {{
        {kAmbienceIdentifier, "Ambience"},
        {kFidelityIdentifier, "Clarity"},
        {kSpatialIdentifier, "Spatial"},
        {kDrcIdentifier, "DRC"},
        {kPitchIdentifier, "Pitch"},
        {kSurroundSoundIdentifier, "Surround"},
        {kPreampGainIdentifier, "PreampGain"},
        {kBandAdjustmentIdentifier, "BandAdjustment"},
    }};
    // Compares the whole identifier, so one with a trailing space finds no name and gives an empty
    // string.
    for (const auto& [effect, name] : kNames) {
        if (effect == identifier) {
            return std::string(name);
        }
    }
    return {};
}
