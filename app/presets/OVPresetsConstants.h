#pragma once

// Names shared by the profile and preset stores and the preset objects: dictionary keys, identifiers and
// notifications.
namespace OVPresetsConstants {

// Profile and setting dictionaries.
inline constexpr const char* kProfileIdentifierKey = "ProfileIdentifier";
inline constexpr const char* kProfileNameKey = "ProfileName";
inline constexpr const char* kProfileVersionKey = "ProfileVersion";
inline constexpr const char* kSettingsKey = "Settings";
inline constexpr const char* kSettingIdentifierKey = "SettingIdentifier";
inline constexpr const char* kSettingValuesKey = "SettingValues";
inline constexpr const char* kSettingStateKey = "SettingState";
inline constexpr const char* kVersionControlInfoKey = "VersionControlInfo";
inline constexpr const char* kExclusiveEffectsKey = "exclusiveEffects";
// The version every profile made now carries.
inline constexpr const char* kCurrentProfileVersion = "9.0";

// Preset dictionaries, and the dictionary in which a preset travels to other panels and the phone.
inline constexpr const char* kPresetIdentifierKey = "PresetIdentifier";
inline constexpr const char* kPresetNameKey = "PresetName";
inline constexpr const char* kPresetVersionKey = "PresetVersion";
inline constexpr const char* kPresetTypeKey = "PresetType";
inline constexpr const char* kPresetFavoriteStateKey = "PresetFavoriteState";
inline constexpr const char* kPresetGainListKey = "PresetGainList";
inline constexpr const char* kPresetDisplayNameKey = "PresetDisplayName";
inline constexpr const char* kPresetDetailsKey = "PresetDetails";
// The gains used for every output kind without an entry of its own.
inline constexpr const char* kCommonPresetValuesKey = "CommonPresetValues";
// The data store's entry for the game preset, installed beside the computer's own one.
inline constexpr const char* kGameplayPresetKey = "Gameplay";
// The name of the computer's preset when the machine name cannot be read.
inline constexpr const char* kFallbackDeviceName = "Device";
inline constexpr const char* kRetinaMacBookProKey = "MacBookProRetina";
inline constexpr const char* kMacBookProKey = "MacBookPro";
inline constexpr const char* kIMacKey = "iMac";
// Identifiers of the presets users make start with this.
inline constexpr const char* kCustomIdentifierPrefix = "Custom-";
// The preset the default profiles name.
inline constexpr const char* kFallbackPresetIdentifier = "device01";

// Record attributes.
inline constexpr const char* kIdentifier = "identifier";
inline constexpr const char* kName = "name";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kValuesDict = "valuesDict";
inline constexpr const char* kState = "state";
inline constexpr const char* kVersionControlInfo = "versionControlInfo";
inline constexpr const char* kExclusiveEffects = "exclusiveEffects";
inline constexpr const char* kType = "type";
inline constexpr const char* kIsFavorite = "isfavorite";
inline constexpr const char* kGainList = "gainList";
inline constexpr const char* kHistory = "history";

// User defaults.
inline constexpr const char* kShouldShowTempProfileKey = "ShouldShowTempProfile";

// Posted with no object after the stored profiles or the active profile changed.
inline constexpr const char* kDidUpdateProfilesNotification = "DidUpdateProfilesNotification";

} // namespace OVPresetsConstants
