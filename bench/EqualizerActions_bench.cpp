// One ten-band equalizer step as the user drags a band: the band is set, the ten bands are spread over 31, the 31
// gains go to the equalizer unit and the change is announced. It has to stay far inside one frame (16 ms).
#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEQTenBandPresetChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEqualizerValueGenerator.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

// The store and defaults go to a private home, never to the user's own; it is removed when the program ends.
struct PrivateDataFolder {
    PrivateDataFolder() { OVCoreDataService::registerDictionaryTransformer(); }
    fnd::test::TemporaryHome home{"orvo-eqactions-bench"};
    // Members are initialized in declaration order, so this has to stay below `home`, which it
    // reads.
    std::string path = home.dataHome();
};

void BM_TenBandStep(benchmark::State& state) {
    // Static because the library may enter the function several times: every entry shares one
    // folder, which lasts until the program exits.
    static const PrivateDataFolder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no private data folder");
        return;
    }
    std::filesystem::create_directories(folder.path + "/bundle/Resources");
    OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(folder.path + "/bundle")));
    auto store = std::make_shared<OVSettingsStore>();
    if (!store->profileStore()) {
        state.SkipWithError("no settings store");
        return;
    }
    // The lambda holds its own reference to the store, which keeps it alive until the environment
    // is reset at the end.
    OVEffectsEnvironment::setSettingsStore([store] { return store; });
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
    fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);
    // The profile has the equalizer switched on, so that the steps below act on an enabled effect.
    store->profileStore()->insertProfile(
        fnd::Value{{"ProfileIdentifier", "Profile_01"},
                   {"ProfileName", "Default"},
                   {"ProfileVersion", "9.0"},
                   {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", oveffects::kEqualizerIdentifier},
                                                      {"SettingValues", fnd::Value{{"0", "device01"}}},
                                                      {"SettingState", true}}}}});
    auto system = std::make_unique<OrvoAudioSystem>();
    // Captures the local pointer by reference, so the environment must be reset before this
    // function returns.
    OVEffectsEnvironment::setAudioSystem([&system] { return system.get(); });

    fnd::Value tenBands = fnd::Value::dictionary();
    for (const std::string& key : OVEqualizerValueGenerator::tenBandKeys()) {
        tenBands.set(key, 0.0);
    }
    auto edit = std::make_shared<OVEQCustomEditPreset>(
        fnd::Value{{"PresetIdentifier", "Custom-bench"},
                   {"PresetName", "Bench"},
                   {"PresetGainList", fnd::Value{{"CommonPresetValues", tenBands}}}});
    int64_t announced = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVActionEvents::kActionExecutedNotification, nullptr, nullptr, [&](const auto&) { ++announced; });
    float gain = 0.0f;
    for (auto _ : state) {
        // Climbs by 0.5 to 12, then wraps to -12: 0.5, 1.0 and so on up to 12.0, -12.0, -11.5.
        // Halves are exact in a float, so 12 is hit exactly, and no step repeats the gain before
        // it.
        gain = gain >= 12.0f ? -12.0f : gain + 0.5f;
        // Building the action is timed along with running it; the same preset is edited
        // throughout, so its other bands are not set here.
        OVEQTenBandPresetChangeAction(gain, "14", edit).execute();
    }
    // A total over the run, to be held against the iteration count: equal numbers mean one
    // announcement per step.
    state.counters["announced"] = static_cast<double>(announced);
    // The observer goes first, as it writes to a local counter. Once the system is destroyed the
    // environment's lambda answers null, until the reset drops it.
    observation.reset();
    system.reset();
    OVEffectsEnvironment::reset();
}
BENCHMARK(BM_TenBandStep)->Unit(benchmark::kMicrosecond);

} // namespace
