// The settings store at the size a long-time user reaches: creation with the built-in profiles, the user's profiles
// and presets (time and how many saves that costs), and listing every preset.
#include "app/core/OVCoreDataService.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/OVSettingsStoreDelegate.h"
#include "platform/foundation/Value.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

using namespace OVPresetsConstants;

constexpr int kDefaultProfiles = 10;
constexpr int kSettingsPerProfile = 12;
constexpr int kUserProfiles = 50;
constexpr int kUserPresets = 100;

// The store file goes to a private data folder, never to the user's own; it is removed when the program ends.
struct PrivateDataFolder {
    std::string path;
    PrivateDataFolder() {
        char pattern[] = "/tmp/orvo-presets-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
        if (!path.empty()) {
            setenv("XDG_DATA_HOME", path.c_str(), 1);
            setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        }
        OVCoreDataService::registerDictionaryTransformer();
    }
    ~PrivateDataFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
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

} // namespace
