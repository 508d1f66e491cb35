/*
 * Runs the import against a test home with a real profile file, preset store and recording remote.
 * Each test writes an earlier profile, runs a new generator and then looks at the stored names,
 * the count of clip notices or the last context sent to the phone. Writing a profile again
 * replaces the one before, which lets a test go through several imports in sequence.
 */
#include "app/effects/OVOrvo3DPresetGenerator.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVPresetStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// In these tests type 1 marks a preset the user made and type 0 a factory one, which the import
// leaves out.
fnd::Value earlierPreset(const char* name, int64_t type, fnd::Value details) {
    return fnd::Value{{"PresetName", name}, {"PresetType", type}, {"PresetDetails", std::move(details)}};
}

class OVOrvo3DPresetGeneratorTest : public testing::Test {
protected:
    void SetUp() override {
        // Replaces the notice with a counter, so the tests can tell one notice per import from one
        // per gain.
        OVEffectsEnvironment::setShowGainClipAlert([this] { ++clipAlerts; });
    }
    void writeEarlierProfile(fnd::Array presets) {
        const std::string path = OVOrvo3DPresetGenerator::earlierEditionPresetPath();
        ASSERT_TRUE(fnd::FileSystem::createDirectories(fnd::Paths::home() + "/Music/Orvo 2"));
        // The importer finds presets only at this nesting: the profile info, its list of live
        // profiles, then the equalizer unit.
        const fnd::Value root{
            {"ProfilesInfo",
             fnd::Value{{"LiveStreamProfiles", fnd::Array{fnd::Value{{"EqualizerUnit", std::move(presets)}}}}}}};
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, *fnd::KeyedArchive::archivedData(root)));
    }
    std::vector<std::string> importedNames() {
        std::vector<std::string> names;
        for (const auto& preset : home.presets().importedPresets()) {
            names.push_back(preset->presetName());
        }
        // Sorted so that expectations do not depend on the order in which the store returns
        // presets.
        std::sort(names.begin(), names.end());
        return names;
    }

    effectstest::ActionsTestHome home;
    int clipAlerts = 0;
};

TEST_F(OVOrvo3DPresetGeneratorTest, OnlyAFileWithTheUsersOwnPresetsIsOffered) {
    EXPECT_EQ(OVOrvo3DPresetGenerator::earlierEditionPresetPath(),
              fnd::Paths::home() + "/Music/Orvo 2/DefaultProfile.orvoProfile");
    EXPECT_FALSE(OVOrvo3DPresetGenerator().hasEarlierEditionPresets());
    writeEarlierProfile({earlierPreset("Factory", 0, fnd::Value{{"2", 1.0}})});
    EXPECT_FALSE(OVOrvo3DPresetGenerator().hasEarlierEditionPresets());
    // "Mine" has no gains at all and still counts as a preset to offer.
    writeEarlierProfile({earlierPreset("Factory", 0, fnd::Value{{"2", 1.0}}), earlierPreset("Mine", 1, {})});
    EXPECT_TRUE(OVOrvo3DPresetGenerator().hasEarlierEditionPresets());
}

TEST_F(OVOrvo3DPresetGeneratorTest, ImportedGainsAreKeptWithinRangeAndTheUserIsToldOnce) {
    // Three gains in two presets are out of range: 14.0, "-13.5" as text, and 20.0. They must lead
    // to a single notice.
    writeEarlierProfile({earlierPreset("Loud", 1, fnd::Value{{"2", 14.0}, {"5", "-13.5"}, {"8", 3.0}}),
                         earlierPreset("Louder", 1, fnd::Value{{"2", 20.0}}),
                         earlierPreset("Factory", 0, fnd::Value{{"2", 1.0}})});
    OVOrvo3DPresetGenerator generator;
    generator.importEarlierEditionPresets();

    EXPECT_EQ(importedNames(), (std::vector<std::string>{"Loud", "Louder"}));
    const auto loud = home.presets().presetRecordNamed("Loud");
    ASSERT_TRUE(loud);
    EXPECT_EQ(home.presets().presetForRecord(loud)->gainlist(), (fnd::Value{{"2", 12.0f}, {"5", -12.0f}, {"8", 3.0f}}));
    EXPECT_EQ(clipAlerts, 1);

    ASSERT_EQ(generator.importedPresets().size(), 2u);
    fnd::Array list;
    for (const auto& preset : generator.importedPresets()) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(preset->presetIdentifier().rfind("Custom-", 0), 0u);
        list.push_back(preset->presetSaveInfo());
    }
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"PresetList", list}}));
    // The file says type 1, but an imported preset travels as type 3.
    EXPECT_EQ(list[0]["PresetType"], fnd::Value(3));

    // Gains within range raise no notice.
    writeEarlierProfile({earlierPreset("Quiet", 1, fnd::Value{{"2", 12.0}, {"5", -12.0}})});
    // Gains exactly at 12 and -12 are in range, so the count stays at 1 from the first import.
    OVOrvo3DPresetGenerator().importEarlierEditionPresets();
    EXPECT_EQ(clipAlerts, 1);
}

TEST_F(OVOrvo3DPresetGeneratorTest, ImportingTwiceTakesTheNextFreeName) {
    // "Mine" is a user preset already.
    writeEarlierProfile({earlierPreset("Mine", 1, fnd::Value{{"2", 1.0}})});
    OVOrvo3DPresetGenerator().importEarlierEditionPresets();
    OVOrvo3DPresetGenerator().importEarlierEditionPresets();
    // The user's own "Mine" pushes the first import to "Mine_1", and that in turn pushes the
    // second to "Mine_2".
    EXPECT_EQ(importedNames(), (std::vector<std::string>{"Mine_1", "Mine_2"}));

    // Cleared so that the context checked below can come only from the third import, which sends
    // an empty list.
    home.remote().clear();
    writeEarlierProfile({});
    OVOrvo3DPresetGenerator().importEarlierEditionPresets();
    EXPECT_EQ(importedNames().size(), 2u);
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"PresetList", fnd::Array{}}}));
}

} // namespace
