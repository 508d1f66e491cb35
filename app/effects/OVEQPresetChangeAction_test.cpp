/*
 * Runs the preset change and delete actions against a test home that records engine gains, posted
 * events, temporary profiles and packets to the remote. Each test acts, then compares those
 * records, clearing them between steps so that a count belongs to one action alone. The event
 * numbers show the order of work: 7 for a preset change, 12 for a deletion.
 */
#include "app/effects/OVEQPresetChangeAction.h"

#include "app/effects/OVEQDeleteAction.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class OVEQPresetActionsTest : public testing::Test {
protected:
    std::shared_ptr<OVEQPreset> preset(const char* identifier) {
        return home.presets().presetWithIdentifier(identifier);
    }
    // Returns a copy of the identifiers, so a test can delete presets while looping over it.
    std::vector<std::string> allIdentifiers() {
        std::vector<std::string> list;
        for (const auto& each : home.presets().allPresets()) {
            list.push_back(each->presetIdentifier());
        }
        return list;
    }

    effectstest::ActionsTestHome home;
};

TEST_F(OVEQPresetActionsTest, APresetIsHeardRememberedAnnouncedAndReported) {
    OVEQPresetChangeAction rock(preset("rock"));
    rock.execute();
    EXPECT_EQ(home.sentEqualizerGains(), (fnd::Value{{"2", 4.0}, {"5", 4.0}}));
    EXPECT_EQ(home.activePresetIdentifier(), "rock");
    // The store is checked apart from the active preset, since the choice must be remembered as
    // well as played.
    EXPECT_EQ(home.store().activePresetIdentifier(), "rock");
    EXPECT_EQ(home.profileCount("TempProfile"), 1u);
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7}));
    ASSERT_EQ(home.remote().packets().size(), 1u);
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"ActivePreset", preset("rock")->presetSaveInfo()}}));
}

TEST_F(OVEQPresetActionsTest, TheVariantsLeaveOutTheSnapshotOrTheAnnouncement) {
    OVEQPresetChangeAction(preset("rock")).executeForProfileChange();
    EXPECT_EQ(home.profileCount("TempProfile"), 0u);
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7}));

    home.clearPosted();
    // Without this the packet of the first variant would be counted with that of the second.
    home.remote().clear();
    OVEQPresetChangeAction(preset("jazz")).executeForAutoEQ();
    EXPECT_EQ(home.profileCount("TempProfile"), 1u);
    // No event, yet one packet below: leaving out the announcement does not silence the report.
    EXPECT_TRUE(home.events().empty());
    EXPECT_EQ(home.remote().packets().size(), 1u);
    EXPECT_EQ(home.activePresetIdentifier(), "jazz");

    home.clearPosted();
    // An action without a preset returns before it posts anything.
    OVEQPresetChangeAction().execute();
    EXPECT_TRUE(home.events().empty());
}

TEST_F(OVEQPresetActionsTest, NextPresetWalksTheWholeListAndWraps) {
    const std::vector<std::string> list = allIdentifiers();
    ASSERT_EQ(list.size(), 4u);
    const auto start = std::find(list.begin(), list.end(), home.activePresetIdentifier());
    ASSERT_NE(start, list.end());
    size_t index = static_cast<size_t>(start - list.begin());
    for (size_t step = 0; step < list.size(); ++step) {
        OVEQPresetChangeAction().moveToNextPreset();
        // Mirrors the wrap in the action: from index 3 of 4, (3 + 1) % 4 gives 0. Four steps
        // therefore visit each preset and end on the starting one.
        index = (index + 1) % list.size();
        EXPECT_EQ(home.activePresetIdentifier(), list[index]) << step;
    }
    // One event for each step, as each goes through the ordinary execute.
    EXPECT_EQ(home.events().size(), list.size());

    // A preset being edited is in no list: nothing to step from.
    home.clearPosted();
    // The edited preset's identifier matches none in the list, so the search fails and the action
    // returns before applying.
    home.presets().setActivePreset(std::make_shared<OVEQCustomEditPreset>(
        fnd::Value{{"PresetIdentifier", "Custom-edit"}, {"PresetName", "Edit"}}));
    OVEQPresetChangeAction().moveToNextPreset();
    EXPECT_TRUE(home.events().empty());
}

TEST_F(OVEQPresetActionsTest, DeletingAPresetThatIsNotActivePostsOnlyTheDelete) {
    // Read before the deletion, as the preset can't be looked up by its identifier afterwards.
    const fnd::Value info = preset("rock")->presetSaveInfo();
    OVEQDeleteAction("rock").execute();
    EXPECT_FALSE(home.presets().presetRecord("rock"));
    EXPECT_EQ(home.events(), (std::vector<int64_t>{12}));
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"RemovedPreset", info}}));
    EXPECT_EQ(home.activePresetIdentifier(), "device01");

    home.clearPosted();
    OVEQDeleteAction("nothing").execute();
    EXPECT_TRUE(home.events().empty());
}

TEST_F(OVEQPresetActionsTest, DeletingTheActivePresetFallsBackFirst) {
    OVEQPresetChangeAction(preset("rock")).execute();
    // Drops the event 7 of the setup, so the 7 expected below can only come from the fallback.
    home.clearPosted();
    OVEQDeleteAction("rock").execute();
    // The order matters: 7 before 12 shows that the fallback was in force before the record went.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7, 12}));
    EXPECT_EQ(home.activePresetIdentifier(), "device01");
    EXPECT_EQ(home.store().activePresetIdentifier(), "device01");
}

TEST_F(OVEQPresetActionsTest, DeletingTheFallbackItselfKeepsAValidPresetOrIsRefused) {
    ASSERT_EQ(home.activePresetIdentifier(), "device01");
    OVEQDeleteAction("device01").execute();
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7, 12}));
    EXPECT_FALSE(home.presets().presetRecord("device01"));
    // The test doesn't fix which preset takes over, only that it has a record and that the store
    // names the same one.
    const std::string active = home.activePresetIdentifier();
    EXPECT_TRUE(home.presets().presetRecord(active)) << active;
    EXPECT_EQ(home.store().activePresetIdentifier(), active);

    // Down to the active preset alone: it cannot go.
    for (const std::string& identifier : allIdentifiers()) {
        // Each of these is inactive, so it goes without a fallback and the active preset stays
        // put.
        if (identifier != active) {
            OVEQDeleteAction(identifier).execute();
        }
    }
    home.clearPosted();
    OVEQDeleteAction(active).execute();
    // With no other preset to turn to, the action returns before the deletion and the event.
    EXPECT_TRUE(home.presets().presetRecord(active));
    EXPECT_TRUE(home.events().empty());
}

} // namespace
