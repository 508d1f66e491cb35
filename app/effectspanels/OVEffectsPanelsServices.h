#pragma once

#include <functional>
#include <memory>
#include <string>

namespace fnd {
class Value;
}

class OVSettingsStore;
class OrvoAudioSystem;
class OrvoEffectsPlayer;

// What the panels' view models need from the audio system, the actions, the remote service and the director. An
// entry left empty answers as its comment says, mostly through the effects environment and the real actions, so
// the program needs to fill in nothing; tests put fakes here.
struct OVEffectsPanelsServices {
    // The director's audio system, asked afresh at every read. Empty: the effects environment's.
    std::function<OrvoAudioSystem*()> audioSystem;

    // Each runs the named action with the view model as its executor and the phone informed, synchronously: the
    // action posts "OVActionExecutedNotification" before the call returns. Empty: the real action runs.
    std::function<void(float gain, const void* executor)> runPreampGainChangeAction;
    std::function<void(float volume, const void* executor)> runVolumeChangeAction;
    std::function<void(bool on, const void* executor)> runVolumeBoostAction;
    std::function<void(bool on, const void* executor)> runControlBoostStateAction;
    // The main value of one effect (pitch, night mode, 3D intensity ...): engine, store, event 6 and the phone.
    std::function<void(float value, const std::string& identifier, const void* executor)> runEffectsValueAction;
    std::function<void(float level, const void* executor)> runFullBassValueChangeAction;

    // The remote service's hasActiveRemoteConnection. Empty: the effects environment's answer.
    std::function<bool()> hasActiveRemoteConnection;
    // Builds the device-profile bounds packet ("DeviceProfileSettings" with "MinOrvoVolume", "MaxOrvoVolume" and
    // "CurrentOrvoVolume") and sends it to the phone through a packet-send action. Empty: built by the packet
    // generator and sent through the effects environment.
    std::function<void(float minimum, float maximum, float current)> sendDeviceProfileSettings;
    // Builds the preset-list packet around the change ({"AddedPreset" or "RenamedPreset": a preset's travel
    // dictionary}) and sends it to the phone through a packet-send action; callers asked hasActiveRemoteConnection
    // first. Empty: built by the packet generator and sent through the effects environment.
    std::function<void(const fnd::Value& change)> sendPresetListChange;

    // The director's active effects player: the system-wide player while system-wide playback is on (null when
    // there is none), else the music player. Empty: the audio system's active player.
    std::function<OrvoEffectsPlayer*()> activeEffectsPlayer;

    // The settings store whose active profile keeps the effects' on/off states and exclusive lists. Empty: the
    // effects environment's.
    std::function<std::shared_ptr<OVSettingsStore>()> settingsStore;
    // The model identifier of the computer the director runs on ("MacBookAir4,2" ...). Empty: detected.
    std::function<std::string()> currentMacModelName;
    // Takes the equalizer panel out of its band-value editing while the defaults say it is in it. Empty: the
    // installed router's exitEqualizerEditingIfNeeded.
    std::function<void()> exitEqualizerEditingIfNeeded;

    // The installed entries, or their fallbacks.
    OrvoAudioSystem* currentAudioSystem() const;
    bool remoteConnectionIsActive() const;
    void sendDeviceProfileSettingsToRemote(float minimum, float maximum, float current) const;
    void sendPresetListChangeToRemote(const fnd::Value& change) const;
    OrvoEffectsPlayer* currentEffectsPlayer() const;
    void changePreampGain(float gain, const void* executor) const;
    void changeVolume(float volume, const void* executor) const;
    void switchVolumeBoost(bool on, const void* executor) const;
    void switchControlBoost(bool on, const void* executor) const;
    void changeEffectValue(float value, const std::string& identifier, const void* executor) const;
    void changeFullBassValue(float level, const void* executor) const;
    std::shared_ptr<OVSettingsStore> currentSettingsStore() const;
    std::string macModelName() const;
    void leaveEqualizerEditing() const;
};
