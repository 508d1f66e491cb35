#include "app/effects/OVMacPacketGenerator.h"

#include "platform/foundation/Json.h"

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingEventOfType(int64_t type,
                                                                                  const fnd::Value& contextInfo) {
    fnd::Expected<std::string> text = fnd::Json::stringify(fnd::Value{{kRemoteContextInfoKey, contextInfo}}, true);
    if (!text) {
        return std::nullopt;
    }
    return OVRemotePacket{type, fnd::Data(text->begin(), text->end())};
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAudioEffectParameterChange(
    float value, const std::string& parameterId, float maximum, float minimum, const std::string& effectName) {
    fnd::Value context{{"AudioEffectParamValue", value},
                       {"AudioEffectMaximumValue", maximum},
                       {"AudioEffectMinimumValue", minimum},
                       {"AudioEffectIdentifier", effectName}};
    if (!parameterId.empty()) {
        context.set("AudioEffectParameterId", parameterId);
    }
    return packetForNotifyingEventOfType(kStateNoticeType, context);
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingEqualizerBandsStateChange(int64_t numberOfBands) {
    return packetForNotifyingEventOfType(kStateNoticeType, fnd::Value{{"NumberOfEqualizerBands", numberOfBands}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoStateChange(bool active) {
    return packetForNotifyingEventOfType(kStateNoticeType, fnd::Value{{"OrvoActive", active}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoVolumeChange(float volume) {
    return packetForNotifyingEventOfType(kStateNoticeType, fnd::Value{{"CurrentOrvoVolume", volume}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvo3DFullValueChange(float value) {
    return packetForNotifyingEventOfType(kStateNoticeType, fnd::Value{{"Orvo3DFullbassValue", value}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPresetChange(const fnd::Value& presetInfo) {
    return packetForNotifyingEventOfType(kStateNoticeType, fnd::Value{{"ActivePreset", presetInfo}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPresetListChange(const fnd::Value& change) {
    return packetForNotifyingEventOfType(kStateNoticeType, change);
}
