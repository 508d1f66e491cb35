#pragma once

#include <array>
#include <string_view>

// The identifiers that name every effect: the key of its setting in a profile, the argument of effect actions and
// the "EffectIdentifier" of effect notifications. Compared by exact string equality everywhere.
namespace oveffects {

inline constexpr const char* kSurroundSoundIdentifier = "com.lumentide.orvo3d.surroundSound";
inline constexpr const char* kEqualizerIdentifier = "com.lumentide.orvo3d.equalizer";
inline constexpr const char* kGainLiftIdentifier = "com.lumentide.orvo3d.gainLift";
inline constexpr const char* kDrcIdentifier = "com.lumentide.orvo3d.drc";
inline constexpr const char* kSpatialIdentifier = "com.lumentide.orvo3d.spatial";
inline constexpr const char* kAmbienceIdentifier = "com.lumentide.orvo3d.ambience";
inline constexpr const char* kPitchIdentifier = "com.lumentide.orvo3d.pitch";
inline constexpr const char* kFidelityIdentifier = "com.lumentide.orvo3d.fidelity";
// These three have models and settings keys but no engine effect; no effect list ever holds them.
inline constexpr const char* kTranscendIdentifier = "com.lumentide.orvo3d.transcend";
inline constexpr const char* kBassBoostIdentifier = "com.lumentide.orvo3d.bassboost";
inline constexpr const char* kBandAdjustmentIdentifier = "com.lumentide.orvo3d.bandAdjustment";
// Feeds the equalizer rather than driving an engine effect of its own.
inline constexpr const char* kAutoEQIdentifier = "com.lumentide.orvo3d.autoeq";
// A gain factor of the active player, held by the audio system rather than by a list.
inline constexpr const char* kPreampGainIdentifier = "com.lumentide.orvo3d.preampGain";

inline constexpr const char* kDeviceProfileUpdatedNotification = "DeviceProfileUpdatedNotification";
inline constexpr const char* kEffectIdentifierKey = "EffectIdentifier";

// Older laptops whose internal speakers get no 3D surround and a lower, limited boost. "MacBookPro1,2" appears
// twice in the list as shipped; membership is all that is asked of it.
inline constexpr std::array<std::string_view, 30> kLegacyMacModels = {
    "MacBookPro1,1", "MacBookPro1,2", "MacBookPro1,2",  "MacBookPro2,1",  "MacBookPro2,2", "MacBookPro3,1",
    "MacBookPro4,1", "MacBookPro5,1", "MacBookPro5,2",  "MacBookPro5,3",  "MacBookPro5,4", "MacBookPro5,5",
    "MacBookPro6,1", "MacBookPro6,2", "MacBookPro7,1",  "MacBookPro8,1",  "MacBookPro8,2", "MacBookPro8,3",
    "MacBookPro9,1", "MacBookPro9,2", "MacBookPro10,1", "MacBookPro10,2", "MacBookAir1,1", "MacBookAir2,1",
    "MacBookAir3,1", "MacBookAir3,2", "MacBookAir4,1",  "MacBookAir4,2",  "MacBookAir5,1", "MacBookAir5,2",
};

// Exact match only: a neighbouring model of the same family or a name with a trailing blank is not legacy.
bool isLegacyMacModel(std::string_view modelName);

} // namespace oveffects
