/*
 * Runs OrvoEffectslist against a real settings store in a temporary home, with one inserted
 * profile as the active one. The fixture wires the store into the environment, and the tests then
 * build lists through create(), the path that reads that store. Leaving pitch out of the profile
 * gives the tests a known effect without a setting, next to effects that have one.
 */
#include "app/effects/OrvoEffectslist.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oveffects;

// The active profile holds every listed effect's setting but pitch's.
class OrvoEffectslistTest : public testing::Test {
protected:
    // Both environments are cleared before something is installed in them, so state from an
    // earlier test does not reach this one.
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        // A fatal failure in SetUp keeps the test body from running; the check also guards the
        // dereference of profileStore() further down.
        ASSERT_TRUE(store->profileStore());
        // The callback captures the fixture, so it must not outlive it; TearDown clears the
        // environment for that reason.
        OVEffectsEnvironment::setSettingsStore([this] { return store; });
        fnd::Array settings;
        // Eight settings go in, but allEffects() returns seven models: the one for
        // kAutoEQIdentifier has no place in the list's walk or lookup. The empty values
        // dictionaries show that a model needs its setting to exist, not to hold values.
        for (const char* identifier :
             {kEqualizerIdentifier, kSurroundSoundIdentifier, kGainLiftIdentifier, kDrcIdentifier, kSpatialIdentifier,
              kAmbienceIdentifier, kFidelityIdentifier, kAutoEQIdentifier}) {
            settings.push_back(fnd::Value{{"SettingIdentifier", identifier},
                                          {"SettingValues", fnd::Value::dictionary()},
                                          {"SettingState", true}});
        }
        // Nothing here marks the profile as active; the tests depend on activeProfile() returning
        // this one.
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_01"},
                                                        {"ProfileName", "Default"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
    }
    void TearDown() override {
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // Turns pointers into names, so a failed comparison prints readable identifiers in their
    // order. It dereferences without a check because allEffects() leaves null models out.
    static std::vector<std::string> identifiers(const std::vector<OVAudioFilter*>& effects) {
        std::vector<std::string> names;
        for (const auto* effect : effects) {
            names.push_back(effect->identifier());
        }
        return names;
    }

    // Declared before the store and so destroyed after it, which keeps the temporary home in place
    // while the store goes away.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
};

TEST_F(OrvoEffectslistTest, BuildsModelsOverNewEngineEffectsAndSkipsMissingSettings) {
    auto list = OrvoEffectslist::create();
    // Comparing whole vectors checks order as well as content: pitch would stand between DRC and
    // spatial if it had a setting.
    EXPECT_EQ(
        identifiers(list->allEffects()),
        (std::vector<std::string>{kFidelityIdentifier, kAmbienceIdentifier, kSurroundSoundIdentifier,
                                  kEqualizerIdentifier, kGainLiftIdentifier, kDrcIdentifier, kSpatialIdentifier}));
    // The cast gives null if the factory supplied another type of engine effect, so these lines
    // check the pairing of model and unit.
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoGraphicEQEffect>(list->equalizerEffect()->effect()));
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoMac3DEffect>(list->surroundUnit()->effect()));
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoGainLift>(list->gainLift()->effect()));
    // Both sides must be the same object, not two equal ones, since the surround model is handed
    // the equalizer's own engine effect.
    EXPECT_EQ(list->surroundUnit()->eqEffect(), list->equalizerEffect()->effect());
    ASSERT_TRUE(list->autoEQFX());
    EXPECT_TRUE(list->autoEQFX()->effectSetting());

    // A second list has engine effects of its own.
    auto other = OrvoEffectslist::create();
    EXPECT_NE(other->equalizerEffect()->effect(), list->equalizerEffect()->effect());
}

TEST_F(OrvoEffectslistTest, LookupsAnswerNoneForMissingEffectsAndUnknownIdentifiers) {
    auto list = OrvoEffectslist::create();
    for (const char* identifier : {kSurroundSoundIdentifier, kEqualizerIdentifier, kGainLiftIdentifier,
                                   kSpatialIdentifier, kFidelityIdentifier, kDrcIdentifier, kAmbienceIdentifier}) {
        auto* effect = list->effectForIdentifier(identifier);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_TRUE(effect) << identifier;
        EXPECT_EQ(effect->identifier(), identifier);
    }
    // These give nullptr for different reasons: pitch has no setting in the profile, the
    // transcend, bass boost and band adjustment fields are never filled, and the rest match no
    // branch of the lookup, auto EQ even though its setting is present.
    for (const char* identifier : {kPitchIdentifier, kTranscendIdentifier, kBassBoostIdentifier,
                                   kBandAdjustmentIdentifier, kAutoEQIdentifier, kPreampGainIdentifier, "", "x"}) {
        EXPECT_EQ(list->effectForIdentifier(identifier), nullptr) << identifier;
    }

    // Without a profile nothing is built.
    OrvoEffectslist empty(nullptr);
    EXPECT_TRUE(empty.allEffects().empty());
    EXPECT_EQ(empty.effectForIdentifier(kEqualizerIdentifier), nullptr);
}

} // namespace
