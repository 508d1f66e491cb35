#include "app/eqpanels/OVCustomProfilesInfoViewController.h"

#include "app/controls/OVCustomButton.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/eqpanels/OVProfileListWindowController.h"
#include "app/eqpanels/OVSaveOptionWindowController.h"
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using eqpanelstest::ProfileWindowsWorld;

std::string titleOf(ProfileWindowsWorld& world) {
    return world.title().profileTitleButton->attributedTitle().string();
}

std::string equalizerPresetOf(ProfileWindowsWorld& world, const std::string& profile) {
    auto record = world.effects().effects().store().profileStore()->fetchProfile(profile);
    auto setting = OVProfileStore::settingWithIdentifier(record, OVSettingsStore::kEqualizerIdentifier);
    const std::string* preset = setting ? setting->value("valuesDict")["0"].asString() : nullptr;
    return preset ? *preset : std::string();
}

// The container's frame on screen: the host window's origin plus the bar's place in it.
ui::Rect containerOnScreen(ProfileWindowsWorld& world) {
    return world.window().convertRectToScreen(world.container().convertRectToView(world.container().bounds(), nullptr));
}

TEST(ProfileTitleTest, TheTitleFollowsTheActiveProfile) {
    ProfileWindowsWorld world;
    EXPECT_EQ(titleOf(world), "Default");
    world.makeUnsavedChanges();
    EXPECT_EQ(titleOf(world), "Custom Profile");
    world.addProfile("Profile_02", "Movies", "rock");
    world.activate("Profile_02");
    EXPECT_EQ(titleOf(world), "Movies");
    EXPECT_EQ(world.title().profileTitleButton->toolTip(), "Movies");
}

// The product's state enables both buttons; never written, it reads (and is stored) as off; switching the product
// on or off follows at once.
TEST(ProfileTitleTest, ThePowerStateEnablesTheTitle) {
    ProfileWindowsWorld world;
    auto& title = world.title();
    EXPECT_TRUE(title.profileTitleButton->isEnabled());
    OVOrvoStateChangeAction(false).execute();
    EXPECT_FALSE(title.profileTitleButton->isEnabled());
    EXPECT_FALSE(title.dropDownButton->isEnabled());
    OVOrvoStateChangeAction(true).execute();
    EXPECT_TRUE(title.dropDownButton->isEnabled());

    fnd::UserDefaults::standardUserDefaults()->removeObject("kOrvoState");
    title.setupUI();
    EXPECT_FALSE(title.profileTitleButton->isEnabled());
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("kOrvoState").isBool());
}

// The list hangs 3 points under the container, left edges aligned; Save puts the save options in its place, 1 point
// under the container, right edges aligned; a click outside hides it and both controllers go.
TEST(ProfileTitleTest, TheWindowsHangUnderTheContainer) {
    ProfileWindowsWorld world;
    world.makeUnsavedChanges();
    const ui::Rect container = containerOnScreen(world);

    world.openList();
    // Held here: the title lets go of the list once it hides.
    const std::shared_ptr<OVProfileListWindowController> list = world.title().profileListWindowController();
    ASSERT_TRUE(list);
    const ui::Rect listFrame = list->window()->frame();
    EXPECT_DOUBLE_EQ(listFrame.minX(), container.minX());
    EXPECT_DOUBLE_EQ(listFrame.maxY(), container.minY() - OVCustomProfilesInfoViewController::kListGap);
    EXPECT_TRUE(list->window()->isVisible());
    EXPECT_DOUBLE_EQ(list->window()->alphaValue(), 1.0);

    world.click(*list->saveButton);
    world.advance(OVSaveOptionWindowController::kFadeDuration);
    EXPECT_TRUE(list->isHidden());
    auto save = world.title().saveWindowController();
    ASSERT_TRUE(save);
    EXPECT_EQ(world.title().profileListWindowController(), nullptr);
    const ui::Rect saveFrame = save->window()->frame();
    EXPECT_DOUBLE_EQ(saveFrame.maxX(), container.maxX());
    EXPECT_DOUBLE_EQ(saveFrame.maxY(), container.minY() - OVCustomProfilesInfoViewController::kSaveGap);

    // Window coordinates beyond the drop-down's own size: the cover compares locations, not windows.
    world.effects().headless().click(world.window(), {900, 300});
    world.advance(0);
    EXPECT_TRUE(save->isHidden());
    EXPECT_EQ(world.title().saveWindowController(), nullptr);
}

TEST(ProfileTitleTest, PressingTheTitleAgainHidesTheList) {
    ProfileWindowsWorld world;
    world.openList();
    const std::shared_ptr<OVProfileListWindowController> list = world.title().profileListWindowController();
    ASSERT_TRUE(list);
    world.click(*world.title().dropDownButton);
    world.advance(0);
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(world.title().profileListWindowController(), nullptr);
}

// Save keeps the unsaved settings as a new profile under the typed name, which becomes the title.
TEST(ProfileTitleTest, SavingMakesANamedProfile) {
    ProfileWindowsWorld world;
    world.makeUnsavedChanges();
    world.openSaveOptions();
    world.effects().headless().typeText("Evening");
    world.effects().headless().pressKey(ui::KeyCodes::kReturn, "\r");
    world.advance(0);

    EXPECT_EQ(titleOf(world), "Evening");
    const auto identifiers = world.profileIdentifiers();
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "TempProfile"), 0);
    EXPECT_EQ(world.profileName(world.activeProfileIdentifier()), "Evening");
    EXPECT_EQ(world.title().saveWindowController(), nullptr);
}

// Overwrite writes the unsaved settings into the stored active profile and ends the temporary one; "Profile_01"
// cannot be overwritten.
TEST(ProfileTitleTest, OverwritingCommitsIntoTheStoredActiveProfile) {
    ProfileWindowsWorld world;
    world.addProfile("Profile_02", "Movies", "rock");
    world.activate("Profile_02");
    OVEQPresetChangeAction(world.effects().effects().presets().presetWithIdentifier("jazz")).execute();
    ASSERT_EQ(world.activeProfileIdentifier(), "TempProfile");

    OVSaveOptionWindowController& save = world.openSaveOptions();
    ASSERT_TRUE(save.overwriteButton->isEnabled());
    world.click(*save.overwriteButton);
    world.advance(0);

    EXPECT_EQ(equalizerPresetOf(world, "Profile_02"), "jazz");
    EXPECT_EQ(world.activeProfileIdentifier(), "Profile_02");
    const auto identifiers = world.profileIdentifiers();
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "TempProfile"), 0);
    EXPECT_EQ(titleOf(world), "Movies");
}

} // namespace
