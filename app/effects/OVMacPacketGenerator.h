#pragma once

#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// Builds the notices the actions send to the connected phone. Every notice is type 16 and carries its context
// wrapped as {"RemoteContextInfo": context}, written as indented JSON in UTF-8. Numbers keep the single-precision
// value they were given. Stateless.
class OVMacPacketGenerator {
public:
    static constexpr int64_t kStateNoticeType = 16;
    static constexpr const char* kRemoteContextInfoKey = "RemoteContextInfo";

    OVMacPacketGenerator() = delete;

    // None when the context cannot be written as JSON.
    static std::optional<OVRemotePacket> packetForNotifyingEventOfType(int64_t type, const fnd::Value& contextInfo);

    // An empty parameter id is left out of the context.
    static std::optional<OVRemotePacket> packetForNotifyingAudioEffectParameterChange(float value,
                                                                                      const std::string& parameterId,
                                                                                      float maximum, float minimum,
                                                                                      const std::string& effectName);
    static std::optional<OVRemotePacket> packetForNotifyingEqualizerBandsStateChange(int64_t numberOfBands);
    static std::optional<OVRemotePacket> packetForNotifyingOrvoStateChange(bool active);
    static std::optional<OVRemotePacket> packetForNotifyingOrvoVolumeChange(float volume);
    static std::optional<OVRemotePacket> packetForNotifyingOrvo3DFullValueChange(float value);
    // `presetInfo`: a preset's travel dictionary.
    static std::optional<OVRemotePacket> packetForNotifyingPresetChange(const fnd::Value& presetInfo);
    // The dictionary as given ("PresetList", "AddedPreset", "RenamedPreset" or "RemovedPreset").
    static std::optional<OVRemotePacket> packetForNotifyingPresetListChange(const fnd::Value& change);
};
