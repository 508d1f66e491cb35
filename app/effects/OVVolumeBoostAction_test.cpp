/*
 * Exercises the actions that change a level or the booster's state against a temporary home with a
 * real audio system and a recording remote. The fixture replaces the environment's director hooks
 * with recorders, so a test can see which hook an action used and in what order. Engine results
 * are read from the booster's effect, and stored results from the active profile.
 */
#include "app/effects/OVVolumeBoostAction.h"

#include "app/effects/OVControlBoostStateAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVFullBassValueChangeAction.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVPreampGainChangeAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OVVolumeBoostByOffset.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

// Recorded hook calls collect in directorSteps for the length of one test. The hooks capture the
// fixture, so they are valid only while it lives.
class OVLevelActionsTest : public testing::Test {
protected:
    void SetUp() override {
        // The enable hook also switches the effect in the audio system, because switching on
        // reaches the engine only through it. The other two only record.
        OVEffectsEnvironment::setEnableEffectAndApplyStates([this](const std::string& identifier) {
            directorSteps.push_back("enable " + identifier);
            home.audioSystem().enableEffect(identifier);
        });
        OVEffectsEnvironment::setApplyEffectStates([this] { directorSteps.push_back("apply states"); });
        OVEffectsEnvironment::setApplyPreampGain([this] { directorSteps.push_back("apply preamp"); });
    }

    // Dereferences the list's booster unchecked, so the active list must contain one.
    OVGainLift& booster() { return *home.audioSystem().activeList().gainLift(); }
    bool boosterStoredState() {
        // Reads the profile rather than the model, which shows what was stored independently of
        // the engine's mute state.
        return OVProfileStore::settingWithIdentifier(home.store().activeProfile(), kGainLiftIdentifier)
            ->value("state")
            .boolValue();
    }

    effectstest::ActionsTestHome home;
    std::vector<std::string> directorSteps;
};

TEST_F(OVLevelActionsTest, EachActionSnapshotsAnnouncesAndReportsAsItsKindDoes) {
    struct Case {
        const char* name;
        std::function<void()> run;
        bool snapshot;
        int64_t event;
        fnd::Value packet;
    };
    // Each row fixes an action, whether it takes a snapshot, its event number and the packet it
    // sends. A null packet means that no exact content is expected.
    const std::vector<Case> cases = {
        {"boost off", [] { OVVolumeBoostAction(false).execute(); }, true, 0, fnd::Value{{"OrvoActive", false}}},
        {"volume", [] { OVVolumeChangeAction(1.25f).execute(); }, true, 4, fnd::Value{{"CurrentOrvoVolume", 1.25f}}},
        {"controlled", [] { OVControlBoostStateAction(true).execute(); }, true, 5, fnd::Value()},
        {"step", [] { OVVolumeBoostByOffset(true).execute(); }, false, 4, fnd::Value()},
        {"preamp", [] { OVPreampGainChangeAction(-4.5f).execute(); }, true, 15, fnd::Value()},
        {"full bass", [] { OVFullBassValueChangeAction(0.75f).execute(); }, false, 9,
         fnd::Value{{"Orvo3DFullbassValue", 0.75f}}},
    };
    for (const Case& c : cases) {
        // The flag and both recorders are cleared before each action, so a row cannot pass on what
        // the row before it left behind.
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldShowTempProfile", false);
        home.clearPosted();
        home.remote().clear();
        c.run();
        EXPECT_EQ(home.shouldShowTempProfile(), c.snapshot) << c.name;
        EXPECT_EQ(home.events(), std::vector<int64_t>{c.event}) << c.name;
        // Stops here when nothing was posted, because back() on an empty list is undefined.
        ASSERT_FALSE(home.posted().empty()) << c.name;
        EXPECT_FALSE(home.posted().back().userInfo.contains("EffectIdentifier")) << c.name;
        if (c.packet.isNull()) {
            // The step reports its level, which this table does not fix; the other two send nothing.
            EXPECT_EQ(home.remote().packets().size(), c.event == 4 ? 1u : 0u) << c.name;
        } else {
            EXPECT_EQ(home.remote().lastContext(), c.packet) << c.name << home.remote().lastContext().description();
        }
    }
    // Each snapshot above copied the saved profile again; the last two changes took none and are still there.
    EXPECT_FLOAT_EQ(home.audioSystem().preampGainConfig()->gainLevel(), -4.5f);
    EXPECT_FLOAT_EQ(home.audioSystem().activeList().surroundUnit()->fullBassValue(), 0.75f);
}

TEST_F(OVLevelActionsTest, SwitchingTheBoosterGoesThroughTheDirectorAndIsKept) {
    OVVolumeBoostAction(false).execute();
    // Switching off reaches the engine without the enable hook, so the mute comes from the
    // action's own call to the audio system.
    EXPECT_TRUE(booster().effect()->isMute());
    OVVolumeBoostAction(true).execute();
    EXPECT_TRUE(boosterStoredState());
    EXPECT_FALSE(booster().effect()->isMute());
    // One entry per switch: off leaves only the apply step, on only the combined one. An extra
    // apply step after switching on would fail here.
    EXPECT_EQ(directorSteps, (std::vector<std::string>{"apply states", std::string("enable ") + kGainLiftIdentifier}));
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"OrvoActive", true}}));
}

// The director reads the booster's state from the settings when it applies the states: it must already be the new one.
TEST_F(OVLevelActionsTest, TheBoostersStateIsStoredBeforeTheStatesAreApplied) {
    std::vector<bool> storedWhenApplied;
    // These replace the fixture's hooks, so the engine is not switched on here; each hook only
    // samples the stored state at the moment it is called. Storing after applying would yield the
    // previous state in each sample.
    OVEffectsEnvironment::setApplyEffectStates([&] { storedWhenApplied.push_back(boosterStoredState()); });
    OVEffectsEnvironment::setEnableEffectAndApplyStates(
        [&](const std::string&) { storedWhenApplied.push_back(boosterStoredState()); });
    OVVolumeBoostAction(false).execute();
    OVVolumeBoostAction(true).execute();
    EXPECT_EQ(storedWhenApplied, (std::vector<bool>{false, true}));
}

TEST_F(OVLevelActionsTest, AProfileWithoutTheBoosterSettingLeavesEverythingAsItWas) {
    OVGainLift& model = booster();
    const bool mutedBefore = model.effect()->isMute();
    const auto setting = OVProfileStore::settingWithIdentifier(home.store().activeProfile(), kGainLiftIdentifier);
    home.store().managedObjectContext()->deleteObject(setting);
    home.store().save();

    // Asks for the opposite of the current state, so a switch that reached the engine would show
    // as a changed mute.
    OVVolumeBoostAction(!mutedBefore).execute();
    EXPECT_EQ(model.effect()->isMute(), mutedBefore);
    EXPECT_TRUE(directorSteps.empty());
    EXPECT_FALSE(home.shouldShowTempProfile());
    EXPECT_TRUE(home.events().empty());
    EXPECT_TRUE(home.remote().packets().empty());
}

TEST_F(OVLevelActionsTest, TheBoostStepsBySixteenthsWithinOneAndTheMaximum) {
    struct Case {
        float current;
        float maximum;
        bool up;
        float expected;
    };
    // With maximum 2 a step is 1/16, or 0.0625: 1.96875 up gives 2.03125, cut to 2, and 1.03 down
    // gives 0.9675, raised to 1. A level of 3 steps down to 2.9375 and is still cut to 2. With
    // maximum 4.1 the step is 3.1/16, or 0.19375.
    const std::vector<Case> cases = {
        {1.96875f, 2.0f, true, 2.0f}, {2.0f, 2.0f, true, 2.0f},  {1.03f, 2.0f, false, 1.0f},
        {1.5f, 2.0f, false, 1.4375f}, {3.0f, 2.0f, false, 2.0f}, {1.0f, 4.1f, true, 1.19375f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(OVVolumeBoostByOffset::steppedLevel(c.current, c.maximum, c.up), c.expected)
            << c.current << " max " << c.maximum << " up " << c.up;
    }

    // Through the booster of the headphone output, whose level is stored per output.
    const float maximum = booster().maximumValue();
    // Starting 0.01 below the maximum, two steps up would overshoot it without the clamp. The
    // model's gain, the engine parameter and the reported level must all stop at the same value.
    OVVolumeChangeAction(maximum - 0.01f).execute();
    home.remote().clear();
    OVVolumeBoostByOffset(true).execute();
    OVVolumeBoostByOffset(true).execute();
    EXPECT_FLOAT_EQ(booster().gain(), maximum);
    EXPECT_FLOAT_EQ(booster().effect()->valueForParameterId(OVGainLift::kBoostParameter), maximum);
    EXPECT_FLOAT_EQ(static_cast<float>(home.remote().lastContext()["CurrentOrvoVolume"].doubleValue()), maximum);
}

} // namespace
