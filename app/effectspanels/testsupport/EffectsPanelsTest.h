/*
 * Builds a working effects stack for view-model tests: a settings store in a temporary home, one
 * profile in it and an audio system over both. A test reaches the stack by one of two routes:
 * services(), whose lambdas record what they are asked and post the matching event, or
 * installEffectsEnvironment(), which puts the same audio system and phone behind the real actions.
 * The lambdas of both routes hold a raw this and read the fixture's members when called, so a test
 * can change phoneConnected midway, but they must not be called after the fixture is gone.
 */
#pragma once

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVRemotePacket.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace effectspanels::test {

// Records the distortion-control switches the view models hand the active player.
class DistortionPlayer : public OrvoEffectsPlayer {
public:
    void muteAllEffects() override {}
    void muteEffect(OVAudioFilter&) override {}
    void unMuteEffect(OVAudioFilter&) override {}
    void reloadEffects() override {}
    // Completes at once and reports success, so a caller waiting for the reload goes on without an
    // engine. The completion must not be empty, as calling an empty std::function throws.
    void reloadEffectsWithCompletion(std::function<void(bool)> completion) override { completion(true); }
    void setSoftRendering(bool) override {}
    // Keeps the whole history and not just the last state, so a test can also tell how often the
    // switch was handed over.
    void setRequiresDistortionControl(bool on) override { distortion.push_back(on); }
    void updateEffectStates(const std::map<std::string, EffectState>&, std::function<void()> completion) override {
        completion();
    }
    std::vector<bool> distortion;
};

// What every action posts after it ran.
inline void postActionEvent(int64_t event) {
    fnd::NotificationCenter::defaultCenter().post("OVActionExecutedNotification", nullptr,
                                                  fnd::Value{{"OVActionEventType", event}});
}

// A real audio system over a profile in a temporary home, and actions that do what the real ones do to the stored
// setting and then post their event, synchronously.
class EffectsPanelsTest : public testing::Test {
protected:
    // A profile's setting as the store takes it.
    static fnd::Value settingRecord(const char* identifier, fnd::Value values, bool on, fnd::Value exclusive = {}) {
        fnd::Value record{
            {"SettingIdentifier", identifier}, {"SettingValues", std::move(values)}, {"SettingState", on}};
        // A null value leaves the key out of the record altogether instead of storing a null under
        // it.
        if (!exclusive.isNull()) {
            record.set("exclusiveEffects", std::move(exclusive));
        }
        return record;
    }

    // `extraSettings` join the booster's (and the pre-amplifier's) in the profile, so that the lists hold their
    // effects.
    void build(bool withPreamp, fnd::Array extraSettings = {}) {
        OVCoreDataService::registerDictionaryTransformer();
        // The environments are shared by the whole process, so what an earlier test installed is
        // dropped before this one installs its own.
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        // A failed ASSERT returns from build() alone. GoogleTest then skips the test body but
        // still runs TearDown, which copes with an audio system that was not created.
        ASSERT_TRUE(store->profileStore());
        OVEffectsEnvironment::setSettingsStore([this] { return store; });
        OVEffectsEnvironment::setSaveSettings([this] { store->save(); });
        // Shared by the whole process too, so TearDown puts it back to the internal speaker.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        fnd::Array settings;
        // The booster starts neutral, at level 1 and switched off, so a first level other than 1
        // has to switch it on.
        settings.push_back(fnd::Value{{"SettingIdentifier", oveffects::kGainLiftIdentifier},
                                      {"SettingValues", fnd::Value{{"0", 1.0}}},
                                      {"SettingState", false}});
        if (withPreamp) {
            settings.push_back(fnd::Value{{"SettingIdentifier", oveffects::kPreampGainIdentifier},
                                          {"SettingValues", fnd::Value{{"0", -3.0}}},
                                          {"SettingState", true}});
        }
        for (fnd::Value& extra : extraSettings) {
            settings.push_back(std::move(extra));
        }
        // Inserted before the audio system is created, because the checks right after its
        // construction expect the active list to hold the booster with its setting already.
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_01"},
                                                        {"ProfileName", "Default"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        system = std::make_unique<OrvoAudioSystem>();
        ASSERT_TRUE(system->activeList().gainLift());
        // boostSetting() dereferences the booster and its setting without a check and relies on
        // these two ASSERTs.
        ASSERT_TRUE(system->activeList().gainLift()->effectSetting());
    }
    // A fixture that needs more effects overrides this and calls build() itself, as
    // EqualizerVMTest does with its equalizer setting.
    void SetUp() override { build(true); }
    void TearDown() override {
        // The audio system goes first, while the environments it was built on are still installed.
        system.reset();
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        // Also drops the installed lambdas, which point at this fixture, before it is destroyed.
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // For view models left to their fallbacks: the real actions, over this audio system, with a phone whose
    // packets are recorded.
    void installEffectsEnvironment() {
        OVEffectsEnvironment::setAudioSystem([this] { return system.get(); });
        OVEffectsEnvironment::setHasActiveRemoteConnection([this] { return phoneConnected; });
        OVEffectsEnvironment::setSendRemotePacket([this](const OVRemotePacket& packet) {
            // Kept as text so that tests can search a packet for a fragment.
            remotePackets.push_back(std::string(packet.packetInformation.begin(), packet.packetInformation.end()));
        });
    }

    OVEffectsSetting& boostSetting() { return *system->activeList().gainLift()->effectSetting(); }

    OVEffectsPanelsServices services() {
        OVEffectsPanelsServices s;
        s.audioSystem = [this] { return system.get(); };
        s.runVolumeChangeAction = [this](float volume, const void* executor) {
            actions.push_back("volume " + std::to_string(volume));
            executors.push_back(executor);
            // Stored before the event is posted: observers run inside the post and may read the
            // level, and in the other order they would see the old one.
            boostSetting().setSettingValue(fnd::Value(volume), "0");
            postActionEvent(4);
        };
        s.runVolumeBoostAction = [this](bool on, const void* executor) {
            actions.push_back(on ? "boost on" : "boost off");
            executors.push_back(executor);
            // Writes to the managed object beneath the effect setting, the same place from which
            // the tests prepare the state.
            boostSetting().setting()->setValue("state", fnd::Value(on));
            postActionEvent(0);
        };
        s.runControlBoostStateAction = [this](bool on, const void* executor) {
            actions.push_back(on ? "control on" : "control off");
            executors.push_back(executor);
            // No setting is changed here; the call leaves its record and the event.
            postActionEvent(5);
        };
        s.runPreampGainChangeAction = [this](float gain, const void* executor) {
            actions.push_back("preamp " + std::to_string(gain));
            executors.push_back(executor);
            system->preampGainConfig()->setGainLevel(gain);
            postActionEvent(15);
        };
        s.hasActiveRemoteConnection = [this] { return phoneConnected; };
        // All three are floats, so swapped arguments would compile. A test expects the order
        // minimum, maximum, current, such as 1, the booster's maximum and 2.5.
        s.sendDeviceProfileSettings = [this](float minimum, float maximum, float current) {
            packets.emplace_back(minimum, maximum, current);
        };
        s.activeEffectsPlayer = [this] { return player; };
        return s;
    }

    // Declared first and so destroyed last, after the store and the audio system that work on
    // files in it.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OrvoAudioSystem> system;
    std::vector<std::string> actions;
    // Compared by address and not dereferenced, so the type of the executor doesn't matter.
    std::vector<const void*> executors;
    std::vector<std::tuple<float, float, float>> packets;
    std::vector<std::string> remotePackets;
    bool phoneConnected = false;
    // Borrowed: the test owns the player it sets here. Null stands for no active player.
    OrvoEffectsPlayer* player = nullptr;
};

} // namespace effectspanels::test
