// The settings store at the size a long-time user reaches: creation with the built-in profiles, the user's profiles
// and presets (time and how many saves that costs), listing every preset, bringing profiles of earlier releases up
// to date, and one preset applied end to end.
#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/OVSettingsStoreDelegate.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace OVPresetsConstants;

constexpr int kDefaultProfiles = 10;
constexpr int kSettingsPerProfile = 12;
constexpr int kUserProfiles = 50;
constexpr int kUserPresets = 100;

// The store file goes to a private home, never to the user's own; it is removed when the program ends.
struct PrivateDataFolder {
    PrivateDataFolder() { OVCoreDataService::registerDictionaryTransformer(); }
    fnd::test::TemporaryHome home{"orvo-presets-bench"};
    std::string path = home.dataHome();
};

const std::string& privateDataFolder() {
    static const PrivateDataFolder folder;
    return folder.path;
}

void removeStore() {
    std::filesystem::remove_all(privateDataFolder() + "/Orvo3D");
}

fnd::Value profile(const std::string& identifier, int settings) {
    fnd::Value list = fnd::Value::array();
    for (int s = 0; s < settings; ++s) {
        list.push_back(fnd::Value{{kSettingIdentifierKey, "com.lumentide.orvo3d.setting" + std::to_string(s)},
                                  {kSettingValuesKey, fnd::Value{{"headphone", fnd::Value{{"3", 0.5}}}, {"0", 1}}},
                                  {kSettingStateKey, s % 2 == 0}});
    }
    return fnd::Value{{kProfileIdentifierKey, identifier},
                      {kProfileNameKey, "Profile " + identifier},
                      {kProfileVersionKey, "9.0"},
                      {kSettingsKey, list}};
}

fnd::Value preset(int index, int type) {
    fnd::Value gains = fnd::Value::dictionary();
    for (int band = 0; band < 31; ++band) {
        gains.set(std::to_string(band), static_cast<double>((band + index) % 25 - 12));
    }
    const std::string identifier = "Bench-" + std::to_string(index);
    return fnd::Value{{kPresetIdentifierKey, identifier},
                      {kPresetNameKey, "Preset " + std::to_string(1000 + index)},
                      {kPresetVersionKey, "1.0"},
                      {kPresetTypeKey, type},
                      {kPresetGainListKey, fnd::Value{{"CommonPresetValues", gains}}}};
}

// Forwards the stores' saves to the settings store, counting them.
class CountingDelegate : public OVSettingsStoreDelegate {
public:
    explicit CountingDelegate(std::shared_ptr<OVSettingsStore> store) : store_(std::move(store)) {}
    void save() override {
        ++saves;
        store_->save();
    }
    int saves = 0;

private:
    std::shared_ptr<OVSettingsStore> store_;
};

fnd::Value defaultProfiles() {
    fnd::Value profiles = fnd::Value::array();
    for (int p = 0; p < kDefaultProfiles; ++p) {
        profiles.push_back(profile("Profile_" + std::to_string(p + 1), kSettingsPerProfile));
    }
    return profiles;
}

// A new store file: the built-in profiles, then the user's profiles and presets one change at a time, each saved as
// the program saves it.
void BM_CreateSettingsStore(benchmark::State& state) {
    if (privateDataFolder().empty()) {
        state.SkipWithError("no private data folder");
        return;
    }
    const fnd::Value defaults = defaultProfiles();
    double saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeStore();
        state.ResumeTiming();
        auto settings = std::make_shared<OVSettingsStore>();
        settings->insertDefaultProfiles(defaults);
        auto delegate = std::make_shared<CountingDelegate>(settings);
        OVProfileStore profiles(settings->managedObjectContext(), delegate);
        for (int p = 0; p < kUserProfiles; ++p) {
            profiles.insertProfile(profile("User_" + std::to_string(p), kSettingsPerProfile));
        }
        OVPresetStore presets(settings->managedObjectContext(), delegate);
        for (int p = 0; p < kUserPresets; ++p) {
            presets.insertPresetRecord(preset(p, 2));
        }
        saves = delegate->saves;
        benchmark::DoNotOptimize(settings);
    }
    state.counters["saves"] = saves;
}
// saves: how many times the store file was written for the user's profiles and presets.
BENCHMARK(BM_CreateSettingsStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every preset, in list order, wrapped, from a store of range(0) presets spread over the four listed types.
void BM_AllPresets(benchmark::State& state) {
    if (privateDataFolder().empty()) {
        state.SkipWithError("no private data folder");
        return;
    }
    removeStore();
    auto settings = std::make_shared<OVSettingsStore>();
    auto delegate = std::make_shared<CountingDelegate>(settings);
    OVPresetStore presets(settings->managedObjectContext(), delegate);
    for (int p = 0; p < state.range(0); ++p) {
        constexpr int kListedTypes[] = {0, 1, 2, 5};
        presets.insertPresetRecord(preset(p, kListedTypes[p % 4]));
    }
    size_t listed = 0;
    for (auto _ : state) {
        listed = presets.allPresets().size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["presets"] = static_cast<double>(listed);
}
BENCHMARK(BM_AllPresets)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Profile_01" ... "Profile_10": the user profiles' steps copy from the first.
std::string defaultProfileIdentifier(int index) {
    return (index < 9 ? "Profile_0" : "Profile_") + std::to_string(index + 1);
}

// A profile as an earlier release stored it, with the settings the version steps look at.
fnd::Value earlierProfile(const std::string& identifier, const std::string& version) {
    fnd::Value profile = ::profile(identifier, kSettingsPerProfile - 2);
    profile.set(kProfileVersionKey, version);
    fnd::Array* settings = profile.asDictionary()->at(kSettingsKey).asArray();
    settings->push_back(fnd::Value{{kSettingIdentifierKey, "com.lumentide.orvo3d.gainLift"},
                                   {kSettingValuesKey, fnd::Value{{"0", 4.1}, {"2", 1}}},
                                   {kSettingStateKey, true}});
    settings->push_back(fnd::Value{{kSettingIdentifierKey, "com.lumentide.orvo3d.surroundSound"},
                                   {kSettingValuesKey, fnd::Value{{"1", 5}, {"9", 2}}},
                                   {kSettingStateKey, true}});
    return profile;
}

// The current default profiles: the same settings plus every one the steps add.
fnd::Value currentDefaultProfiles() {
    fnd::Value profiles = fnd::Value::array();
    for (int p = 0; p < kDefaultProfiles; ++p) {
        fnd::Value profile = earlierProfile(defaultProfileIdentifier(p), "9.0");
        fnd::Array* settings = profile.asDictionary()->at(kSettingsKey).asArray();
        for (const char* added :
             {"com.lumentide.orvo3d.preampGain", "com.lumentide.orvo3d.autoeq", "com.lumentide.orvo3d.bandAdjustment",
              "com.lumentide.orvo3d.transcend", "com.lumentide.orvo3d.bassboost"}) {
            settings->push_back(fnd::Value{
                {kSettingIdentifierKey, added}, {kSettingValuesKey, fnd::Value{{"0", 1}}}, {kSettingStateKey, false}});
        }
        (*settings)[kSettingsPerProfile - 1].set(kSettingValuesKey, fnd::Value{{"1", 0}, {"6", 3}});
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// One launch after an update: the built-in profiles and 50 user profiles stored by releases 1.0 to 8.0 stepped up to
// the current version (the time of the steps alone; the earlier store is written untimed).
void BM_ProfileVersionSteps(benchmark::State& state) {
    if (privateDataFolder().empty()) {
        state.SkipWithError("no private data folder");
        return;
    }
    OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
    const fnd::Value defaults = currentDefaultProfiles();
    double saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeStore();
        auto settings = std::make_shared<OVSettingsStore>();
        {
            // Written unsaved, then saved once: only the steps' own saves are counted.
            OVProfileStore earlier(settings->managedObjectContext(), std::weak_ptr<OVSettingsStoreDelegate>());
            for (int p = 0; p < kDefaultProfiles; ++p) {
                earlier.insertProfile(earlierProfile(defaultProfileIdentifier(p), "5.0"));
            }
            for (int p = 0; p < kUserProfiles; ++p) {
                earlier.insertProfile(earlierProfile("User_" + std::to_string(p), std::to_string(p % 8 + 1) + ".0"));
            }
            settings->save();
        }
        auto delegate = std::make_shared<CountingDelegate>(settings);
        OVProfileStore profiles(settings->managedObjectContext(), delegate);
        state.ResumeTiming();
        profiles.updateDefaultProfiles(defaults);
        profiles.updateUserProfiles();
        saves = delegate->saves;
        benchmark::DoNotOptimize(settings);
    }
    state.counters["saves"] = saves;
}
// saves: how many times the store file was written for the steps of one launch.
BENCHMARK(BM_ProfileVersionSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The user picks a built-in preset: it is fetched by identifier, its gains (with the correction) reach the
// equalizer unit, it becomes the active preset and the store is saved. Alternates between two presets so every
// step changes something.
void BM_ApplyPresetEndToEnd(benchmark::State& state) {
    if (privateDataFolder().empty()) {
        state.SkipWithError("no private data folder");
        return;
    }
    removeStore();
    OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::main()));
    auto settings = std::make_shared<OVSettingsStore>();
    auto presets = settings->presetStore();
    if (!presets || presets->factoryPresets().size() < 2) {
        state.SkipWithError("the built-in presets are not there");
        return;
    }
    OVEffectsEnvironment::setSettingsStore([settings] { return settings; });
    OVEffectsEnvironment::setSaveSettings([settings] { settings->save(); });
    OVEffectsEnvironment::setAutoEQCorrection(
        [] { return std::optional<std::vector<float>>(std::vector<float>(31, -1.5f)); });
    settings->profileStore()->insertProfile(
        fnd::Value{{kProfileIdentifierKey, "Bench"},
                   {kProfileVersionKey, "9.0"},
                   {kSettingsKey, fnd::Array{fnd::Value{{kSettingIdentifierKey, oveffects::kEqualizerIdentifier},
                                                        {kSettingValuesKey, fnd::Value{{"0", "device01"}}},
                                                        {kSettingStateKey, true}}}}});
    auto unit = std::make_shared<OrvoGraphicEQEffect>();
    auto equalizer = OVEqualizer::create(
        unit, OVOrvoProfile(settings->fetchProfile("Bench")).settingWithIdentifier(oveffects::kEqualizerIdentifier));
    const auto factory = presets->factoryPresets();
    const std::string identifiers[2] = {factory[0]->presetIdentifier(), factory[1]->presetIdentifier()};
    size_t step = 0;
    for (auto _ : state) {
        equalizer->applyPreset(presets->presetWithIdentifier(identifiers[step++ % 2]));
    }
    OVEffectsEnvironment::reset();
    OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
}
BENCHMARK(BM_ApplyPresetEndToEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
