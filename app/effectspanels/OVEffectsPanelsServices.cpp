/*
 * Routes what the panels' view models need either to a function installed in the struct or, where
 * that entry is empty, to the effects environment, the router, the device detector or a real
 * action. The choice is made anew at each call, so an entry filled in later takes effect at once.
 * An installed entry replaces its fallback completely: whatever it returns, null included, is the
 * answer. Calls that change a value pass on the caller's executor, by which the view models later
 * recognise their own changes in the notices.
 */
#include "app/effectspanels/OVEffectsPanelsServices.h"

#include "app/core/OVRouterBase.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/effects/OVControlBoostStateAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVFullBassValueChangeAction.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVPreampGainChangeAction.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "app/effects/OVVolumeBoostAction.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"

namespace {

constexpr const char* kDeviceProfileSettingsKey = "DeviceProfileSettings";
constexpr const char* kMinOrvoVolumeKey = "MinOrvoVolume";
constexpr const char* kMaxOrvoVolumeKey = "MaxOrvoVolume";
constexpr const char* kCurrentOrvoVolumeKey = "CurrentOrvoVolume";

// Takes an rvalue so that callers can pass a temporary, which lives until the call ends. The
// executor has to be set before execute(), because the action posts its notice during that call
// and observers compare the executor in it with their own address.
void run(OVAction&& action, const void* executor) {
    action.setWithExecutor(executor);
    action.execute();
}

} // namespace

OrvoAudioSystem* OVEffectsPanelsServices::currentAudioSystem() const {
    return audioSystem ? audioSystem() : OVEffectsEnvironment::currentAudioSystem();
}

bool OVEffectsPanelsServices::remoteConnectionIsActive() const {
    return hasActiveRemoteConnection ? hasActiveRemoteConnection() : OVEffectsEnvironment::remoteConnectionIsActive();
}

void OVEffectsPanelsServices::sendDeviceProfileSettingsToRemote(float minimum, float maximum, float current) const {
    if (sendDeviceProfileSettings) {
        sendDeviceProfileSettings(minimum, maximum, current);
        return;
    }
    // The bounds travel as one nested dictionary: 0, 100 and 40 become {"DeviceProfileSettings":
    // {"MinOrvoVolume": 0, "MaxOrvoVolume": 100, "CurrentOrvoVolume": 40}}.
    const auto packet = OVMacPacketGenerator::packetForNotifyingEventOfType(
        OVMacPacketGenerator::kStateNoticeType,
        fnd::Value{{kDeviceProfileSettingsKey, fnd::Value{{kMinOrvoVolumeKey, minimum},
                                                          {kMaxOrvoVolumeKey, maximum},
                                                          {kCurrentOrvoVolumeKey, current}}}});
    // The generator may give no packet, and then nothing is sent and the caller is not told.
    if (packet) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

void OVEffectsPanelsServices::sendPresetListChangeToRemote(const fnd::Value& change) const {
    if (sendPresetListChange) {
        sendPresetListChange(change);
        return;
    }
    if (const auto packet = OVMacPacketGenerator::packetForNotifyingPresetListChange(change)) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

OrvoEffectsPlayer* OVEffectsPanelsServices::currentEffectsPlayer() const {
    if (activeEffectsPlayer) {
        return activeEffectsPlayer();
    }
    // The fallback goes through currentAudioSystem(), so a test that installs only an audio system
    // gets that system's player here.
    OrvoAudioSystem* system = currentAudioSystem();
    return system ? system->activePlayer() : nullptr;
}

void OVEffectsPanelsServices::changePreampGain(float gain, const void* executor) const {
    if (runPreampGainChangeAction) {
        runPreampGainChangeAction(gain, executor);
    } else {
        run(OVPreampGainChangeAction(gain), executor);
    }
}

void OVEffectsPanelsServices::changeVolume(float volume, const void* executor) const {
    if (runVolumeChangeAction) {
        runVolumeChangeAction(volume, executor);
    } else {
        run(OVVolumeChangeAction(volume), executor);
    }
}

void OVEffectsPanelsServices::switchVolumeBoost(bool on, const void* executor) const {
    if (runVolumeBoostAction) {
        runVolumeBoostAction(on, executor);
    } else {
        run(OVVolumeBoostAction(on), executor);
    }
}

void OVEffectsPanelsServices::switchControlBoost(bool on, const void* executor) const {
    if (runControlBoostStateAction) {
        runControlBoostStateAction(on, executor);
    } else {
        run(OVControlBoostStateAction(on), executor);
    }
}

// The identifier chooses the effect, so one entry serves pitch and the other effects alike; the
// full bass has its own action below.
void OVEffectsPanelsServices::changeEffectValue(float value, const std::string& identifier,
                                                const void* executor) const {
    if (runEffectsValueAction) {
        runEffectsValueAction(value, identifier, executor);
    } else {
        run(OVEffectsValueAction(value, identifier), executor);
    }
}

void OVEffectsPanelsServices::changeFullBassValue(float level, const void* executor) const {
    if (runFullBassValueChangeAction) {
        runFullBassValueChangeAction(level, executor);
    } else {
        run(OVFullBassValueChangeAction(level), executor);
    }
}

std::shared_ptr<OVSettingsStore> OVEffectsPanelsServices::currentSettingsStore() const {
    return settingsStore ? settingsStore() : OVEffectsEnvironment::currentSettingsStore();
}

std::string OVEffectsPanelsServices::macModelName() const {
    if (currentMacModelName) {
        return currentMacModelName();
    }
    // The detector is a temporary, but the shared pointer keeps the device alive while its name is
    // read. Without a device the name is an empty string.
    const std::shared_ptr<OVMacDevice> device = OVDeviceDetecter().currentDevice();
    return device ? device->modelName() : std::string();
}

void OVEffectsPanelsServices::leaveEqualizerEditing() const {
    if (exitEqualizerEditingIfNeeded) {
        exitEqualizerEditingIfNeeded();
    } else {
        OVRouterBase::shared().exitEqualizerEditingIfNeeded();
    }
}
