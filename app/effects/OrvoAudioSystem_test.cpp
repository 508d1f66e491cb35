/*
 * Checks the audio system against a profile built in a temporary home and a player that records
 * calls instead of processing audio. The profile starts with pitch, surround and the equalizer on,
 * and the automatic correction active for headphones. Tests switch effects through the system,
 * then compare three views: the engine's mute state, the profile's stored state and what the
 * player was asked to do. Because the player completes at once, the effects of its completions can
 * be checked right after each call.
 */
#include "app/effects/OrvoAudioSystem.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectModel.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oveffects;

// Records what the audio system asks of the active player and completes at once.
class RecordingPlayer : public OrvoEffectsPlayer {
public:
    void muteAllEffects() override { calls.push_back("muteAll"); }
    void muteEffect(OVAudioFilter& effect) override { calls.push_back("mute " + effect.identifier()); }
    void unMuteEffect(OVAudioFilter& effect) override { calls.push_back("unmute " + effect.identifier()); }
    void reloadEffects() override { calls.push_back("reload"); }
    void reloadEffectsWithCompletion(std::function<void(bool)> completion) override {
        calls.push_back("reload");
        completion(true);
    }
    void setSoftRendering(bool) override {}
    void setRequiresDistortionControl(bool) override {}
    void updateEffectStates(const std::map<std::string, EffectState>& states,
                            std::function<void()> completion) override {
        // Recorded before the completion runs, so the entry is there even while the surround
        // reconciliation is still under way.
        updates.push_back(states);
        completion();
    }

    std::vector<std::string> calls;
    std::vector<std::map<std::string, EffectState>> updates;
};

// Builds the environment, the profile and then the audio system for each test, and takes them down
// in the opposite spirit: the system goes first, its surroundings after it.
class OrvoAudioSystemTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        // Both environments are cleared first, so hooks left by an earlier test cannot serve this
        // one; the install and the hooks below then fill the clean state.
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        OVEffectsEnvironment::setSettingsStore([this] { return store; });
        OVEffectsEnvironment::setSaveSettings([this] { store->save(); });
        OVEffectsEnvironment::setApplyPreampGainAndEffectStates([this] { ++directorSteps; });
        // Headphones keep the legacy speaker rule out of play and match the output under which the
        // correction is stored below.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);
        fnd::Array settings;
        for (const char* identifier :
             {kEqualizerIdentifier, kSurroundSoundIdentifier, kGainLiftIdentifier, kDrcIdentifier, kSpatialIdentifier,
              kAmbienceIdentifier, kPitchIdentifier, kFidelityIdentifier}) {
            // The conversion to std::string makes this compare text; two plain character pointers
            // would compare addresses.
            const bool on = identifier == std::string(kPitchIdentifier) ||
                            identifier == std::string(kSurroundSoundIdentifier) ||
                            identifier == std::string(kEqualizerIdentifier);
            settings.push_back(fnd::Value{
                {"SettingIdentifier", identifier}, {"SettingValues", fnd::Value::dictionary()}, {"SettingState", on}});
        }
        // The correction carries a state of its own and a nested one for the headphone output,
        // both on, so it applies from the start.
        settings.push_back(fnd::Value{{"SettingIdentifier", kAutoEQIdentifier},
                                      {"SettingValues", fnd::Value{{"headphone", fnd::Value{{"SettingState", true}}}}},
                                      {"SettingState", true}});
        settings.push_back(fnd::Value{{"SettingIdentifier", kPreampGainIdentifier},
                                      {"SettingValues", fnd::Value{{"0", -3.0}}},
                                      {"SettingState", true}});
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_01"},
                                                        {"ProfileName", "Default"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        // Built only after the profile is inserted, because the constructor reads the
        // pre-amplifier's setting and creates the system-wide list from the active profile.
        system = std::make_unique<OrvoAudioSystem>();
        system->setActivePlayer(&player);
    }
    void TearDown() override {
        // Destroyed first, which removes its observer, so the device profile change on the next
        // line cannot reach it. The hooks capture the fixture and are cleared before it goes away.
        system.reset();
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // The identifier must be in the active list, since the lookup result is used unchecked.
    bool muted(const char* identifier) { return system->audioEffectFor(identifier)->effect()->isMute(); }
    void switchAutoEQ(bool on) { system->autoEQSetting()->setIsAutoEqActiveWithState(on); }

    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OrvoAudioSystem> system;
    RecordingPlayer player;
    int directorSteps = 0;
};

TEST_F(OrvoAudioSystemTest, TheActiveListFollowsTheSystemWideSwitch) {
    EXPECT_EQ(system->autoEQSetting(), system->systemAudioEffectslist().autoEQFX());
    ASSERT_TRUE(system->preampGainConfig());
    EXPECT_FLOAT_EQ(system->preampGainConfig()->gainLevel(), -3.0f);

    // The system-wide switch is off by default, so this pitch model comes from the music player's
    // list, which is created by this first lookup.
    auto* mediaPitch = system->audioEffectFor(kPitchIdentifier);
    system->setIsSystemWideEnabled(true);
    auto* systemPitch = system->audioEffectFor(kPitchIdentifier);
    ASSERT_TRUE(mediaPitch && systemPitch);
    // Each list has its own model for the same identifier, so a change to one does not show in the
    // other.
    EXPECT_NE(mediaPitch, systemPitch);
    EXPECT_EQ(mediaPitch, system->mediaPlayerEffectslist().effectForIdentifier(kPitchIdentifier));
    EXPECT_EQ(system->audioEffectFor("com.lumentide.orvo3d.unknown"), nullptr);

    // A view model's handle reads the list active at each call.
    const OVEffectModel pitch(this, kPitchIdentifier, system.get());
    systemPitch->setSupportedWithState(false);
    // Only the system-wide pitch was marked unsupported. The handle reports that while this list
    // is active and the music player's value after the switch back, while the stored state stays
    // on.
    EXPECT_TRUE(pitch.isEnabled());
    EXPECT_FALSE(pitch.supported());
    system->setIsSystemWideEnabled(false);
    EXPECT_TRUE(pitch.supported());
    // An effect the list lacks reads as switched off, and a handle without an audio system reads
    // as unsupported; neither may crash.
    EXPECT_FALSE(OVEffectModel(this, kBassBoostIdentifier, system.get()).isEnabled());
    EXPECT_FALSE(OVEffectModel(this, kPitchIdentifier, nullptr).supported());
}

TEST_F(OrvoAudioSystemTest, TheEqualizerStaysOnWhileTheCorrectionApplies) {
    ASSERT_TRUE(system->autoEQSetting()->shouldApplyAutoEQ());
    system->disableEffect(kEqualizerIdentifier);
    EXPECT_FALSE(muted(kEqualizerIdentifier));
    // No player call at all proves that the request was refused before the player, not undone
    // later.
    EXPECT_TRUE(player.calls.empty());

    system->setEffectStates({{kEqualizerIdentifier, false}, {kDrcIdentifier, true}});
    ASSERT_EQ(player.updates.size(), 1u);
    // Only the compressor arrives: the equalizer's switch-off was dropped from the same batch.
    EXPECT_EQ(player.updates[0].size(), 1u);
    EXPECT_TRUE(player.updates[0].count(kDrcIdentifier));
    EXPECT_FALSE(muted(kDrcIdentifier));

    // With the correction off the equalizer obeys like any other effect, and the player is told
    // once.
    switchAutoEQ(false);
    system->disableEffect(kEqualizerIdentifier);
    EXPECT_TRUE(muted(kEqualizerIdentifier));
    EXPECT_EQ(player.calls, std::vector<std::string>{"mute " + std::string(kEqualizerIdentifier)});
    system->enableEffect(kEqualizerIdentifier);
    EXPECT_FALSE(muted(kEqualizerIdentifier));

    // Steps for effects the list lacks are skipped.
    player.calls.clear();
    system->enableEffect(kBassBoostIdentifier);
    system->disableEffect("x");
    system->setEffectStates({{kTranscendIdentifier, true}});
    EXPECT_TRUE(player.calls.empty());
    // The player still receives the batch, with no entries in it.
    EXPECT_TRUE(player.updates.back().empty());
}

TEST_F(OrvoAudioSystemTest, SwitchingEffectsKeepsThePlayersSurroundModeInLineWithTheStoredOne) {
    // The player starts in mode 1 while nothing is stored, so the first batch already has a
    // difference to settle.
    std::optional<int64_t> playerMode = 1;
    std::vector<int64_t> switches;
    OVEffectsEnvironment::setSystemPlayerSurroundMode([&] { return playerMode; });
    // Updates the simulated mode as well as recording it, so that each later batch starts from the
    // mode the previous switch left.
    OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode([&](int64_t mode, std::function<void()> done) {
        switches.push_back(mode);
        playerMode = mode;
        done();
    });
    auto* surround = system->activeList().surroundUnit().get();

    // Stored mode 0 (nothing stored): a player in spatial mode goes back to 3D.
    system->setEffectStates({{kDrcIdentifier, true}});
    EXPECT_EQ(switches, std::vector<int64_t>{0});
    // Stored spatial mode brings it to spatial, unless spatial surround is not offered.
    surround->applySurroundMode(1);
    system->setEffectStates({{kDrcIdentifier, true}});
    EXPECT_EQ(switches, (std::vector<int64_t>{0, 1}));
    // The stored mode is still 1; withdrawing the offer alone is enough to send the player back to
    // 0.
    surround->setEnableSpatialSurround(false);
    system->setEffectStates({{kDrcIdentifier, true}});
    EXPECT_EQ(switches, (std::vector<int64_t>{0, 1, 0}));
    // Surround switched off in the profile: no switch.
    surround->setEnableSpatialSurround(true);
    surround->effectSetting()->setting()->setValue("state", false);
    system->setEffectStates({{kDrcIdentifier, true}});
    EXPECT_EQ(switches.size(), 3u);
}

TEST_F(OrvoAudioSystemTest, MutingAndUnmutingReturnsEveryEffectToItsStoredState) {
    // With the correction on, muting would pass over the equalizer and the loop below would fail
    // for it.
    switchAutoEQ(false);
    system->muteEffects();
    for (auto* effect : system->activeList().allEffects()) {
        EXPECT_TRUE(effect->effect()->isMute()) << effect->identifier();
    }
    bool completed = false;
    system->unmuteEffects([&](bool status) { completed = status; });
    EXPECT_TRUE(completed);
    for (auto* effect : system->activeList().allEffects()) {
        // Muting left the stored states alone, so each effect can be compared with its own setting
        // after the return.
        EXPECT_EQ(effect->effect()->isMute(), !effect->isEnabled()) << effect->identifier();
    }
    EXPECT_FALSE(muted(kPitchIdentifier));
    EXPECT_TRUE(muted(kDrcIdentifier));
    // The player is told once for the whole list, with no separate call per effect.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"muteAll", "reload"}));

    // Without a player the completion is dropped.
    system->setActivePlayer(nullptr);
    completed = false;
    system->unmuteEffects([&](bool) { completed = true; });
    EXPECT_FALSE(completed);
}

TEST_F(OrvoAudioSystemTest, TheActiveEffectIsTheFirstSwitchedOnByPriority) {
    // Pitch is on as well, but surround stands earlier in the priority list. The equalizer is on
    // too and is not considered.
    EXPECT_EQ(system->activeEffectIdentifier(), std::optional<std::string>(kSurroundSoundIdentifier));
    auto profile = store->activeProfile();
    for (const auto& record : profile->objects("settings")) {
        record->setValue("state", false);
    }
    EXPECT_EQ(system->activeEffectIdentifier(), std::nullopt);
    EXPECT_EQ(OrvoAudioSystem::unsupported51filters(),
              (std::set<std::string>{kSpatialIdentifier, kSurroundSoundIdentifier, kAmbienceIdentifier}));

    // A reloaded profile reaches the models without touching the engine.
    const bool pitchMuted = muted(kPitchIdentifier);
    system->reloadProfileSettings();
    // The model now reads the state switched off above, yet the engine's mute is unchanged,
    // because reloading settings hands them over without switching anything.
    EXPECT_FALSE(system->audioEffectFor(kPitchIdentifier)->isEnabled());
    EXPECT_EQ(muted(kPitchIdentifier), pitchMuted);
}

} // namespace
