#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVSettingsStore;

// What the effect models need from code above them, installed once at start-up. A source left empty answers as
// its comment says, so the models also work on their own (tests, tools).
struct OVEffectsEnvironment {
    // Writes the settings store's changes after a model changed a stored value. Empty: the shared service
    // locator's settings store saves.
    std::function<void()> saveSettings;
    // Whether the active output device plays through the computer's built-in speakers. Empty: the device
    // manager's active device reports the internal-speaker data source.
    std::function<bool()> isActiveOutputInternalSpeaker;
    // The system output volume (0...1) that the booster scales against. Empty: 1.
    std::function<float()> systemVolume;
    // The director's answer whether the output leaves through USB, Bluetooth, HDMI or DisplayPort, where the
    // device protects itself and the booster's limiter stays off. Empty: false.
    std::function<bool()> usesExternalTransportOutput;
    // The settings store whose preset store knows the active preset. Empty: the shared service locator's.
    std::function<std::shared_ptr<OVSettingsStore>()> settingsStore;
    // The automatic equalizer's correction (one value in dB per band) while it should be applied, else none.
    // Empty: none.
    std::function<std::optional<std::vector<float>>()> autoEQCorrection;
    // Whether automatic equalization is switched on, which keeps the equalizer's unit running. Empty: false.
    std::function<bool()> isAutoEQActive;
    // After an output change: the automatic equalizer regenerates its correction for the new output and the
    // director recomputes the pre-amplifier factor and re-applies the effect states. Empty: nothing.
    std::function<void()> equalizerDeviceProfileChanged;
    // The director's steps after the automatic equalizer changed: recompute the pre-amplifier factor, then
    // re-apply the effect states. Empty: nothing.
    std::function<void()> applyPreampGainAndEffectStates;
    // The director's answer to the automatic equalizer switching while the user has the equalizer off: true
    // switches the equalizer on again and re-applies the effect states; false disables it and re-applies them.
    // Empty: nothing.
    std::function<void(bool active)> equalizerFollowsAutoEQ;
    // The director's system-wide player's surround mode (0 3D, 1 spatial); none without such a player. Empty: none.
    std::function<std::optional<int64_t>()> systemPlayerSurroundMode;
    // Asks the system-wide player to switch its surround mode and calls back when done. Empty: the callback runs
    // at once.
    std::function<void(int64_t mode, std::function<void()> done)> switchSystemPlayerSurroundMode;
    // The headphone models the bundle's "headphones" list names; only these are looked up as data files.
    // Empty: none, so no correction is read.
    std::function<std::vector<std::string>()> headphoneModels;

    // A copy of the installed sources.
    static OVEffectsEnvironment current();
    // One setter per source; an empty function clears it.
    static void setSaveSettings(decltype(saveSettings) entry);
    static void setIsActiveOutputInternalSpeaker(decltype(isActiveOutputInternalSpeaker) entry);
    static void setSystemVolume(decltype(systemVolume) entry);
    static void setUsesExternalTransportOutput(decltype(usesExternalTransportOutput) entry);
    static void setSettingsStore(decltype(settingsStore) entry);
    static void setAutoEQCorrection(decltype(autoEQCorrection) entry);
    static void setIsAutoEQActive(decltype(isAutoEQActive) entry);
    static void setEqualizerDeviceProfileChanged(decltype(equalizerDeviceProfileChanged) entry);
    static void setApplyPreampGainAndEffectStates(decltype(applyPreampGainAndEffectStates) entry);
    static void setHeadphoneModels(decltype(headphoneModels) entry);
    static void setEqualizerFollowsAutoEQ(decltype(equalizerFollowsAutoEQ) entry);
    static void setSystemPlayerSurroundMode(decltype(systemPlayerSurroundMode) entry);
    static void setSwitchSystemPlayerSurroundMode(decltype(switchSystemPlayerSurroundMode) entry);
    // Clears every source, as in a fresh process (tests).
    static void reset();

    // Runs the installed save, or the fallback.
    static void saveSettingsStore();
    // The installed answers, or their fallbacks.
    static bool activeOutputIsInternalSpeaker();
    static float currentSystemVolume();
    static bool outputUsesExternalTransport();
    static std::shared_ptr<OVSettingsStore> currentSettingsStore();
    static std::optional<std::vector<float>> currentAutoEQCorrection();
    static bool autoEQActive();
    static void notifyEqualizerDeviceProfileChanged();
    static void runApplyPreampGainAndEffectStates();
    static std::vector<std::string> knownHeadphoneModels();
    static void runEqualizerFollowsAutoEQ(bool active);
    static std::optional<int64_t> currentSystemPlayerSurroundMode();
    static void runSwitchSystemPlayerSurroundMode(int64_t mode, std::function<void()> done);
};
