/*
 * Builds two ordered lists of key/value pairs, one for the general session and audio state and one
 * for the surround settings, and turns such a list into a dictionary. Many values can come from an
 * optional callback in the caller's Sources; where a callback is unset, most fall back to the live
 * audio system, a shared object or a temporary model. The remaining entries are read straight from
 * the defaults and the configuration. Both builders push entries in a fixed order, and
 * dictionary() then takes the finished list and assigns it key by key.
 */
#include "app/mainwindow/OVSessionStateReport.h"

#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVHeadphoneSettingsModel.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include <cstdio>

namespace {

// A speaker's index is both its position in the name table and the parameter number read from the
// surround effect, so reordering the names would relabel the reported values.
constexpr int kReportedSpeakers = 6;
const char* const kSpeakerNames[kReportedSpeakers] = {"Left Front",     "Left Surround", "Right Front",
                                                      "Right Surround", "Tweeter",       "Woofer"};

// Numbers reported this way become text with six decimals: 0.5 gives "0.500000". snprintf cuts off
// anything beyond 63 characters, so a huge value can't overrun the buffer.
std::string formatted(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Gives null when there is no current audio system, so callers must test the result before using
// it.
OVAudioFilter* activeEffect(const char* identifier) {
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    return system ? system->activeList().effectForIdentifier(identifier) : nullptr;
}

bool registeringBool(const char* key, bool defaultValue) {
    return OVDefaults::sharedDefaults()->boolForKey(key, defaultValue);
}

// The fallback runs only when the source is unset, so a supplied callback keeps the live objects
// behind that fallback untouched. T can't be deduced from a lambda, which is why callers spell it
// out, as in read<bool>.
template <typename T> T read(const std::function<T()>& source, const std::function<T()>& fallback) {
    return source ? source() : fallback();
}

} // namespace

OVSessionStateReport::Report OVSessionStateReport::sessionState(const Sources& sources) {
    Report report;
    // Only the enabled state counts as on; any other access state is reported as off.
    const bool systemWide = read<bool>(sources.systemWideEnabled, [] {
        return OrvoDeviceManager::shared()->isSystemwideEnabled() == OVDeviceAccessState::enabled;
    });
    report.emplace_back("SystemWide Enabled State", onOff(systemWide));
    report.emplace_back("Orvo Effect State", registeringBool("kOrvoState", false));
    report.emplace_back("Orvo Volume Level", formatted(read<double>(sources.volumeLevel, [] {
                            return OVVolumeBoostVM(OVEffectsPanelsServices{}).volumeLevel();
                        })));
    // The cast yields null both for a missing effect and for one of another type, and either case
    // reports false.
    report.emplace_back("Controlled Boost State", read<bool>(sources.controlledBoostOn, [] {
                            auto* boost = dynamic_cast<OVGainLift*>(activeEffect(oveffects::kGainLiftIdentifier));
                            return boost != nullptr && boost->isControlledBoostOn();
                        }));
    report.emplace_back("EQ Type", registeringBool("hasAdvancedEQMode", false) ? "31 Band" : "10 Band");
    report.emplace_back("Soft Rendering State", registeringBool("kSofRenderingState", false));
    report.emplace_back("Queue Shuffle State", registeringBool("MusicPlayerShuffleMode", false));
    // The repeat mode is a number rather than a flag, so every nonzero mode reports as on.
    report.emplace_back("Queue Repeat State", onOff(OVDefaults::sharedDefaults()->musicPlayerRepeatMode() != 0));
    // This value has no fallback: the entry is left out when the callback is unset or returns an
    // empty optional, so readers of the report must accept its absence.
    if (sources.eqSliderValue) {
        if (const std::optional<float> value = sources.eqSliderValue()) {
            report.emplace_back("EQ Constraint Slider Value", static_cast<double>(*value));
        }
    }
    report.emplace_back("Vendor Name", OVConfig::resellerName());
    report.emplace_back("System Volume Level", formatted(read<double>(sources.systemVolume, [] {
                            return static_cast<double>(OVMacSpeaker::sharedSpeaker()->volume());
                        })));
    // An active index of -1 is replaced by 0, so the name of profile 0 is reported; other indexes
    // pass through unchanged.
    report.emplace_back("HeadPhone Type", read<std::string>(sources.headphoneType, [] {
                            OVHeadphoneSettingsModel model;
                            const int64_t index = model.activeProfileIndex();
                            return model.profileName(index == -1 ? 0 : index);
                        }));
    // Without a callback the list stays empty instead of being read from the audio system, and
    // then the count, intensity and name entries are all omitted.
    const std::vector<ActiveEffect> effects =
        sources.activeEffects ? sources.activeEffects() : std::vector<ActiveEffect>{};
    if (!effects.empty()) {
        report.emplace_back("Effects Count", static_cast<int64_t>(effects.size()));
        fnd::Array names;
        // An effect named "X" at level 0.5 adds "X" to the names and an entry "X_Intensity" with
        // "0.500000".
        for (const ActiveEffect& effect : effects) {
            names.emplace_back(effect.name);
            report.emplace_back(effect.name + "_Intensity", formatted(effect.level));
        }
        report.emplace_back("Effect Name", std::move(names));
    }
    report.emplace_back("EQ State", onOff(read<bool>(sources.equalizerOn, [] {
                            OVAudioFilter* equalizer = activeEffect(oveffects::kEqualizerIdentifier);
                            return equalizer != nullptr && equalizer->isEnabled();
                        })));
    // Each step depends on the one before: presets is non-null only if settingsStore is, which
    // makes dereferencing the store valid. A gap anywhere in the chain gives an empty name.
    report.emplace_back("Active Preset", read<std::string>(sources.activePresetName, [] {
                            const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
                            const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
                            const auto active = presets ? presets->activePreset(*settingsStore) : nullptr;
                            return active ? active->presetName() : std::string();
                        }));
    return report;
}

OVSessionStateReport::Report OVSessionStateReport::threeDSettingsState(const Sources& sources) {
    // Looked up once and captured by the three fallbacks below, each of which handles null itself.
    auto* surround = dynamic_cast<OVSurroundEffect*>(activeEffect(oveffects::kSurroundSoundIdentifier));
    const std::vector<float> levels = read<std::vector<float>>(sources.speakerLevels, [surround] {
        std::vector<float> read;
        // With no surround effect the loop never starts and the vector stays empty, which the loop
        // below reports as every speaker off.
        for (uint32_t speaker = 0; surround && speaker < kReportedSpeakers; ++speaker) {
            read.push_back(surround->valueForParameter(speaker));
        }
        return read;
    });
    Report report;
    for (int speaker = 0; speaker < kReportedSpeakers; ++speaker) {
        // The size test must come first, since a callback may return fewer than six levels. Only
        // exactly 1.0 is on: levels {1, 0, 1} report Left Front and Right Front as on and the
        // other four as off.
        const bool on = static_cast<size_t>(speaker) < levels.size() && levels[speaker] == 1.0f;
        report.emplace_back(kSpeakerNames[speaker], onOff(on));
    }
    report.emplace_back("Vendor Name", OVConfig::resellerName());
    report.emplace_back("Intesity Value", formatted(read<double>(sources.surroundIntensity, [surround] {
                            return surround ? static_cast<double>(surround->gain()) : 0.0;
                        })));
    report.emplace_back("Bass Value", formatted(read<double>(sources.surroundBass, [surround] {
                            return surround ? static_cast<double>(surround->fullBassValue()) : 0.0;
                        })));
    return report;
}

fnd::Dictionary OVSessionStateReport::dictionary(const Report& report) {
    fnd::Dictionary properties;
    // Assigning by key leaves one value per key, so if two effects share a name, the later
    // intensity replaces the earlier one here although the list holds both.
    for (const auto& [key, value] : report) {
        properties[key] = value;
    }
    return properties;
}
