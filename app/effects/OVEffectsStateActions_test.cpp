/*
 * Runs the effect, power and equalizer switches against a test home and checks each result in
 * several places: the stored profile setting, the engine's mute flag, the posted events, the
 * packets sent to the phone and the calls made through the environment hooks. The hooks write
 * their names into directorSteps, so a test can check both which steps ran and in what order.
 * Expectations on events and packets cover everything since the last clear, so tests with several
 * steps clear the records or look only at the last packet.
 */
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace oveffects;
using Strings = std::vector<std::string>;

// The hooks installed in SetUp read outputState and access at the time of the call, so a test
// changes the simulated output or access just by assigning these members.
class OVEffectsStateActionsTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::setEnableEffectAndApplyStates([this](const std::string& identifier) {
            directorSteps.push_back("enable " + identifier);
            // Besides being logged, the effect is really enabled, so that engineMuted() can see
            // the result of this step.
            home.audioSystem().enableEffect(identifier);
        });
        OVEffectsEnvironment::setApplyEffectStates([this] { directorSteps.push_back("apply states"); });
        OVEffectsEnvironment::setApplyPreampGain([this] { directorSteps.push_back("apply preamp"); });
        OVEffectsEnvironment::setUpdateSystemWidePlayback([this] { directorSteps.push_back("update system-wide"); });
        OVEffectsEnvironment::setIsSystemWideEnabled([] { return false; });
        OVEffectsEnvironment::setSystemwideOutputDeviceState([this] { return outputState; });
        OVEffectsEnvironment::setSystemwideAccessState([this] { return access; });
    }

    std::shared_ptr<store::ManagedObject> setting(const std::string& identifier) {
        return OVProfileStore::settingWithIdentifier(home.store().activeProfile(), identifier);
    }
    // An effect the profile has no setting for counts as off.
    bool stored(const std::string& identifier) {
        const auto record = setting(identifier);
        return record && record->value("state").boolValue();
    }
    // The stored on/off state of every effect the action may switch that the profile has.
    std::set<std::string> storedOn() {
        std::set<std::string> on;
        for (std::string_view identifier : OVEffectsStateAction::kEffectsIdentifiers) {
            if (stored(std::string(identifier))) {
                on.insert(std::string(identifier));
            }
        }
        return on;
    }
    // Needs an effect the audio system knows, since the result of audioEffectFor() is used
    // unchecked. The table test below asks for it first.
    bool engineMuted(const char* identifier) {
        return home.audioSystem().audioEffectFor(identifier)->effect()->isMute();
    }
    // Effect name to state, one entry a packet.
    std::map<std::string, bool> effectPackets() {
        // A second packet for the same effect would overwrite the first in this map, so the table
        // test also compares the number of packets.
        std::map<std::string, bool> sent;
        for (size_t i = 0; i < home.remote().packets().size(); ++i) {
            const fnd::Value context = home.remote().context(i);
            sent[context["AudioEffectIdentifier"].stringValue()] = context["AudioEffectState"].boolValue();
        }
        return sent;
    }

    effectstest::ActionsTestHome home;
    Strings directorSteps;
    std::optional<int64_t> outputState = 0;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
};

// Each row sets up which effects are on and what spatial excludes, runs one action, and lists the
// changed identifiers in order, the effects left on and the packets sent. For example, with
// surround and pitch on and spatial excluding surround, switching spatial on gives surround then
// spatial as changes, and leaves spatial and pitch on.
TEST_F(OVEffectsStateActionsTest, EffectsGoOffBeforeTheRequestedOneGoesOn) {
    struct Case {
        const char* name;
        // Effects on before the action; the others that have a setting are written as off.
        std::set<std::string> on;
        // The spatial setting's exclusive effects.
        std::optional<fnd::Array> spatialExcludes;
        bool state;
        // No value asks for all effects to go off.
        std::optional<std::string> identifier;
        // The event's identifiers in order; an effect that goes off and on again appears twice.
        Strings changed;
        std::set<std::string> onAfter;
        std::map<std::string, bool> packets;
    };
    const std::vector<Case> cases = {
        {"all off, in list order",
         {kPitchIdentifier, kAmbienceIdentifier, kSurroundSoundIdentifier},
         std::nullopt,
         false,
         std::nullopt,
         {kSurroundSoundIdentifier, kAmbienceIdentifier, kPitchIdentifier},
         {},
         {{"Surround", false}, {"Ambience", false}, {"Pitch", false}}},
        {"on after its exclusive effect went off",
         {kSurroundSoundIdentifier, kPitchIdentifier},
         fnd::Array{kSurroundSoundIdentifier},
         true,
         kSpatialIdentifier,
         {kSurroundSoundIdentifier, kSpatialIdentifier},
         {kSpatialIdentifier, kPitchIdentifier},
         {{"Surround", false}, {"Spatial", true}}},
        {"off while already off changes nothing",
         {kSurroundSoundIdentifier},
         std::nullopt,
         false,
         kAmbienceIdentifier,
         {},
         {kSurroundSoundIdentifier},
         {}},
        {"exclusive effects go off also when switching off",
         {kSurroundSoundIdentifier},
         fnd::Array{kSurroundSoundIdentifier},
         false,
         kSpatialIdentifier,
         {kSurroundSoundIdentifier},
         {},
         {{"Surround", false}}},
        {"on while already on is listed twice, sent once",
         {kPitchIdentifier},
         std::nullopt,
         true,
         kPitchIdentifier,
         {kPitchIdentifier, kPitchIdentifier},
         {kPitchIdentifier},
         {{"Pitch", true}}},
        {"an effect without a setting excludes nothing",
         {kAmbienceIdentifier},
         std::nullopt,
         true,
         kTranscendIdentifier,
         {},
         {kAmbienceIdentifier},
         {}},
    };
    for (const Case& c : cases) {
        // Writes every stored state afresh, as the rows share one profile and would otherwise
        // inherit the result of the row before.
        for (std::string_view identifier : OVEffectsStateAction::kEffectsIdentifiers) {
            if (const auto record = setting(std::string(identifier))) {
                record->setValue("state", c.on.count(std::string(identifier)) > 0);
            }
        }
        // A row without a list writes an empty value, which clears the list left by an earlier
        // row.
        setting(kSpatialIdentifier)
            ->setValue("exclusiveEffects", c.spatialExcludes ? fnd::Value(*c.spatialExcludes) : fnd::Value());
        home.clearPosted();
        home.remote().clear();
        directorSteps.clear();

        OVEffectsStateAction(c.state, c.identifier).execute();

        EXPECT_EQ(storedOn(), c.onAfter) << c.name;
        // Exactly one event is expected per row, also for the rows in which nothing changes.
        ASSERT_EQ(home.events(), std::vector<int64_t>{3}) << c.name;
        fnd::Array expected;
        for (const std::string& identifier : c.changed) {
            expected.emplace_back(identifier);
        }
        // Arrays compare element by element, so this also checks that the exclusive effects were
        // switched off before the requested one went on.
        EXPECT_EQ(home.posted().back().userInfo["EffectIdentifier"], fnd::Value(expected)) << c.name;
        EXPECT_EQ(effectPackets(), c.packets) << c.name;
        EXPECT_EQ(home.remote().packets().size(), c.packets.size()) << c.name;
        // However many effects change, the states are applied once; with no change they are not
        // applied at all.
        EXPECT_EQ(directorSteps, c.changed.empty() ? Strings{} : Strings{"apply states"}) << c.name;
        // The engine follows every change; transcend, band adjustment and bass boost have no engine effect.
        for (const std::string& identifier : c.changed) {
            if (home.audioSystem().audioEffectFor(identifier)) {
                EXPECT_EQ(engineMuted(identifier.c_str()), c.onAfter.count(identifier) == 0)
                    << c.name << " " << identifier;
            }
        }
    }
}

// The power switch works on the engine and the kOrvoState default, not on the profile: surround
// and pitch stay stored as on while muted, which is how switching on again can bring back the same
// effects.
TEST_F(OVEffectsStateActionsTest, ThePowerSwitchMutesTheChainAndKeepsEveryEffectSetting) {
    const std::set<std::string> before = storedOn();
    // The rest of the test relies on these two being the only listed effects on at the start.
    ASSERT_EQ(before, (std::set<std::string>{kSurroundSoundIdentifier, kPitchIdentifier}));
    auto defaults = fnd::UserDefaults::standardUserDefaults();

    EXPECT_TRUE(OVOrvoStateChangeAction(false).executeAction());
    EXPECT_FALSE(defaults->boolForKey("kOrvoState"));
    EXPECT_TRUE(defaults->boolForKey("OnboardingOrvoOffTutorialShown"));
    EXPECT_EQ(storedOn(), before);
    EXPECT_TRUE(stored(kEqualizerIdentifier));
    EXPECT_TRUE(engineMuted(kSurroundSoundIdentifier));
    EXPECT_TRUE(engineMuted(kPitchIdentifier));
    EXPECT_EQ(home.events(), std::vector<int64_t>{14});
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"OrvoPowerState", false}}));
    // The preamp and the states are applied twice per switch, with the preamp first each time.
    // Switching off does not touch system-wide playback.
    EXPECT_EQ(directorSteps, (Strings{"apply preamp", "apply states", "apply preamp", "apply states"}));

    directorSteps.clear();
    OVOrvoStateChangeAction(true).execute();
    EXPECT_TRUE(defaults->boolForKey("kOrvoState"));
    EXPECT_EQ(storedOn(), before);
    EXPECT_FALSE(engineMuted(kSurroundSoundIdentifier));
    EXPECT_FALSE(engineMuted(kPitchIdentifier));
    // Ambience is off in the profile, so power coming back must not unmute it.
    EXPECT_TRUE(engineMuted(kAmbienceIdentifier));
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"OrvoPowerState", true}}));
    // Switching on restarts system-wide playback where the output and the access allow it, once.
    EXPECT_EQ(directorSteps,
              (Strings{"update system-wide", "apply preamp", "apply states", "apply preamp", "apply states"}));
}

// With a radio station active and microphone access undecided, switching on is refused:
// executeAction() returns false and leaves no event, packet, hook call or changed default behind.
TEST_F(OVEffectsStateActionsTest, ThePowerStaysOffWhileARadioStationWaitsForCaptureAccess) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Starts with the power off, so that a switch which went through by mistake would show in the
    // default.
    defaults->setBool("kOrvoState", false);
    defaults->setDictionary("ActiveRadioItem", fnd::Dictionary{{"RadioStationName", "Jazz FM"}});
    access = OVDeviceAccessState::microphoneNotDetermined;

    EXPECT_FALSE(OVOrvoStateChangeAction(true).executeAction());
    EXPECT_FALSE(defaults->boolForKey("kOrvoState"));
    EXPECT_TRUE(home.events().empty());
    EXPECT_TRUE(home.remote().packets().empty());
    EXPECT_TRUE(directorSteps.empty());

    // Switching off is always possible; with access granted switching on is too, and an output that cannot play
    // system-wide leaves playback where it is.
    EXPECT_TRUE(OVOrvoStateChangeAction(false).executeAction());
    access = OVDeviceAccessState::enabled;
    // Only the output differs from the case that restarts playback, where the state is 0. The
    // power still goes on, but the update step must not run.
    outputState = 2;
    directorSteps.clear();
    EXPECT_TRUE(OVOrvoStateChangeAction(true).executeAction());
    EXPECT_TRUE(defaults->boolForKey("kOrvoState"));
    EXPECT_EQ(std::count(directorSteps.begin(), directorSteps.end(), "update system-wide"), 0);
}

// The equalizer has its own setting and action. Its packet is expected even after
// setShouldUpdateRemote(false), so that flag does not silence the report.
TEST_F(OVEffectsStateActionsTest, TheEqualizerSwitchIsStoredAndAlwaysReported) {
    OVEQStateChangeAction off(false);
    off.setShouldUpdateRemote(false);
    off.execute();
    EXPECT_FALSE(stored(kEqualizerIdentifier));
    EXPECT_TRUE(engineMuted(kEqualizerIdentifier));
    EXPECT_TRUE(home.shouldShowTempProfile());
    EXPECT_EQ(home.events(), std::vector<int64_t>{1});
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"EquivalizerActive", false}}));

    OVEQStateChangeAction(true).execute();
    EXPECT_TRUE(stored(kEqualizerIdentifier));
    EXPECT_FALSE(engineMuted(kEqualizerIdentifier));
    // The two directions take different paths: switching off applies the states, switching on
    // enables the equalizer by its identifier.
    EXPECT_EQ(directorSteps, (Strings{"apply states", std::string("enable ") + kEqualizerIdentifier}));
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"EquivalizerActive", true}}));

    // Without an equalizer setting nothing happens.
    home.store().managedObjectContext()->deleteObject(setting(kEqualizerIdentifier));
    home.store().save();
    home.clearPosted();
    home.remote().clear();
    directorSteps.clear();
    OVEQStateChangeAction(false).execute();
    // The engine keeps the unmuted state from the switch before, which shows that the action
    // stopped before reaching it.
    EXPECT_FALSE(engineMuted(kEqualizerIdentifier));
    EXPECT_TRUE(home.events().empty());
    EXPECT_TRUE(home.remote().packets().empty());
    EXPECT_TRUE(directorSteps.empty());
}

} // namespace
