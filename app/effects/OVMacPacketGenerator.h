#pragma once

#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// Builds every packet the computer sends to the connected phone. Each carries its context wrapped as
// {"RemoteContextInfo": context}, written as indented JSON in UTF-8. Values the phone reads as single-precision
// numbers are written as the shortest decimal that gives back the same float, so 0.7f travels as 0.7. Stateless.
class OVMacPacketGenerator {
public:
    // Packet types of the remote control (the transport keeps 3–9 for itself).
    static constexpr int64_t kEngineStateType = 15;
    static constexpr int64_t kStateNoticeType = 16;
    static constexpr int64_t kRequestType = 17;
    static constexpr int64_t kPlayerInfoType = 18;
    static constexpr int64_t kEqualizerBandSummaryType = 19;
    static constexpr int64_t kPreviewEndedType = 20;

    static constexpr const char* kRemoteContextInfoKey = "RemoteContextInfo";

    // Keys of the notices and of the engine state; requests use the same names where they carry the same value.
    static constexpr const char* kNumberOfEqualizerBandsKey = "NumberOfEqualizerBands";
    static constexpr const char* kEquivalizerActiveKey = "EquivalizerActive";
    static constexpr const char* kOrvoActiveKey = "OrvoActive";
    static constexpr const char* kActivePresetKey = "ActivePreset";
    static constexpr const char* kPresetListKey = "PresetList";
    static constexpr const char* kCurrentOrvoVolumeKey = "CurrentOrvoVolume";
    static constexpr const char* kMinOrvoVolumeKey = "MinOrvoVolume";
    static constexpr const char* kMaxOrvoVolumeKey = "MaxOrvoVolume";
    static constexpr const char* kDeviceProfileSettingsKey = "DeviceProfileSettings";
    static constexpr const char* kCurrentMacVolumeKey = "CurrentMacVolume";
    static constexpr const char* kMinMacVolumeKey = "MinMacVolume";
    static constexpr const char* kMaxMacVolumeKey = "MaxMacVolume";
    static constexpr const char* kMacVolumeMuteStateKey = "MacVolumeMuteState";
    static constexpr const char* kOrvoDeviceInstalledKey = "OrvoDeviceInstalled";
    static constexpr const char* kAirPlayConnectedKey = "AirPlayConnected";
    static constexpr const char* kFaceTimeRunningKey = "FaceTimeRunning";
    static constexpr const char* kRunningPlayersKey = "RunningPlayers";
    static constexpr const char* kAudioPowerLevelKey = "AudioPowerLevel";
    static constexpr const char* kAudioEffectStateKey = "AudioEffectState";
    static constexpr const char* kAudioEffectIdentifierKey = "AudioEffectIdentifier";
    static constexpr const char* kAudioEffectParamValueKey = "AudioEffectParamValue";
    static constexpr const char* kAudioEffectMaximumValueKey = "AudioEffectMaximumValue";
    static constexpr const char* kAudioEffectMinimumValueKey = "AudioEffectMinimumValue";
    static constexpr const char* kAudioEffectParameterIdKey = "AudioEffectParameterId";
    static constexpr const char* kAudioEffectParameterInfoKey = "AudioEffectParameterInfo";
    static constexpr const char* kAudioEffectsInfoKey = "AudioEffectsInfo";
    static constexpr const char* kOrvoPowerStateKey = "OrvoPowerState";
    static constexpr const char* kOrvo3DEffectStateKey = "Orvo3DEffectState";
    static constexpr const char* kOrvo3DIntensityValueKey = "Orvo3DIntensityValue";
    static constexpr const char* kOrvo3DFullbassValueKey = "Orvo3DFullbassValue";
    static constexpr const char* kOrvo3DFullbassMaxValuesKey = "Orvo3DFullbassMaxValues";
    static constexpr const char* kOrvo3DFullbassMinValueKey = "Orvo3DFullbassMinValue";
    static constexpr const char* kShowHeadphoneStateKey = "ShowHeadphoneState";
    static constexpr const char* kShouldDisable3DStateKey = "ShouldDisable3DState";
    static constexpr const char* kOutputDeviceStateKey = "OutputDeviceState";
    static constexpr const char* kMinimumEqualizerValueKey = "MinimumEqualizerValue";
    static constexpr const char* kMaximumEqualizerValueKey = "MaximumEqualizerValue";
    static constexpr const char* kConnectedMacModelNameKey = "ConnectedMacModelName";
    static constexpr const char* kConnectedAppIdentifierKey = "ConnectedAppIdentifier";
    // Player-state dictionaries (type 18 and "RunningPlayers").
    static constexpr const char* kPlayerIdentifierKey = "PlayerIdentifier";
    static constexpr const char* kIsPlayingKey = "IsPlaying";
    static constexpr const char* kTrackTitleKey = "TrackTitle";
    static constexpr const char* kIsInstalledKey = "IsInstalled";
    // The band summary (type 19).
    static constexpr const char* kLowBandsKey = "lb";
    static constexpr const char* kMidBandsKey = "mb";
    static constexpr const char* kHighBandsKey = "hb";

    OVMacPacketGenerator() = delete;

    // A float as the phone reads it: the shortest decimal that parses back to the same single-precision value.
    // Builders of contexts outside this class (the engine state) use it for every float entry.
    static fnd::Value floatNumber(float value);
    // Indented UTF-8 JSON; none when the value has no JSON form (data, dates, non-finite reals).
    static std::optional<fnd::Data> dataRepresentationForObject(const fnd::Value& object);

    // The common builder: wraps the context, encodes it and makes the packet. None when it cannot be encoded.
    static std::optional<OVRemotePacket> packetForNotifyingEventOfType(int64_t type, const fnd::Value& contextInfo);

    // Type 15: the engine-state dictionary as given.
    static std::optional<OVRemotePacket> packetForNotifyingAudioEngineState(const fnd::Value& engineState);
    // Type 18: the array of player-state dictionaries as given.
    static std::optional<OVRemotePacket> packetForNotifyingPlayerInfo(const fnd::Value& players);
    // Type 19: {"lb", "mb", "hb"}.
    static std::optional<OVRemotePacket> packetForNotifyingLowBands(int64_t lowBands, int64_t midBands,
                                                                    int64_t highBands);
    // Type 20: the dictionary as given.
    static std::optional<OVRemotePacket> packetForNotifyingPreviewEnded(const fnd::Value& info);

    // Type 16, one change each.
    static std::optional<OVRemotePacket> packetForNotifyingEqualizerBandsStateChange(int64_t numberOfBands);
    static std::optional<OVRemotePacket> packetForNotifyingEquilizerStateChange(bool active);
    // The volume booster on or off.
    static std::optional<OVRemotePacket> packetForNotifyingOrvoStateChange(bool active);
    // `presetInfo`: a preset's travel dictionary.
    static std::optional<OVRemotePacket> packetForNotifyingPresetChange(const fnd::Value& presetInfo);
    static std::optional<OVRemotePacket> packetForNotifyingOrvoVolumeChange(float volume);
    static std::optional<OVRemotePacket> packetForNotifyingDeviceProfileMinValueChange(float minimum, float maximum,
                                                                                       float current);
    // The dictionary as given ("PresetList", "AddedPreset", "RenamedPreset" or "RemovedPreset").
    static std::optional<OVRemotePacket> packetForNotifyingPresetListChange(const fnd::Value& change);
    static std::optional<OVRemotePacket> packetForNotifyingMacVolumeChange(float volume);
    static std::optional<OVRemotePacket> packetForNotifyingMacMuteStateChange(bool muted);
    // Whether system-wide playthrough is possible.
    static std::optional<OVRemotePacket> packetForNotifyingOrvoPlaythroughStateChange(bool possible);
    static std::optional<OVRemotePacket> packetForNotifyingAirplayStateChange(bool connected);
    static std::optional<OVRemotePacket> packetForNotifyingFaceTimeStateChange(bool running);
    // `players`: an array of player-state dictionaries.
    static std::optional<OVRemotePacket> packetForNotifyingPlayerListChange(const fnd::Value& players);
    static std::optional<OVRemotePacket> packetForNotifyingAudioPowerLevel(float level);
    // `effectName`: the remote effect name.
    static std::optional<OVRemotePacket> packetForNotifyingAudioEffectState(bool active,
                                                                            const std::string& effectName);
    // An empty parameter id is left out of the context.
    static std::optional<OVRemotePacket> packetForNotifyingAudioEffectParameterChange(float value,
                                                                                      const std::string& parameterId,
                                                                                      float maximum, float minimum,
                                                                                      const std::string& effectName);
    static std::optional<OVRemotePacket> packetForNotifyingOrvoPowerStateChange(bool on);
    static std::optional<OVRemotePacket> packetForNotifyingOrvo3DStateChange(bool active);
    static std::optional<OVRemotePacket> packetForNotifyingOrvo3DIntensityValueChange(float value);
    static std::optional<OVRemotePacket> packetForNotifyingOrvo3DFullValueChange(float value);
    static std::optional<OVRemotePacket> packetForNotifyingShouldShowHeadphoneChange(bool showHeadphone,
                                                                                     bool disable3D);
};
