/*
 * Drives the preset list through an equalizer panel in a headless world and checks which tab
 * opens, what the counts say, how edit mode starts and ends, and which keys close the list. The
 * fixture shows the panel before each test; a test then prepares presets and defaults, opens the
 * list and reads its outlets. The remembered tab is settled while the list opens, so the stored
 * tab, the favourites and the active preset must be set before that. A closed list shows as a null
 * presetListVC() on the panel.
 */
#include "app/eqpanels/OVEqPresetViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVHoverButton.h"
#include "app/core/OVServiceLocator.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/eqpanels/OVCustomPresetButton.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;
using Filter = OVEqPresetViewController::Filter;

constexpr const char* kTabKey = "ActiveEQPresetTab";

class PresetListTest : public testing::Test {
protected:
    void SetUp() override {
        panel = world.showPanel();
        ASSERT_TRUE(panel);
    }
    void TearDown() override {
        // The typing flag sits on objects reached through shared accessors, so it could carry over
        // into the next test and keep Return and Escape from closing the list there. Both holders
        // are cleared.
        OVServiceLocator::sharedServiceLocator().orvoDefaults()->setHasEQValueEditMode(false);
        OVDefaults::sharedDefaults()->setHasEQValueEditMode(false);
    }

    static std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }
    static OVPresetStore& presets() { return *OVEffectsEnvironment::currentSettingsStore()->presetStore(); }
    static void save() { OVEffectsEnvironment::currentSettingsStore()->save(); }
    // The identifier must name a stored preset, because the lookup's result is used directly.
    static void setFavourite(const char* identifier) {
        presets().presetWithIdentifier(identifier)->setIsfavorite(true);
        save();
    }
    // Changed for the output the world plays on (headphones).
    static void setEdited(const char* identifier) {
        // An entry in its history for the output in use makes a factory preset count as edited,
        // and so as editable in the list's edit mode.
        presets().presetRecord(identifier)->setValue("history", fnd::Value{{"headphone", fnd::Value{{"2", 3.0}}}});
        save();
    }
    static void addImported(bool favourite) {
        presets().installPreset(
            fnd::Value{{"PresetIdentifier", "Custom-imported"},
                       {"PresetName", "Imported"},
                       {"PresetVersion", "1"},
                       {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}}}}}},
            OVEQPresetType::imported);
        // The installed data carries no favourite mark, so it is set afterwards by identifier,
        // which needs the record to exist already.
        if (favourite) {
            setFavourite("Custom-imported");
        }
    }

    // Toggling would close a list that is already open, so it happens only when there is none. The
    // list is read from the panel again after rendering, so the result is null if it did not open.
    std::shared_ptr<OVEqPresetViewController> open() {
        if (!panel->presetListVC()) {
            panel->togglePresetList();
        }
        world.render();
        return panel->presetListVC();
    }
    static bool isOn(const std::weak_ptr<ui::Button>& tab) { return tab.lock()->state() == ui::kControlStateValueOn; }
    static bool isEnabled(const std::weak_ptr<ui::Button>& tab) { return tab.lock()->isEnabled(); }

    // Declared before the panel, so it is built first and destroyed last: the fixture lets go of
    // the panel while the world still stands.
    EqualizerPanelWorld world;
    std::shared_ptr<OVEqualizerViewController> panel;
};

// The world: the factory "device01" (active) and "Rock", the computer's "Jazz", the user's "Mine".
TEST_F(PresetListTest, TheRememberedTabIsRestoredOnlyWhenItsListHoldsTheActivePreset) {
    struct Case {
        const char* what;
        std::optional<int64_t> stored;
        const char* active;
        bool mineFavourite;
        // The tab expected to be on, and also the value expected in the defaults after opening.
        int64_t shown;
        bool favouritesEnabled;
    };
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, "Device", false, 0, false},
        {"user tab, a factory preset active", 1, "Device", false, 0, false},
        {"user tab, the user's preset active", 1, "Mine", false, 1, false},
        {"favourites without any", 2, "Mine", false, 0, false},
        {"favourites, a favourite active", 2, "Mine", true, 2, true},
        {"favourites, another preset active", 2, "Device", true, 0, true},
        {"a stored 7 is mended", 7, "Mine", false, 0, false},
        {"a stored -1 is mended", -1, "Mine", false, 0, false},
    };
    // Stored tab 2 with Mine a favourite shows both outcomes: with Mine active the favourites list
    // holds it and 2 stays; with Device active it does not, so All opens. The favourites tab is
    // still enabled then, because that depends on the list having presets and not on the active
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One world serves all the cases, so the mark is written both ways; otherwise Mine would
        // still be a favourite in the two cases after those that set it.
        presets().presetWithIdentifier("Custom-mine")->setIsfavorite(c.mineFavourite);
        save();
        world.applyPreset(c.active);
        if (c.stored) {
            defaults()->setInteger(kTabKey, *c.stored);
        } else {
            // An absent key is a case of its own, different from a stored 0.
            defaults()->removeObject(kTabKey);
        }
        const auto list = open();
        ASSERT_TRUE(list);
        // Opening writes the settled tab back: a stored 7 reads 0 afterwards.
        EXPECT_EQ(defaults()->integerForKey(kTabKey), c.shown);
        EXPECT_EQ(isOn(list->presetFilterAll), c.shown == 0);
        EXPECT_EQ(isOn(list->presetFilterUser), c.shown == 1);
        EXPECT_EQ(isOn(list->presetFilterFavorite), c.shown == 2);
        EXPECT_TRUE(isEnabled(list->presetFilterAll));
        EXPECT_TRUE(isEnabled(list->presetFilterUser));
        EXPECT_EQ(isEnabled(list->presetFilterFavorite), c.favouritesEnabled);
        // The chosen tab is the one drawn filled.
        EXPECT_EQ(list->presetFilterAll.lock()->layer()->backgroundColor() != ui::Color::clear(), c.shown == 0);
        // Closes the list so that the next case opens a new one; open() would otherwise hand back
        // this one with its tab already settled.
        panel->togglePresetList();
    }
}

TEST_F(PresetListTest, CountsFollowTheFilterTheModeAndWhetherTheImportWasShown) {
    setFavourite("Custom-mine");
    setFavourite("rock");
    setFavourite("jazz");
    setEdited("rock");
    addImported(true);
    const auto list = open();
    ASSERT_TRUE(list);
    struct Case {
        Filter filter;
        bool edit;
        // The count expected while DidShowImportPresets is 0, when the imported preset can count
        // as editable or favourite; the next field is the count with 1.
        int64_t importShown;
        int64_t hidden;
    };
    // All: 5 stored; edited factory Rock. Favourites: Rock and Jazz, Mine, Imported once shown.
    const std::vector<Case> cases = {
        {Filter::all, false, 5, 5}, {Filter::all, true, 3, 2},        {Filter::user, false, 1, 1},
        {Filter::user, true, 1, 1}, {Filter::favorites, false, 4, 3}, {Filter::favorites, true, 3, 2},
    };
    // Favourites in normal mode are Rock, Jazz, Mine and Imported, which makes 4. Edit mode drops
    // Jazz, which is not editable, leaving 3, and the flag at 1 drops Imported too, leaving 2. The
    // user filter counts Mine alone in both modes, and All in normal mode gives 5 whatever the
    // flag says.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.filter)) + (c.edit ? " edit" : " normal"));
        defaults()->setInteger("DidShowImportPresets", 0);
        EXPECT_EQ(list->presetCount(c.filter, c.edit), c.importShown);
        // The same open list must give the new number at once, so the flag has to be read at each
        // count and not kept from the opening.
        defaults()->setInteger("DidShowImportPresets", 1);
        EXPECT_EQ(list->presetCount(c.filter, c.edit), c.hidden);
    }
}

TEST_F(PresetListTest, EditingFavouritesWithoutAFavouriteUserPresetShowsTheUserPresetsAndDoneCloses) {
    // Rock is a favourite but unedited: the favourites tab has one preset to show in normal mode
    // and none in edit mode. Mine is editable without being a favourite, so the user filter has
    // something to fall back on.
    setFavourite("rock");
    // The stored favourites tab is restored only if its list holds the active preset, so Rock must
    // be active before opening.
    world.applyPreset("Rock");
    defaults()->setInteger(kTabKey, 2);
    const auto list = open();
    ASSERT_TRUE(list);
    ASSERT_TRUE(isOn(list->presetFilterFavorite));
    ASSERT_TRUE(list->presetOutlineVC());

    list->editButton->performClick(nullptr);
    EXPECT_TRUE(list->hasEditMode());
    EXPECT_EQ(list->editButton->attributedTitle().string(), "Done");
    EXPECT_EQ(list->presetOutlineVC()->presetListFilter, Filter::user);
    EXPECT_TRUE(list->presetOutlineVC()->isEditMode);
    EXPECT_FALSE(list->presetOutlineVC()->isExportMode);
    EXPECT_TRUE(isOn(list->presetFilterUser));
    EXPECT_FALSE(isOn(list->presetFilterAll));
    EXPECT_FALSE(isOn(list->presetFilterFavorite));
    EXPECT_EQ(defaults()->integerForKey(kTabKey), 2) << "the remembered tab stays favourites";
    // In edit mode All counts only the editable presets: here the user's Mine.
    EXPECT_TRUE(isEnabled(list->presetFilterAll));

    list->editButton->performClick(nullptr);
    EXPECT_FALSE(panel->presetListVC()) << "Done closes the list";
    // The local pointer still keeps the closed list alive, so this also shows that edit mode
    // belongs to that object and does not pass to the next one.
    const auto next = open();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->hasEditMode());
    EXPECT_EQ(next->editButton->attributedTitle().string(), "Edit");
}

// The list keeps 18 points clear on both sides at the panel's full width, and the edit rows' buttons, at the rows'
// right end, stay inside it.
TEST_F(PresetListTest, RowsKeepTheListsSideMarginsAndTheEditButtonsShowInsideIt) {
    // Only an edited factory preset has something to reset, so this gives Rock's row its visible
    // reset button.
    setEdited("rock");
    world.movePanelAlone();
    panel->openPresetList();
    const auto list = panel->presetListVC();
    ASSERT_TRUE(list);
    list->editButtonClick(nullptr);
    world.advance(1.0);
    world.renderPanelAlone();
    const auto container = list->presetListContainerView.lock();
    ASSERT_TRUE(container);
    ui::OutlineView& outline = *list->presetOutlineVC()->ovOutlineView();
    // Only the sides are inset: in a container 760 points wide the allowed span runs from 18 to
    // 742.
    const ui::Rect inside = container->bounds().insetBy(18, 0);
    int buttons = 0;
    for (int row = 0; row < outline.numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        // Row rectangles are in the outline's coordinates and must be converted before they can be
        // compared with the container's.
        const ui::Rect rowRect = container->convertRectFromView(outline.rectOfRow(row), &outline);
        EXPECT_DOUBLE_EQ(rowRect.minX(), inside.minX());
        EXPECT_DOUBLE_EQ(rowRect.maxX(), inside.maxX());
        // Rows drawn by another kind of cell give null here and are checked for their margins
        // only.
        auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline.viewAtColumn(0, row, false));
        if (!cell) {
            continue;
        }
        for (const std::shared_ptr<ui::Button>& button :
             {cell->resetButton, std::static_pointer_cast<ui::Button>(cell->deleteButton)}) {
            if (button->isHidden()) {
                continue;
            }
            const ui::Rect frame = container->convertRectFromView(button->bounds(), button.get());
            EXPECT_TRUE(inside.contains(frame)) << frame.minX() << " to " << frame.maxX();
            ++buttons;
        }
    }
    // Without a minimum the test would pass even if no button was visible and the frame check
    // never ran.
    EXPECT_GE(buttons, 2) << "Rock's reset and Mine's delete";
}

TEST_F(PresetListTest, LeavingEditModeFromTheOutlineReopensAFreshListInNormalMode) {
    const auto list = open();
    ASSERT_TRUE(list);
    list->editButton->performClick(nullptr);
    ASSERT_TRUE(list->hasEditMode());
    // Called directly, as the outline does through its delegate. The old list is closed and a new
    // one is open by the time the call returns.
    list->exitPresetEditMode();
    const auto reopened = panel->presetListVC();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, list);
    EXPECT_FALSE(reopened->hasEditMode());
    EXPECT_FALSE(reopened->presetOutlineVC()->isEditMode);
    // The old list is still held here, so its view exists but must be out of the view tree.
    EXPECT_EQ(list->view()->superview(), nullptr);
}

TEST_F(PresetListTest, TheEditButtonShowsOnlyWithEditablePresetsAndTheStoryboardsExtrasStayHidden) {
    // With Mine gone, no factory preset edited and the imported one left out by the flag, nothing
    // is editable, so the button hides and its footer shrinks to 0.
    presets().deletePresetRecord(presets().presetRecord("Custom-mine"));
    defaults()->setInteger("DidShowImportPresets", 1);
    addImported(false);
    auto list = open();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->editButton->isHidden());
    EXPECT_DOUBLE_EQ(list->footerHeightConstraint.lock()->constant(), 0);
    EXPECT_TRUE(list->importButton->isHidden());
    EXPECT_TRUE(list->exportButton->isHidden());
    EXPECT_TRUE(list->saveView.lock()->isHidden());

    // The earlier edition's presets came in.
    defaults()->setInteger("DidShowImportPresets", 0);
    // The flag alone changes nothing on screen; this call counts again, finds Imported editable
    // and brings the footer from 0 back to 40.
    list->unhideEditButton();
    EXPECT_FALSE(list->editButton->isHidden());
    EXPECT_DOUBLE_EQ(list->footerHeightConstraint.lock()->constant(), 40);

    // Appearing again keeps the one outline and the hidden extras.
    const auto outline = list->presetOutlineVC();
    // A second appearance must not load another outline into the container, hence the check for a
    // single subview.
    list->viewWillAppear();
    EXPECT_EQ(list->presetOutlineVC(), outline);
    EXPECT_EQ(list->presetListContainerView.lock()->subviews().size(), 1u);
    EXPECT_TRUE(list->importButton->isHidden());
    EXPECT_TRUE(list->exportButton->isHidden());
    EXPECT_TRUE(list->saveView.lock()->isHidden());
}

TEST_F(PresetListTest, ReturnAndEscapeCloseTheListUnlessABandValueIsBeingTyped) {
    struct Case {
        const char* what;
        uint16_t key;
        bool typing;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"Return", 36, false, true},
        {"Escape", 53, false, true},
        {"Return while typing", 36, true, false},
        {"Escape while typing", 53, true, false},
        {"another key", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = open();
        ASSERT_TRUE(list);
        // The band's dB box marks the typing on the service locator's defaults.
        OVServiceLocator::sharedServiceLocator().orvoDefaults()->setHasEQValueEditMode(c.typing);
        // Keys go to the window's first responder, so the list's view takes that place before the
        // press.
        world.window()->makeFirstResponder(list->view().get());
        // Return and Escape are sent without characters, so they can be recognised only by key
        // code.
        world.effects().headless().pressKey(c.key, c.key == 0 ? "a" : "");
        EXPECT_EQ(!panel->presetListVC(), c.closes);
        OVServiceLocator::sharedServiceLocator().orvoDefaults()->setHasEQValueEditMode(false);
        // The cases that do not close the list leave it open for the next round. The check is
        // needed because toggling after a close would open it again.
        if (panel->presetListVC()) {
            panel->togglePresetList();
        }
    }
}

} // namespace
