/*
 * Drives the profile drop-down with simulated clicks and typing in a headless window world, then
 * checks both what it shows and what it leaves in the stores. Each round builds its own
 * ProfileWindowsWorld and sets up its profiles and unsaved changes before the list is created,
 * because the list reads them once, on loading. "Profile_01" exists from the start and sits in row
 * 0, so added profiles follow from row 1. Results are read back from the stored records, the
 * active identifier and the playing preset.
 */
#include "app/eqpanels/OVProfileListWindowController.h"

#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomButton.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/eqpanels/OVCustomProfilesInfoViewController.h"
#include "app/eqpanels/OVProfileListCell.h"
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using eqpanelstest::ProfileWindowsWorld;

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads the preset from the stored record rather than from the running effects, so a test can
// inspect a profile that is not active. A missing setting or a value that is not a string gives an
// empty result.
std::string equalizerPresetOf(ProfileWindowsWorld& world, const std::string& profile) {
    auto record = world.effects().effects().store().profileStore()->fetchProfile(profile);
    auto setting = OVProfileStore::settingWithIdentifier(record, OVSettingsStore::kEqualizerIdentifier);
    const std::string* preset = setting ? setting->value("valuesDict")["0"].asString() : nullptr;
    return preset ? *preset : std::string();
}

bool tempFlag() {
    return fnd::UserDefaults::standardUserDefaults()->boolForKey("ShouldShowTempProfile");
}

// Lays out the visible rows before the lookup, so that it runs against the current rows. Tests
// call this again after a click instead of keeping the reference.
OVProfileListCell& cell(OVProfileListWindowController& list, int row) {
    list.profilesTableView->layoutVisibleRows();
    auto* view = dynamic_cast<OVProfileListCell*>(list.profilesTableView->viewAtColumn(0, row, false));
    EXPECT_NE(view, nullptr) << "row " << row;
    return *view;
}

// Unsaved settings as an effect change leaves them: "TempProfile" active, its equalizer on "jazz".
void changeSoundWithoutSaving(ProfileWindowsWorld& world) {
    // The ASSERT macros return from the function they stand in, so this helper must be void; a
    // failure ends only the helper.
    auto preset = world.effects().effects().presets().presetWithIdentifier("jazz");
    ASSERT_TRUE(preset);
    OVEQPresetChangeAction(preset).execute();
    ASSERT_EQ(world.activeProfileIdentifier(), "TempProfile");
}

// Which bar the table hangs under follows the number of profiles and whether unsaved settings exist; the
// temporary profile is never a row.
TEST(ProfileListTest, TheTableHangsUnderTheBarTheRuleNames) {
    enum Under { Edit, Save, Top };
    struct Case {
        int profiles;
        bool unsaved;
        Under under;
    };
    // With one profile the table hangs under the title text, or under the Save bar when settings
    // are unsaved. From two profiles on the edit bar wins either way: {2, true} gives Edit, not
    // Save.
    const Case cases[] = {
        {1, false, Top}, {1, true, Save}, {2, false, Edit}, {2, true, Edit}, {3, true, Edit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.profiles) + (c.unsaved ? " unsaved" : " saved"));
        ProfileWindowsWorld world;
        // Starts at 2 because the world already has "Profile_01": a count of 3 adds "Profile_02"
        // and "Profile_03", a count of 1 adds none.
        for (int i = 2; i <= c.profiles; ++i) {
            world.addProfile("Profile_0" + std::to_string(i), "Profile " + std::to_string(i));
        }
        if (c.unsaved) {
            world.makeUnsavedChanges();
        }
        auto list = std::make_shared<OVProfileListWindowController>();
        ASSERT_TRUE(list->window());
        ASSERT_TRUE(list->profiles());
        EXPECT_EQ(static_cast<int>(list->profiles()->size()), c.profiles);
        EXPECT_EQ(list->profilesTableView->numberOfRows(), c.profiles);

        // Exactly one of these three may be active, or the table's top would be tied to two
        // places. editViewTopConstraint follows another rule: it depends on unsaved settings
        // alone, even while the edit bar is hidden.
        EXPECT_EQ(list->profilesToEditConstraint->isActive(), c.under == Edit);
        EXPECT_EQ(list->profilesToSaveConstraint->isActive(), c.under == Save);
        EXPECT_EQ(list->profilesTopConstraint->isActive(), c.under == Top);
        EXPECT_EQ(list->editViewTopConstraint->isActive(), c.unsaved);
        EXPECT_EQ(list->saveView->isHidden(), !c.unsaved);
        EXPECT_EQ(list->editView->isHidden(), c.profiles < 2);

        // The rule holds on screen: the table starts just below the bar it hangs under (views are not flipped).
        list->window()->contentView()->layoutSubtreeIfNeeded();
        const double tableTop = list->profilesScrollView->frame().maxY();
        const ui::View& above = c.under == Edit   ? *list->editView
                                : c.under == Save ? *list->saveView
                                                  : *list->audioProfileText;
        // Both bounds matter: with the bar's lower edge at y = 100 the table's top must fall
        // between 90 and 100, so it neither overlaps the bar nor hangs far below it.
        EXPECT_LT(tableTop, above.frame().minY());
        EXPECT_GT(tableTop, above.frame().minY() - 10);
        if (c.unsaved && c.profiles > 1) {
            EXPECT_LT(list->editView->frame().maxY(), list->saveView->frame().minY());
        }
    }
}

// A click on a row switches to its profile: unsaved settings go into the profile they were made on (not into the
// temporary profile, which would drop them), the temporary profile is gone, the new profile's preset plays and the
// director is asked to apply the profile.
TEST(ProfileListTest, SwitchingKeepsUnsavedSettingsInTheirProfile) {
    for (const bool unsaved : {true, false}) {
        SCOPED_TRACE(unsaved ? "unsaved" : "saved");
        ProfileWindowsWorld world;
        world.addProfile("Profile_02", "Movies", "rock");
        if (unsaved) {
            changeSoundWithoutSaving(world);
        }
        OVProfileListWindowController& list = world.openList();
        EXPECT_FALSE(list.isHidden());
        world.click(cell(list, 1));

        EXPECT_EQ(world.activeProfileIdentifier(), "Profile_02");
        EXPECT_EQ(world.storedActiveProfileIdentifier(), "Profile_02");
        // "jazz" was chosen while "Profile_01" was in use, so it must land in that record. In the
        // saved round the profile keeps "device01", the preset it had before.
        EXPECT_EQ(equalizerPresetOf(world, "Profile_01"), unsaved ? "jazz" : "device01");
        EXPECT_FALSE(contains(world.profileIdentifiers(), "TempProfile"));
        EXPECT_FALSE(tempFlag());
        EXPECT_EQ(world.effects().effects().activePresetIdentifier(), "rock");
        EXPECT_EQ(world.profileChanges, 1);
        EXPECT_TRUE(list.isHidden());
        EXPECT_EQ(world.title().profileListWindowController(), nullptr);
    }
}

// Deleting an inactive profile leaves the sound alone; deleting the active one falls back on "Profile_01", and
// neither leaves a temporary profile behind.
TEST(ProfileListTest, DeletingSwitchesOnlyWhenTheActiveProfileGoes) {
    struct Case {
        const char* name;
        bool deleteActive;
        const char* activeAfter;
        const char* presetAfter;
    };
    // The expected sound tells the two apart: "rock" goes on when "Profile_03" is deleted, while
    // losing "Profile_02" brings back "Profile_01" and its "device01".
    const Case cases[] = {
        {"inactive", false, "Profile_02", "rock"},
        {"active", true, "Profile_01", "device01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWindowsWorld world;
        world.addProfile("Profile_02", "Movies", "rock");
        world.addProfile("Profile_03", "Games", "jazz");
        world.activate("Profile_02");
        // execute() would make "TempProfile" active, as changeSoundWithoutSaving relies on; this
        // form plays the preset as part of a profile change, so "Profile_02" stays the active one.
        OVEQPresetChangeAction(world.effects().effects().presets().presetWithIdentifier("rock"))
            .executeForProfileChange();
        OVProfileListWindowController& list = world.openList();
        world.click(*list.editButton);
        ASSERT_TRUE(list.isInEditingMode());
        EXPECT_TRUE(cell(list, 0).deleteButton->isHidden()) << "Profile_01 is never deleted";
        // Rows follow the order of adding: 1 is the active "Profile_02", 2 the idle "Profile_03".
        const int row = c.deleteActive ? 1 : 2;
        ASSERT_FALSE(cell(list, row).deleteButton->isHidden());
        world.click(*cell(list, row).deleteButton);

        const auto identifiers = world.profileIdentifiers();
        EXPECT_FALSE(contains(identifiers, c.deleteActive ? "Profile_02" : "Profile_03"));
        EXPECT_FALSE(contains(identifiers, "TempProfile"));
        EXPECT_FALSE(tempFlag());
        EXPECT_EQ(world.activeProfileIdentifier(), c.activeAfter);
        EXPECT_EQ(world.effects().effects().activePresetIdentifier(), c.presetAfter);
        EXPECT_TRUE(list.isHidden());
    }
}

// Renaming: a double click on a name in editing mode, the revert button after the first change, Return stores the
// typed name; "Profile_01" is not renamed by double click, and a click on a row in editing mode switches nothing.
TEST(ProfileListTest, RenamingByDoubleClickThenReturnOrConfirm) {
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "confirm button");
        ProfileWindowsWorld world;
        world.addProfile("Profile_02", "Movies", "rock");
        OVProfileListWindowController& list = world.openList();
        world.click(*list.editButton);
        ASSERT_TRUE(list.isInEditingMode());

        world.click(*cell(list, 0).textField(), 2);
        EXPECT_FALSE(list.isEditing());
        EXPECT_EQ(world.activeProfileIdentifier(), "Profile_01");

        world.click(*cell(list, 1).textField(), 2);
        ASSERT_TRUE(list.isEditing());
        EXPECT_EQ(list.profileInitialName(), "Movies");
        // Starting a rename swaps the row's buttons: confirm appears, delete goes, and revert
        // waits until there is a change to undo.
        EXPECT_FALSE(cell(list, 1).confirmButton->isHidden());
        EXPECT_TRUE(cell(list, 1).revertButton->isHidden());
        EXPECT_TRUE(cell(list, 1).deleteButton->isHidden());

        // The typed text replaces "Movies" whole, with no deleting first, so the name checked
        // below is "Road trip" alone.
        world.effects().headless().typeText("Road trip");
        EXPECT_FALSE(cell(list, 1).revertButton->isHidden());
        if (byReturn) {
            world.effects().headless().pressKey(ui::KeyCodes::kReturn, "\r");
        } else {
            world.click(*cell(list, 1).confirmButton);
        }
        world.advance(0);

        EXPECT_EQ(world.profileName("Profile_02"), "Road trip");
        EXPECT_EQ(cell(list, 1).textField()->stringValue(), "Road trip");
        // Confirming ends the rename and editing mode together but leaves the list open, unlike
        // switching or deleting, which close it.
        EXPECT_FALSE(list.isEditing());
        EXPECT_FALSE(list.isInEditingMode());
        EXPECT_FALSE(list.isHidden());
        EXPECT_EQ(world.activeProfileIdentifier(), "Profile_01");
    }
}

// Nothing typed may reach the store before it is confirmed. "Gone" stands in the field until the
// revert button puts back "Movies", and reverting leaves editing mode just as confirming does.
TEST(ProfileListTest, RevertingLeavesTheStoreAlone) {
    ProfileWindowsWorld world;
    world.addProfile("Profile_02", "Movies", "rock");
    OVProfileListWindowController& list = world.openList();
    world.click(*list.editButton);
    world.click(*cell(list, 1).textField(), 2);
    world.effects().headless().typeText("Gone");
    world.click(*cell(list, 1).revertButton);

    EXPECT_EQ(world.profileName("Profile_02"), "Movies");
    EXPECT_EQ(cell(list, 1).textField()->stringValue(), "Movies");
    EXPECT_FALSE(list.isEditing());
    EXPECT_FALSE(list.isInEditingMode());
}

// The active row keeps its plate after the pointer leaves it; other rows lose theirs.
TEST(ProfileListTest, TheActiveRowKeepsItsHighlight) {
    ProfileWindowsWorld world;
    world.addProfile("Profile_02", "Movies", "rock");
    OVProfileListWindowController& list = world.openList();
    // Adding a profile does not activate it, so row 0 stays the active one and row 1 serves as the
    // ordinary row.
    for (const int row : {0, 1}) {
        OVProfileListCell& rowCell = cell(list, row);
        EXPECT_EQ(rowCell.isActiveProfile(), row == 0);
        rowCell.mouseExited(ui::Event());
        EXPECT_EQ(rowCell.backgroundView->backgroundColor(),
                  row == 0 ? OVProfileListCell::kActiveRowColor : ui::Color::clear());
    }
}

} // namespace
