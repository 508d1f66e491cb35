/*
 * Checks the status menu's equalizer section from the outside: a test sets up stored presets,
 * favourites and a filter, builds a menu through the fixture's world, then drives the section by
 * direct calls or clicks. Results are read back from the places the section writes to, namely the
 * stored filter, the heights told to the host, the row identifiers, the cells' controls and the
 * registered tooltips. The preset and filter rules run as parameterized tables sharing one case
 * type, while opening, closing, switching and events are separate tests. Cells are looked up after
 * the menu has been laid out, and again after an action that may rebuild the row.
 */
#include "app/statusmenu/OVStatusEqualizerSection.h"

#include "app/statusmenu/testsupport/EqualizerRowsFixture.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVToolTip.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/mainwindow/OVToolTipService.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

namespace statusmenutest {
namespace {

// Adds the section-specific helpers to the shared rows fixture. The section belongs to the menu's
// view, so the tests here call makeStatusMenu before they use section().
class OVStatusEqualizerSectionTest : public EqualizerRowsFixture {
protected:
    OVStatusEqualizerSection& section() { return world.view->equalizerSection(); }

    // Opens the list as the row's expand button does, and lays it out.
    OVEqualizerTableCellView* openList() {
        // The expand action gets no sender here, so opening must work without one.
        section().expandEqualizerView(nullptr);
        // The mode change swaps the equalizer row for the list, so the menu is rendered before the
        // cell at that row is fetched.
        world.render();
        // Null when the row holds some other cell type. Tests that go on to use the list's cell
        // assert on this first.
        return dynamic_cast<OVEqualizerTableCellView*>(world.cell(world.view->equalizerRowIndex()));
    }

    // Reads the colour of the first character only. A text with no colour attribute counts as
    // black, so a missing colour fails the comparison with an expected colour other than black
    // instead of throwing.
    static ui::Color colorAt(const ui::TextField& field) {
        return field.attributedStringValue().attributesAtIndex(0).foregroundColor.value_or(ui::Color::black());
    }
    static ui::Color titleColor(const ui::Button& button) {
        return button.attributedTitle().attributesAtIndex(0).foregroundColor.value_or(ui::Color::black());
    }
};

// A case arranges the stored presets, stores a filter, and names what it expects.
struct StoreCase {
    // Serves both as the printed description and as the source of the test name, so the words must
    // stay unique within a suite.
    const char* what;
    // Run by the test body on the live fixture, after the menu is made, so it changes the presets
    // under an existing menu.
    std::function<void(OVStatusEqualizerSectionTest&)> arrange;
    int64_t tab;
    // A list height in the one suite and a filter number in the other, which casts it back to
    // int64_t before comparing.
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoreCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StoreCase& storeCase, std::ostream* out) {
    *out << storeCase.what;
}

// The case's words as a test name.
std::string caseName(const testing::TestParamInfo<StoreCase>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names. Other characters are
    // dropped and the next letter is raised: "favourites, two factory ones" becomes
    // "FavouritesTwoFactoryOnes". Cases that differ only in punctuation or spacing would therefore
    // clash.
    std::string name;
    bool upper = true;
    for (const char* c = info.param.what; *c; ++c) {
        // The cast to unsigned char matters because isalnum and toupper are undefined for negative
        // char values.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// The two parameterized suites need classes of their own, since GoogleTest ties a set of values to
// the class name; with one shared class each case would run against both rules.
class PresetListHeight : public OVStatusEqualizerSectionTest, public testing::WithParamInterface<StoreCase> {};

// The presets change after the menu exists, so the height must come from the current store and not
// from a value kept when the menu was made. Exact comparison of doubles is fine because the
// heights are whole numbers.
TEST_P(PresetListHeight, FollowsTheStoredFilterAndItsGroups) {
    world.makeStatusMenu();
    GetParam().arrange(*this);
    storeTab(GetParam().tab);
    EXPECT_EQ(section().presetListHeight(), GetParam().expected);
}

// The sum is 46 per preset, 72 of room and 46 per group row. A filter that lists nothing does not
// follow it: the user case expects the fixed 118, not the bare 72.
INSTANTIATE_TEST_SUITE_P(Filters, PresetListHeight,
                         testing::Values(
                             // 12 presets with user and imported ones: 46 x 12 + 72 + 3 group rows = 762, capped.
                             StoreCase{"all with user and imported presets",
                                       [](OVStatusEqualizerSectionTest& t) {
                                           // These eight join the four presets the fixture starts
                                           // with. Any sum above 260 would give the same result,
                                           // so this case pins the cap, and the favourites cases
                                           // pin the sum.
                                           t.addPresets(OVEQPresetType::factory, 6, "Factory");
                                           t.addPresets(OVEQPresetType::user, 1, "User");
                                           t.addPresets(OVEQPresetType::imported, 1, "Imported");
                                       },
                                       0, 260},
                             StoreCase{"user filter without user presets",
                                       [](OVStatusEqualizerSectionTest& t) { t.removePreset("Custom-mine"); }, 1, 118},
                             StoreCase{"favourites, two factory ones",
                                       [](OVStatusEqualizerSectionTest& t) {
                                           // Both favourites fall under one group row: 46 x 2 + 72
                                           // + 46 = 210.
                                           t.setFavourite("device01");
                                           t.setFavourite("rock");
                                       },
                                       2, 210},
                             // 46 x 2 + 72 + a group row each for the factory and the user favourites.
                             StoreCase{"favourites of both kinds",
                                       [](OVStatusEqualizerSectionTest& t) {
                                           // The sum of 256 stays just under the cap of 260, so
                                           // the second group row is really visible in the result.
                                           t.setFavourite("rock");
                                           t.setFavourite("Custom-mine");
                                       },
                                       2, 256}),
                         caseName);

class PresetTabOnOpening : public OVStatusEqualizerSectionTest, public testing::WithParamInterface<StoreCase> {};

// The factory preset is applied first so that a case may replace it with a user one. The filter is
// stored last, right before opening, which is when it is checked against the active preset.
TEST_P(PresetTabOnOpening, ResetsAFilterThatNoLongerFitsTheActivePreset) {
    world.makeStatusMenu();
    applyPreset("device01");
    GetParam().arrange(*this);
    storeTab(GetParam().tab);
    openList();
    EXPECT_EQ(storedTab(), static_cast<int64_t>(GetParam().expected));
}

// The fixture has the user preset "Custom-mine" in the second case too, so the user filter is
// reset there because of the active preset's kind, not because the list would be empty.
INSTANTIATE_TEST_SUITE_P(
    StoredFilters, PresetTabOnOpening,
    testing::Values(StoreCase{"favourites with none left", [](OVStatusEqualizerSectionTest&) {}, 2, 0},
                    StoreCase{"user filter while a factory preset is active", [](OVStatusEqualizerSectionTest&) {}, 1,
                              0},
                    StoreCase{"user filter while a user preset is active",
                              [](OVStatusEqualizerSectionTest& t) { t.applyPreset("Custom-mine"); }, 1, 1},
                    StoreCase{"favourites holding the active preset",
                              [](OVStatusEqualizerSectionTest& t) { t.setFavourite("device01"); }, 2, 2}),
    caseName);

TEST_F(OVStatusEqualizerSectionTest, OpeningWithoutAStoredFilterStoresAllAndTurnsItOn) {
    // Removed before the menu is built, so that no read during the build can find a filter left by
    // other code; the first read must store 0 itself.
    fnd::UserDefaults::standardUserDefaults()->removeObject(kActiveTab);
    world.makeStatusMenu();
    const double normal = world.host->lastHeight();
    OVEqualizerTableCellView* list = openList();
    ASSERT_NE(list, nullptr);

    EXPECT_EQ(storedTab(), 0);
    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeEQPreset);
    EXPECT_EQ(world.identifiers()[static_cast<size_t>(world.view->equalizerRowIndex())], "Preset");
    // The list replaces a 56-point row.
    EXPECT_EQ(world.host->lastHeight(), normal + section().presetListHeight() - 56);
    // The filter buttons exist only once the list's cell has been set up, so they are asserted
    // before being dereferenced below.
    ASSERT_TRUE(section().presetFilterAllButton() && section().presetFilterUserButton() &&
                section().presetFilterFavButton());
    EXPECT_EQ(section().presetFilterAllButton()->state(), ui::kControlStateValueOn);
    EXPECT_EQ(section().presetFilterUserButton()->state(), ui::kControlStateValueOff);
    EXPECT_EQ(section().presetFilterFavButton()->state(), ui::kControlStateValueOff);
    EXPECT_EQ(titleColor(*section().presetFilterAllButton()), OVStatusEqualizerSection::kAllTitleOnColor);
    EXPECT_EQ(section().presetFilterAllButton()->layer()->backgroundColor(), OVStatusEqualizerSection::kFilterOnColor);
    EXPECT_EQ(section().presetFilterUserButton()->layer()->backgroundColor(), ui::Color::clear());
    // No favourites: that filter cannot be chosen.
    EXPECT_FALSE(section().presetFilterFavButton()->isEnabled());
    // The cast brings both sides to the same pointer type. Comparing the superview shows that the
    // outline sits inside this very cell.
    ASSERT_TRUE(section().presetViewController());
    EXPECT_EQ(section().presetViewController()->view()->superview(), static_cast<ui::View*>(list->presetView.get()));
}

TEST_F(OVStatusEqualizerSectionTest, ChoosingAFilterStoresItTellsTheNewHeightAndKeepsTheList) {
    // At least one favourite is needed, because the favourites button is disabled without any.
    setFavourite("rock");
    world.makeStatusMenu();
    openList();
    // Holding a shared pointer keeps the first outline alive, so a replacement could not reuse its
    // address and pass the identity check below.
    const std::shared_ptr<OVOutlineViewController> list = section().presetViewController();
    ASSERT_TRUE(list);
    // Forgets the heights told while opening, so that any height recorded afterwards comes from
    // the click.
    world.host->clear();

    world.click(*section().presetFilterFavButton());

    EXPECT_EQ(storedTab(), 2);
    EXPECT_EQ(list->presetListFilter, OVPresetListFilter::favorites);
    EXPECT_EQ(section().presetViewController(), list);
    ASSERT_FALSE(world.host->heights.empty());
    // One favourite factory preset: 46 + 72 + its group row.
    EXPECT_EQ(section().presetListHeight(), 164);
    // The base height includes the 56-point row that the list replaces, so the menu grows by 164 -
    // 56 = 108.
    EXPECT_EQ(world.host->lastHeight(), world.view->baseContentHeight() + 164 - 56);
    EXPECT_EQ(section().presetFilterFavButton()->state(), ui::kControlStateValueOn);
    EXPECT_EQ(section().presetFilterAllButton()->state(), ui::kControlStateValueOff);
    EXPECT_EQ(titleColor(*section().presetFilterAllButton()), OVStatusEqualizerSection::kAllTitleOffColor);
    ASSERT_TRUE(section().presetFilterFavButton()->image());
    EXPECT_EQ(section().presetFilterFavButton()->image()->name(), "favorite_selected");
}

TEST_F(OVStatusEqualizerSectionTest, ClosingReturnsToTheRowAndDropsTheList) {
    world.makeStatusMenu();
    const double normal = world.host->lastHeight();
    OVEqualizerTableCellView* list = openList();
    ASSERT_NE(list, nullptr);
    // Weak, so the test itself does not keep the outline alive; expiry then proves that no other
    // owner is left after closing.
    const std::weak_ptr<OVOutlineViewController> outline = section().presetViewController();

    // The list's own cell carries the button that closes it. The row is swapped by this click, so
    // the cell pointer is not used afterwards.
    world.click(*list->expandButton);

    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeNormal);
    EXPECT_EQ(world.host->lastHeight(), normal);
    EXPECT_FALSE(section().presetViewController());
    EXPECT_TRUE(outline.expired());
    EXPECT_EQ(world.identifiers()[static_cast<size_t>(world.view->equalizerRowIndex())], "Equalizer");
}

TEST_F(OVStatusEqualizerSectionTest, OpeningFromTheDeviceListClosesItFirst) {
    world.makeStatusMenu();
    world.view->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeOutputDevices);
    // Lays the menu out with the device list open, so the opening below starts from that state.
    // Afterwards the device row must be back to its plain 56 points.
    world.view->refreshLayout();

    openList();

    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeEQPreset);
    EXPECT_EQ(world.view->rowHeight(world.view->outputDeviceRowIndex()), 56);
}

TEST_F(OVStatusEqualizerSectionTest, SwitchingTheEqualizerOffGreysTheRow) {
    world.makeStatusMenu();
    OVEqualizerTableCellView* cell = equalizerCell();
    ASSERT_NE(cell, nullptr);
    // The switch toggles, so the test is only meaningful when it starts from on.
    ASSERT_TRUE(world.view->equalizerVM->equalizerState());
    EXPECT_TRUE(cell->equalizerState->isSelected());
    EXPECT_EQ(colorAt(*cell->equalizerTextField), OVThemeColor::effectTitleOn());

    world.click(*cell->equalizerState);
    // The click may rebuild the row, so the cell is fetched again before its controls are read.
    cell = equalizerCell();
    ASSERT_NE(cell, nullptr);

    EXPECT_FALSE(world.view->equalizerVM->equalizerState());
    EXPECT_FALSE(cell->equalizerState->isSelected());
    EXPECT_EQ(cell->equalizerState->state(), ui::kControlStateValueOff);
    EXPECT_EQ(colorAt(*cell->equalizerTextField), OVThemeColor::effectTitleOff());
    EXPECT_EQ(titleColor(*cell->presetButton), OVThemeColor::presetButtonText().withAlphaComponent(0.5));
    EXPECT_FALSE(cell->presetButton->isEnabled());
    EXPECT_FALSE(cell->expandButton->isEnabled());
}

// The row is rebuilt in place, so its identifier and height cannot show whether a reload took
// place. A marked title can: it survives only if the row was left alone.
TEST_F(OVStatusEqualizerSectionTest, EveryEventEndsAPresetEditButOnlyAPresetChangeLeavesTheRow) {
    struct Case {
        OVEqualizerVMEvent event;
        bool reloads;
    };
    const Case cases[] = {
        {OVEqualizerVMEvent::eqStateChangeEvent, true},    {OVEqualizerVMEvent::eqPresetChangeEvent, false},
        {OVEqualizerVMEvent::eqAdvanceStateChange, true},  {OVEqualizerVMEvent::eqDefaultPresetReset, true},
        {OVEqualizerVMEvent::eqDeviceProfileChange, true},
    };
    world.makeStatusMenu();
    for (const Case& c : cases) {
        OVEqualizerTableCellView* cell = equalizerCell();
        ASSERT_NE(cell, nullptr);
        // A mark the row's build would overwrite.
        cell->equalizerTextField->setStringValue("mark");
        // An empty dictionary still counts as an edit in progress, because the optional holds a
        // value. Each round sets it again, as the previous event cleared it.
        OVDefaults::sharedDefaults()->tempEqDict = fnd::Dictionary{};

        section().handleEqualizerEvent(c.event);
        cell = equalizerCell();

        // The streamed event number tells which round of the loop failed.
        EXPECT_EQ(cell->equalizerTextField->stringValue() != "mark", c.reloads) << static_cast<int>(c.event);
        EXPECT_FALSE(OVDefaults::sharedDefaults()->tempEqDict.has_value()) << static_cast<int>(c.event);
    }
}

// The type is decided before the name: an imported "Bass Boost" gets the custom picture, while the
// factory one gets its lower-cased name plus " preset". For computer presets the name "Gameplay"
// wins over the family, and a family without a picture of its own, such as -1, ends at "macbook
// pro".
TEST_F(OVStatusEqualizerSectionTest, PresetPictureNames) {
    struct Case {
        const char* name;
        OVEQPresetType type;
        int64_t family;
        const char* picture;
    };
    const Case cases[] = {
        {"Gameplay", OVEQPresetType::systemSpecific, 0, "gameplay"},
        {"Jazz", OVEQPresetType::systemSpecific, 0, "imac"},
        {"Jazz", OVEQPresetType::systemSpecific, 2, "macbook air"},
        {"Jazz", OVEQPresetType::systemSpecific, 3, "mac mini"},
        {"Jazz", OVEQPresetType::systemSpecific, 4, "mac pro"},
        {"Jazz", OVEQPresetType::systemSpecific, 5, "macbook"},
        {"Jazz", OVEQPresetType::systemSpecific, 6, "mac studio"},
        {"Jazz", OVEQPresetType::systemSpecific, 1, "macbook pro"},
        {"Jazz", OVEQPresetType::systemSpecific, -1, "macbook pro"},
        {"Bass Boost", OVEQPresetType::factory, 0, "bass boost preset"},
        {"Late Night", OVEQPresetType::factory, 0, "late night"},
        {"Mine", OVEQPresetType::user, 0, "custom_preset"},
        {"Bass Boost", OVEQPresetType::imported, 0, "custom_preset"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVStatusEqualizerSection::presetPictureName(c.name, static_cast<int64_t>(c.type), c.family),
                  c.picture)
            << c.name << " " << c.family;
    }
    EXPECT_EQ(OVStatusEqualizerSection::presetTitle("Gameplay", 1), "Gameplay");
    EXPECT_EQ(OVStatusEqualizerSection::presetTitle("Rock", 0), "Rock");
}

TEST_F(OVStatusEqualizerSectionTest, TheRowShowsTheActivePresetsPictureAndTitle) {
    presets().installPreset(preset("bassboost", "Bass Boost"), OVEQPresetType::factory);
    world.makeStatusMenu();
    applyPreset("bassboost");
    // A preset-change event does not reload the row, as the event test above shows, so the layout
    // is refreshed explicitly before the cell is read.
    world.view->refreshLayout();
    OVEqualizerTableCellView* cell = equalizerCell();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->presetButton->image());
    // The picture name for the preset is "bass boost preset"; the row adds the "_normal" suffix.
    EXPECT_EQ(cell->presetButton->image()->name(), "bass boost preset_normal");
    EXPECT_EQ(cell->presetButton->attributedTitle().string(), "Bass Boost");
    EXPECT_EQ(cell->presetButton->attributedTitle().attributesAtIndex(0).baselineOffset, -4);
}

TEST_F(OVStatusEqualizerSectionTest, ToolTipsCarryTheHotkeysOnlyWhereTheListHasThem) {
    struct Case {
        size_t entries;
        bool equalizerKey;
        bool presetKey;
    };
    // The equalizer key is entry 4 and the preset key entry 5, so they need at least 5 and 6
    // entries. Five entries sit exactly on the boundary: the first key is there, the second is
    // not.
    const Case cases[] = {{8, true, true}, {5, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        // Set before the menu is built, since the tooltips take their keys from this list.
        hotKeys = hotKeyList(c.entries);
        world.makeStatusMenu();
        ASSERT_NE(equalizerCell(), nullptr);
        const auto tip = [](const char* identifier) {
            return OVToolTipService::shared()->registeredToolTip(identifier);
        };
        // The tips must be registered even when the list has no key for them; only their hotkey
        // parts stay empty.
        ASSERT_TRUE(tip(OVStatusEqualizerSection::kEqualizerButtonToolTip)) << c.entries;
        ASSERT_TRUE(tip(OVStatusEqualizerSection::kPresetViewToolTip)) << c.entries;
        ASSERT_TRUE(tip(OVStatusEqualizerSection::kPresetViewExpandToolTip)) << c.entries;
        EXPECT_EQ(tip(OVStatusEqualizerSection::kEqualizerButtonToolTip)->hotKeys.has_value(), c.equalizerKey);
        EXPECT_EQ(tip(OVStatusEqualizerSection::kPresetViewToolTip)->hotKeyString.has_value(), c.presetKey);
        EXPECT_EQ(tip(OVStatusEqualizerSection::kPresetViewExpandToolTip)->hotKeyString.has_value(), c.presetKey);
        if (c.equalizerKey) {
            // The fixture's entries carry their own index, ⌘4 and ⌘5, so a mixed-up index would
            // show here.
            EXPECT_EQ(*tip(OVStatusEqualizerSection::kEqualizerButtonToolTip)->hotKeys, std::vector<std::string>{"⌘4"});
            EXPECT_NE(tip(OVStatusEqualizerSection::kEqualizerButtonToolTip)->hotKeyString->find("⌘4"),
                      std::string::npos);
        }
        if (c.presetKey) {
            EXPECT_EQ(*tip(OVStatusEqualizerSection::kPresetViewExpandToolTip)->hotKeys,
                      std::vector<std::string>{"⌘5"});
        }
        // Ends this round's menu before the next one is built with a shorter hotkey list.
        world.view->tearDown();
    }
}

} // namespace
} // namespace statusmenutest
