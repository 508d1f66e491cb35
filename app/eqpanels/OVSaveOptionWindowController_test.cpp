#include "app/eqpanels/OVSaveOptionWindowController.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/eqpanels/OVCustomProfilesInfoViewController.h"
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using eqpanelstest::ProfileWindowsWorld;

// The equalizer panel's side of the window: it records what it is told.
class RecordingOwner : public OVSaveOptionDelegate {
public:
    // All three messages go into one list, so a single comparison checks both what was told and in
    // which order.
    void addNewItemWithName(const std::string& name) override { calls.push_back("add " + name); }
    void overwriteCurrentItem() override { calls.push_back("overwrite"); }
    void popOverDidClose() override { calls.push_back("closed"); }
    std::vector<std::string> calls;
};

// The window as the equalizer panel opens it: the active preset's name, overwriting allowed, itself the delegate.
struct PanelOwned {
    // The default member initializers below run before this body, so the owner and controller
    // already exist here. The controller takes its delegate as a weak pointer, so this struct has
    // to keep the owner alive.
    explicit PanelOwned(ProfileWindowsWorld& world) {
        auto preset = world.effects().effects().presets().activePreset(world.effects().effects().store());
        controller->setCurrentName(preset ? preset->presetName() : std::string());
        controller->setAllowsOverwrite(true);
        controller->setSaveDelegate(owner);
        controller->showBelow(300, 400, 200, 30);
        // Lets the whole fade-in pass, so the tests start with a fully shown window.
        world.advance(OVSaveOptionWindowController::kFadeDuration);
    }
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<OVSaveOptionWindowController> controller = std::make_shared<OVSaveOptionWindowController>();
};

// Both owners' settings: the title's (the stored active profile's name, no overwriting of "Profile_01") and the
// equalizer panel's (the active preset's name, overwriting allowed). A refused Overwrite is disabled and grey, and
// its width still follows its title.
TEST(SaveOptionWindowTest, OwnersSetTheNameAndWhetherOverwritingIsAllowed) {
    struct Case {
        const char* owner;
        // Null picks the equalizer panel's route; otherwise it is the profile to activate before
        // the title opens the window.
        const char* activeProfile;
        const char* currentName;
        bool overwrite;
    };
    const Case cases[] = {
        {"title on the default profile", "Profile_01", "Default", false},
        {"title on another profile", "Profile_02", "Movies", true},
        {"equalizer panel", nullptr, "Device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        ProfileWindowsWorld world;
        world.addProfile("Profile_02", "Movies", "rock");
        // Declared after the world, so it is destroyed before the world it was opened from.
        std::unique_ptr<PanelOwned> panel;
        OVSaveOptionWindowController* save = nullptr;
        if (c.activeProfile) {
            world.activate(c.activeProfile);
            world.makeUnsavedChanges();
            save = &world.openSaveOptions();
        } else {
            panel = std::make_unique<PanelOwned>(world);
            save = panel->controller.get();
        }
        EXPECT_EQ(save->oldTitleField->stringValue(), c.currentName);
        EXPECT_EQ(save->overwriteButton->isEnabled(), c.overwrite);
        const ui::AttributedString title = save->overwriteButton->attributedTitle();
        EXPECT_EQ(title.string(), "Overwrite");
        const ui::Color colour = *title.attributesAtIndex(0).foregroundColor;
        // The three parts are 195, 201 and 211 over 256, which binary floating point holds
        // exactly, so plain equality works.
        EXPECT_EQ(colour, c.overwrite ? ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 1) : ui::Color::gray());
        // The title's width is rounded up to a whole point, then the button's offset is added once
        // for each side.
        EXPECT_DOUBLE_EQ(save->overwriteButtonWIdth->constant(),
                         std::ceil(title.size().width) + 2 * save->overwriteButton->offset());
        // Nothing has been typed yet, so there is no name to save on either route.
        EXPECT_FALSE(save->saveButton->isEnabled());
    }
}

// Save follows the typed text; Return saves a real name and ignores an empty or blank one (the window stays).
TEST(SaveOptionWindowTest, ReturnSavesOnlyARealName) {
    ProfileWindowsWorld world;
    PanelOwned panel(world);
    auto& headless = world.effects().headless();
    OVSaveOptionWindowController& save = *panel.controller;
    // Typed keys are meant for the key window, so the rest of the test would prove nothing without
    // this.
    ASSERT_TRUE(save.window()->isKeyWindow());

    headless.pressKey(ui::KeyCodes::kReturn, "\r");
    headless.typeText("   ");
    ASSERT_TRUE(save.newTitleField->currentEditor());
    EXPECT_EQ(save.newTitleField->currentEditor()->string(), "   ");
    EXPECT_FALSE(save.saveButton->isEnabled());
    headless.pressKey(ui::KeyCodes::kReturn, "\r");
    world.advance(0);
    EXPECT_TRUE(panel.owner->calls.empty());
    EXPECT_FALSE(save.isHidden());
    // The refused Return must leave the field in editing with its three spaces untouched, so the
    // user can go on typing.
    ASSERT_TRUE(save.newTitleField->currentEditor());
    EXPECT_EQ(save.newTitleField->currentEditor()->string(), "   ");

    // Selecting everything makes the next typed text replace the three spaces instead of following
    // them.
    save.newTitleField->currentEditor()->selectAll(nullptr);
    headless.typeText(" Live");
    EXPECT_TRUE(save.saveButton->isEnabled());
    headless.pressKey(ui::KeyCodes::kReturn, "\r");
    world.advance(0);
    // Two spaces follow "add": one from the recorder, one from the typed " Live". The name is
    // passed on as typed; blanks matter only in deciding whether there is a name at all.
    EXPECT_EQ(panel.owner->calls, (std::vector<std::string>{"add  Live", "closed"}));
    // The clock has moved by zero since Return, so neither the message nor this flag may wait for
    // a fade.
    EXPECT_TRUE(save.isHidden());
}

// Each way out gets a fresh world, and a name is typed first, so a mistaken save would show up as
// "add Unsaved" before "closed".
TEST(SaveOptionWindowTest, EscapeAndOutsideClicksHideWithoutSaving) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "outside click");
        ProfileWindowsWorld world;
        PanelOwned panel(world);
        world.effects().headless().typeText("Unsaved");
        if (escape) {
            world.effects().headless().pressKey(ui::KeyCodes::kEscape, "\x1b");
        } else {
            // Window coordinates beyond the drop-down's own size: the cover compares locations, not windows.
            world.effects().headless().click(world.window(), {900, 300});
        }
        world.advance(0);
        EXPECT_EQ(panel.owner->calls, (std::vector<std::string>{"closed"}));
        EXPECT_TRUE(panel.controller->isHidden());
    }
}

TEST(SaveOptionWindowTest, OverwriteTellsTheOwner) {
    ProfileWindowsWorld world;
    PanelOwned panel(world);
    world.click(*panel.controller->overwriteButton);
    // The choice must reach the owner before the close, because the owner drops the controller on
    // "closed".
    EXPECT_EQ(panel.owner->calls, (std::vector<std::string>{"overwrite", "closed"}));
}

} // namespace
