/*
 * Builds the packets that tell the phone about changes on the Mac. Each method puts its values
 * into a context, which packetForNotifyingEventOfType wraps under kRemoteContextInfoKey and turns
 * into JSON bytes beside a type number. Engine state, player info, the band summary and the end of
 * a preview pass a type constant of their own; the other notices share kStateNoticeType through
 * stateNotice, so the receiver has to tell them apart by their context keys. Nothing is sent or
 * stored here: the caller gets the packet, or none when the context cannot be encoded.
 */
#include "app/effects/OVMacPacketGenerator.h"

#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>

namespace {

using G = OVMacPacketGenerator;

// Wraps the context for the shared notice type, so callers only choose keys and values.
std::optional<OVRemotePacket> stateNotice(fnd::Value context) {
    return G::packetForNotifyingEventOfType(G::kStateNoticeType, context);
}

} // namespace

// Gives the double that reads like the float. Widening 0.1f directly yields about 0.10000000149,
// and those digits would show up in the JSON; going through the shortest text "0.1" yields the
// double 0.1.
fnd::Value OVMacPacketGenerator::floatNumber(float value) {
    // A non-finite value stays as it is, and the encoder refuses it rather than sending a number the phone
    // cannot read.
    if (!std::isfinite(value)) {
        return fnd::Value(static_cast<double>(value));
    }
    // The shortest text of a float, such as "-1.1754944e-38", fits easily in 32 characters, so the
    // result needs no check for lack of room.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Starts with the widened value because from_chars leaves its target untouched when it fails.
    double shortest = static_cast<double>(value);
    // The text has no closing zero; written.ptr marks where it ends.
    std::from_chars(text, written.ptr, shortest);
    return fnd::Value(shortest);
}

// A value that cannot be written as JSON gives none, which the packet methods pass on to their
// callers.
std::optional<fnd::Data> OVMacPacketGenerator::dataRepresentationForObject(const fnd::Value& object) {
    fnd::Expected<std::string> text = fnd::Json::stringify(object, true);
    if (!text) {
        return std::nullopt;
    }
    return fnd::Data(text->begin(), text->end());
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingEventOfType(int64_t type,
                                                                                  const fnd::Value& contextInfo) {
    // The context always sits one level down, as {kRemoteContextInfoKey: context}, whatever the
    // type. Without bytes there is no packet at all, rather than one with an empty body.
    std::optional<fnd::Data> data = dataRepresentationForObject(fnd::Value{{kRemoteContextInfoKey, contextInfo}});
    if (!data) {
        return std::nullopt;
    }
    return OVRemotePacket{type, std::move(*data)};
}

// The engine state becomes the context as the caller built it; no key is added for it here.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAudioEngineState(const fnd::Value& engineState) {
    return packetForNotifyingEventOfType(kEngineStateType, engineState);
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPlayerInfo(const fnd::Value& players) {
    return packetForNotifyingEventOfType(kPlayerInfoType, players);
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingLowBands(int64_t lowBands, int64_t midBands,
                                                                               int64_t highBands) {
    // The three numbers travel together under their own type, not as a state notice, so a change
    // in one of them resends all three.
    return packetForNotifyingEventOfType(
        kEqualizerBandSummaryType,
        fnd::Value{{kLowBandsKey, lowBands}, {kMidBandsKey, midBands}, {kHighBandsKey, highBands}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPreviewEnded(const fnd::Value& info) {
    return packetForNotifyingEventOfType(kPreviewEndedType, info);
}

// Carries just the number of bands; the low, mid and high figures go out through
// packetForNotifyingLowBands.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingEqualizerBandsStateChange(int64_t numberOfBands) {
    return stateNotice({{kNumberOfEqualizerBandsKey, numberOfBands}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingEquilizerStateChange(bool active) {
    return stateNotice({{kEquivalizerActiveKey, active}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoStateChange(bool active) {
    return stateNotice({{kOrvoActiveKey, active}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPresetChange(const fnd::Value& presetInfo) {
    return stateNotice({{kActivePresetKey, presetInfo}});
}

// The volume lies directly in the context here, while the device profile notice uses the same key
// one level deeper.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoVolumeChange(float volume) {
    return stateNotice({{kCurrentOrvoVolumeKey, floatNumber(volume)}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingDeviceProfileMinValueChange(float minimum,
                                                                                                  float maximum,
                                                                                                  float current) {
    // The range and the current value are nested under one key, so they arrive as a unit. One
    // non-finite number among them costs the whole packet, not just its own entry.
    return stateNotice({{kDeviceProfileSettingsKey,
                         fnd::Value{{kMinOrvoVolumeKey, floatNumber(minimum)},
                                    {kMaxOrvoVolumeKey, floatNumber(maximum)},
                                    {kCurrentOrvoVolumeKey, floatNumber(current)}}}});
}

// The change is the whole context, so the caller must supply the keys itself; the preset notice
// above adds its own.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPresetListChange(const fnd::Value& change) {
    return stateNotice(change);
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingMacVolumeChange(float volume) {
    return stateNotice({{kCurrentMacVolumeKey, floatNumber(volume)}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingMacMuteStateChange(bool muted) {
    return stateNotice({{kMacVolumeMuteStateKey, muted}});
}

// The flag goes out under kOrvoDeviceInstalledKey, so a search for the parameter's name will not
// lead to the key the phone reads.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoPlaythroughStateChange(bool possible) {
    return stateNotice({{kOrvoDeviceInstalledKey, possible}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAirplayStateChange(bool connected) {
    return stateNotice({{kAirPlayConnectedKey, connected}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingFaceTimeStateChange(bool running) {
    return stateNotice({{kFaceTimeRunningKey, running}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingPlayerListChange(const fnd::Value& players) {
    return stateNotice({{kRunningPlayersKey, players}});
}

// A non-finite level, such as minus infinity, gives no packet, so callers must be ready for none.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAudioPowerLevel(float level) {
    return stateNotice({{kAudioPowerLevelKey, floatNumber(level)}});
}

// The effect's name goes along with the flag, since the key for the state is the same for every
// effect.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAudioEffectState(bool active,
                                                                                       const std::string& effectName) {
    return stateNotice({{kAudioEffectStateKey, active}, {kAudioEffectIdentifierKey, effectName}});
}

// The maximum comes before the minimum here, the reverse of the device profile notice. Both are
// floats, so swapped arguments would compile unnoticed.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingAudioEffectParameterChange(
    float value, const std::string& parameterId, float maximum, float minimum, const std::string& effectName) {
    fnd::Value context{{kAudioEffectParamValueKey, floatNumber(value)},
                       {kAudioEffectMaximumValueKey, floatNumber(maximum)},
                       {kAudioEffectMinimumValueKey, floatNumber(minimum)},
                       {kAudioEffectIdentifierKey, effectName}};
    // An empty identifier leaves its key out, so the receiver sees a missing entry and not an
    // empty text.
    if (!parameterId.empty()) {
        context.set(kAudioEffectParameterIdKey, parameterId);
    }
    // The context is not used after this, so it can be moved into the notice instead of copied.
    return stateNotice(std::move(context));
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvoPowerStateChange(bool on) {
    return stateNotice({{kOrvoPowerStateKey, on}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvo3DStateChange(bool active) {
    return stateNotice({{kOrvo3DEffectStateKey, active}});
}

// Intensity, full bass and the 3D state each have their own key and notice, so a change to one
// does not resend the others.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvo3DIntensityValueChange(float value) {
    return stateNotice({{kOrvo3DIntensityValueKey, floatNumber(value)}});
}

std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingOrvo3DFullValueChange(float value) {
    return stateNotice({{kOrvo3DFullbassValueKey, floatNumber(value)}});
}

// Both flags are plain bools side by side, so their order matters: showing the headphone first,
// disabling 3D second.
std::optional<OVRemotePacket> OVMacPacketGenerator::packetForNotifyingShouldShowHeadphoneChange(bool showHeadphone,
                                                                                                bool disable3D) {
    return stateNotice({{kShowHeadphoneStateKey, showHeadphone}, {kShouldDisable3DStateKey, disable3D}});
}
