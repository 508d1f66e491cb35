/*
 * Checks the preset outline's data source twice over: as a bare tree of nodes turned into text,
 * and as the rows of an outline in a headless window. The fixture stores a few presets, gives
 * `source` a view model, and each test then sets the filter, the mode and the import state on
 * `source`. Changing those fields alone changes no node; `setMode` rebuilds the tree, and
 * `showOutline` rebuilds it and also makes a new window and outline. Tests then address cells by
 * row number, so the expected numbers depend on which groups and presets the case lists. Table
 * cases run inside one fixture, so what one case stores is still there for the next.
 */
#include "app/eqpanels/OVPresetOutlineDataSource.h"

#include "app/eqpanels/OVExportCell.h"
#include "app/eqpanels/OVImportPresetsTableCellView.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/OVPresetExportCell.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVGroupRowView.h"
#include "app/controls/OVHoverButton.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/testsupport/EqualizerVMTest.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Filter = OVPresetListFilter;
using Kind = OVPresetOutlineDataSource::CellKind;

// With the macro defined, which must expand to a quoted string, the picture is looked up in that
// directory; without it the bare file name is relative to the working directory.
std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text rendering differs a little between library versions.
constexpr ui::test::SnapshotTolerance kTolerance{24, 900};

// Edit action targets need a class with the outline controller's selectors; this one counts.
class EditTarget : public ui::ActionTarget {
public:
    // Records only that the action arrived, while a delete also records the sender's tag, since
    // the tag is how the controller learns which preset a button belongs to.
    void applyAction(ui::Button*) { heard.push_back("apply"); }
    void deletePreset(ui::Button* sender) { heard.push_back("delete " + std::to_string(sender->tag())); }
    std::vector<std::string> heard;
};

// Every report the cells make, in order.
class Listener : public OVExportCellDelegate, public OVPresetExportCellDelegate, public OVImportPresetsDelegate {
public:
    void executeExportAction() override { heard.push_back("export"); }
    void selectAllPresetsForExport() override { heard.push_back("select all"); }
    void deSelectAllPresetsForExport() override { heard.push_back("deselect all"); }
    // The index is the row's place in its own group, not its row in the outline: "Mine" on outline
    // row 4 reports 0.
    void selectPresetRepresentedByCellView(OVPresetExportCell& cell) override {
        heard.push_back("select " + std::to_string(cell.presetIndex));
    }
    void deSelectPresetRepresentedByCellView(OVPresetExportCell& cell) override {
        heard.push_back("deselect " + std::to_string(cell.presetIndex));
    }
    void showImportedPresets() override { heard.push_back("show imported"); }
    std::vector<std::string> heard;
};

// The equalizer view model's fixture (factory "Device" active and "Rock", the computer's "Jazz", the user's "Mine",
// the imported "Imported") on the headless server, with the data source over a fresh view model. "Rock" carries
// an edit for the headphones that are plugged in; "Rock" and "Mine" are favourites.
class OVPresetOutlineDataSourceTest : public effectspanels::test::EqualizerVMTest {
protected:
    // The store and `presets()` come from the base fixture, so its SetUp runs before anything here
    // touches a preset. TearDown goes the other way round and calls the base last.
    void SetUp() override {
        EqualizerVMTest::SetUp();
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        // Fonts, pictures and texts from the program's bundle beside the build.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        // Two components come off the executable's path, so a program at root/bin/test looks in
        // root/share/orvo3d. If there is no such directory the environment stays as it was; if
        // there is, a value already set is replaced.
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        editRock();
        favourite("rock");
        favourite("Custom-mine");
        source.equalizerVM = std::make_shared<OVEqualizerVM>();
        // The lambda reads the member each time it is asked, so a case can flip
        // `earlierEditionPresets` without installing a new function.
        source.hasEarlierEditionPresets = [this] { return earlierEditionPresets; };
    }

    void TearDown() override {
        // The outline was given the address of `source`, so it is detached before it is released;
        // should something else still hold the outline, it can no longer call into the data
        // source. Tests that never showed an outline have nothing to detach.
        if (outline_) {
            outline_->setDataSource(nullptr);
            outline_->setDelegate(nullptr);
        }
        window_.reset();
        outline_.reset();
        // The view model is let go before the base fixture takes down the store beneath it.
        source.equalizerVM.reset();
        ui::Application::setShared(nullptr);
        app_.reset();
        EqualizerVMTest::TearDown();
    }

    // Makes "Rock" the one factory preset in the edited list, which is what edit and export mode
    // show. It can be called again to restore the edit after a case has cleared it.
    void editRock() {
        presets().presetRecord("rock")->setValue("history", fnd::Value{{"headphone", fnd::Value{{"2", 1.0}}}});
        store->save();
    }
    void favourite(const char* identifier, bool on = true) {
        presets().presetRecord(identifier)->setValue("isfavorite", on);
        store->save();
    }
    // The stored value runs opposite to the argument: 0 when the imported group is shown, 1 while
    // the import is still to be offered.
    void setImportsShown(bool shown) {
        fnd::UserDefaults::standardUserDefaults()->setInteger("DidShowImportPresets", shown ? 0 : 1);
    }
    // The fields are set before the rebuild because the nodes are built from them. An outline
    // already on screen is not reloaded by this.
    void setMode(Filter filter, bool edit, bool exporting) {
        source.presetListFilter = filter;
        source.isEditMode = edit;
        source.isExportMode = exporting;
        source.rebuildPresetNodes();
    }

    // The tree as text: groups by title with their rows' preset names (factory rows with their type), the import
    // row as "import", the export node as "export".
    std::string tree() const {
        std::string out;
        // `value_or` returns a copy, which the loop keeps alive to its end. A tree that was never
        // built gives the same empty text as a built one without groups, so that difference has to
        // be checked on `parentNodes` itself.
        for (const auto& node : source.parentNodes.value_or(std::vector<std::shared_ptr<OVPresetNode>>{})) {
            out += out.empty() ? "" : " | ";
            // The export node is written as one word and left before the title and rows are read.
            if (node->isExportNode()) {
                out += "export";
                continue;
            }
            out += node->presetName.value_or("?") + ":";
            for (const auto& row : node->presetNodes) {
                if (row->isImportRow()) {
                    out += " import";
                    continue;
                }
                // The row holds only a place in a list, and the current mode picks the list: the
                // first factory row is "Jazz" in select mode but "Rock" in edit mode, where only
                // edited factory presets are listed. A row with no preset behind it prints "?" and
                // so fails the comparison.
                const auto preset = source.presetForNode(*row);
                out += " " + (preset ? preset->presetName() : std::string("?"));
                // The type number tells the computer's own preset from the other factory ones,
                // which share its group: "Jazz/1" beside "Device/0".
                if (row->isFactoryRow()) {
                    out += "/" + std::to_string(static_cast<int>(*row->presetType));
                }
            }
        }
        return out;
    }

    // The outline in a window, showing the tree of the mode.
    ui::OutlineView& showOutline(double height = 300) {
        // Each call replaces the window and the outline, so a reference or cell pointer from an
        // earlier call must not be used afterwards.
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, height), ui::Window::kBorderless);
        // The outline is as tall as its rows; the rest of the window reads as the list's own background.
        window_->setBackgroundColor(ui::Color::rgb(0.21484375, 0.25, 0.2734375));
        outline_ = std::make_shared<ui::OutlineView>(ui::Rect(0, 0, 300, height));
        auto column = std::make_shared<ui::TableColumn>("PresetColumn");
        column->setWidth(300);
        outline_->addTableColumn(column);
        outline_->setOutlineTableColumn(column.get());
        outline_->setIndentationPerLevel(0);
        outline_->setBackgroundColor(ui::Color::rgb(0.21484375, 0.25, 0.2734375));
        // Cells are found by identifier, so the factories are registered before the outline has a
        // data source to ask for rows.
        OVPresetOutlineDataSource::registerCellFactories(*outline_);
        outline_->setDataSource(&source);
        outline_->setDelegate(&source);
        window_->contentView()->addSubview(outline_);
        // Reloading does not build nodes, so the tree comes first. The groups are then expanded,
        // as rows inside a closed group would have no row number for `cellAt` and `rowKinds` to
        // use.
        source.rebuildPresetNodes();
        source.reloadAndExpand(*outline_);
        window_->makeKeyAndOrderFront();
        window_->displayIfNeeded();
        return *outline_;
    }

    // Gives null when the row's view is of another class, so the tests assert the pointer before
    // they read from it.
    template <typename Cell> Cell* cellAt(int row) { return dynamic_cast<Cell*>(outline_->viewAtColumn(0, row, true)); }

    // The kind of each row's view, as the outline made it.
    std::vector<std::string> rowKinds() {
        std::vector<std::string> kinds;
        // The first cast that succeeds names the row, so a class derived from another one in this
        // chain must be tested before its base. The result's index is the row number.
        for (int row = 0; row < outline_->numberOfRows(); ++row) {
            ui::View* view = outline_->viewAtColumn(0, row, true);
            if (dynamic_cast<OVExportCell*>(view)) {
                kinds.emplace_back("export");
            } else if (dynamic_cast<OVGroupRowView*>(view)) {
                kinds.emplace_back("group");
            } else if (dynamic_cast<OVImportPresetsTableCellView*>(view)) {
                kinds.emplace_back("import");
            } else if (dynamic_cast<OVPresetEditTableCellView*>(view)) {
                kinds.emplace_back("edit");
            } else if (dynamic_cast<OVPresetExportCell*>(view)) {
                kinds.emplace_back("mark");
            } else if (dynamic_cast<OVCustomTableCellView*>(view)) {
                kinds.emplace_back("select");
            } else {
                kinds.emplace_back("?");
            }
        }
        return kinds;
    }

    // Members are destroyed in reverse order: without the work in TearDown, `source` would go
    // before the outline that points to it. Of these members the clock goes last.
    fnd::ScopedManualClock clock_;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::OutlineView> outline_;
    bool earlierEditionPresets = true;
    OVPresetOutlineDataSource source;
};

TEST_F(OVPresetOutlineDataSourceTest, TheTreeFollowsFilterModeAndImportState) {
    struct Case {
        const char* name;
        Filter filter;
        bool edit;
        bool exporting;
        bool allowImport;
        bool importsShown;
        // Runs once the shared state is back to its starting point and before the tree is built,
        // so its changes show in this case's tree.
        std::function<void()> prepare;
        std::string tree;
    };
    // A real function that does nothing, because calling an empty `std::function` throws.
    const std::function<void()> nothing = [] {};
    const std::vector<Case> cases = {
        {"all, import offered", Filter::all, false, false, true, false, nothing,
         "Orvo Presets: import Jazz/1 Device/0 Rock/0 | My Presets: Mine"},
        {"all, a host without the import", Filter::all, false, false, false, false, nothing,
         "Orvo Presets: Jazz/1 Device/0 Rock/0 | My Presets: Mine"},
        {"all, nothing left to import", Filter::all, false, false, true, false,
         [this] { earlierEditionPresets = false; }, "Orvo Presets: Jazz/1 Device/0 Rock/0 | My Presets: Mine"},
        {"all, imported", Filter::all, false, false, true, true, nothing,
         "Orvo Presets: Jazz/1 Device/0 Rock/0 | My Presets: Mine | Imported presets: Imported"},
        {"all, edit: only edited factory presets", Filter::all, true, false, true, true, nothing,
         "Orvo Presets: Rock/0 | My Presets: Mine | Imported presets: Imported"},
        {"all, edit before the import", Filter::all, true, false, true, false, nothing,
         "Orvo Presets: Rock/0 | My Presets: Mine"},
        {"all, edit without edited factory presets", Filter::all, true, false, true, true,
         [this] {
             // Clearing the history leaves no edited factory preset. The expected text then has no
             // "Orvo Presets" group at all, rather than a header without rows.
             presets().presetRecord("rock")->setValue("history", fnd::Value());
             store->save();
         },
         "My Presets: Mine | Imported presets: Imported"},
        {"all, export", Filter::all, false, true, true, true, nothing,
         "export | Orvo Presets: Rock/0 | My Presets: Mine | Imported presets: Imported"},
        {"all, edit and export together", Filter::all, true, true, true, true, nothing,
         "export | Orvo Presets: Rock/0 | My Presets: Mine | Imported presets: Imported"},
        {"user", Filter::user, false, false, true, true, nothing, "My Presets: Mine"},
        {"user, export", Filter::user, false, true, true, true, nothing, "export | My Presets: Mine"},
        {"user, no user presets", Filter::user, false, false, true, true,
         [this] { presets().deletePresetRecord(presets().presetRecord("Custom-mine")); }, ""},
        {"favourites, never an import row", Filter::favorites, false, false, true, false, nothing,
         "Orvo Presets: Rock/0 | My Presets: Mine"},
        {"favourites without factory favourites", Filter::favorites, false, false, true, true,
         [this] { favourite("rock", false); }, "My Presets: Mine"},
        {"favourites, imported favourite", Filter::favorites, false, false, true, true,
         [this] { favourite("Custom-imported"); },
         "Orvo Presets: Rock/0 | My Presets: Mine | Imported presets: Imported"},
        {"favourites, export", Filter::favorites, false, true, true, true, nothing,
         "export | Orvo Presets: Rock/0 | My Presets: Mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have cleared the edit, dropped the favourite or set another one, so
        // all of this is put back before every case.
        editRock();
        favourite("rock");
        favourite("Custom-imported", false);
        earlierEditionPresets = true;
        // One case deletes "Mine". Its favourite mark went with the record, so it is set again for
        // the favourites cases that follow.
        if (!presets().presetRecord("Custom-mine")) {
            presets().installPreset(preset("Custom-mine", "Mine", -2.0), OVEQPresetType::user);
            favourite("Custom-mine");
        }
        setImportsShown(c.importsShown);
        source.allowOrvoPresetImport = c.allowImport;
        c.prepare();
        setMode(c.filter, c.edit, c.exporting);
        EXPECT_EQ(tree(), c.tree);
        // The search is case-sensitive: it finds the row written as "import" but not "Imported
        // presets" or "Imported", so the expected text also says whether the import row is due.
        EXPECT_EQ(source.showsImportRow(), c.tree.find("import") != std::string::npos);
    }

    // Without a view model there is nothing to list; before the first build there is no tree at all.
    OVPresetOutlineDataSource empty;
    // A source without a view model still separates "not built" from "built and empty": no vector
    // before the rebuild, an empty vector after it.
    EXPECT_FALSE(empty.parentNodes);
    empty.rebuildPresetNodes();
    ASSERT_TRUE(empty.parentNodes);
    EXPECT_TRUE(empty.parentNodes->empty());
}

TEST_F(OVPresetOutlineDataSourceTest, ExportCountsAndRowHeightsFollowWhatTheFilterLists) {
    struct Case {
        const char* name;
        Filter filter;
        bool exporting;
        bool importsShown;
        bool withUserPreset;
        int64_t exportable;
        double exportNodeHeight;
        double headerHeight;
    };
    // The counts add up from the fixture: Jazz, Device, Rock and Mine make 4, and Imported makes
    // 5. Export mode keeps Rock, Mine and Imported, which is 3, and the favourites are Rock and
    // Mine. A height of 0 means the case has no such row, so that value is never compared.
    const std::vector<Case> cases = {
        // Select mode counts every factory preset; export mode only the edited one.
        {"all, select, before the import", Filter::all, false, false, true, 4, 0, 28},
        {"all, select, imported", Filter::all, false, true, true, 5, 0, 28},
        {"all, export", Filter::all, true, true, true, 3, 52, 28},
        {"user, export", Filter::user, true, true, true, 1, 52, 0.001},
        {"favourites, export", Filter::favorites, true, true, true, 2, 52, 28},
        // Last: the user's preset goes.
        {"user, export, nothing to export", Filter::user, true, true, false, 0, 183, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setImportsShown(c.importsShown);
        // The deletion is not undone inside the loop, so a case added after this one would run
        // without "Mine".
        if (!c.withUserPreset) {
            presets().deletePresetRecord(presets().presetRecord("Custom-mine"));
        }
        setMode(c.filter, false, c.exporting);
        EXPECT_EQ(source.exportablePresetCount(), c.exportable);
        ui::OutlineView& outline = showOutline();
        for (int row = 0; row < outline.numberOfRows(); ++row) {
            const auto node = OVPresetOutlineDataSource::nodeAtRow(outline, row);
            const double height = *source.outlineViewHeightOfRowByItem(outline, node);
            if (node->isExportNode()) {
                EXPECT_EQ(height, c.exportNodeHeight) << row;
            } else if (node->hasChildren()) {
                // The 0.001 in the table is the same literal as `kHiddenHeaderHeight`, so
                // comparing the doubles exactly works. The user filter has a single group, and its
                // header is squeezed to this height instead of being left out.
                EXPECT_EQ(height, c.headerHeight) << row;
            } else {
                EXPECT_EQ(height, 28) << row;
            }
            // Nothing folds and nothing shows a disclosure triangle.
            EXPECT_FALSE(source.outlineViewShouldCollapseItem(outline, node));
            EXPECT_FALSE(source.outlineViewShouldShowOutlineCellForItem(outline, node));
        }
    }
}

TEST_F(OVPresetOutlineDataSourceTest, EachRowGetsTheViewOfItsKindAndModeAndOnlyRowsAreSelectable) {
    struct Case {
        const char* name;
        bool edit;
        bool exporting;
        std::vector<std::string> kinds;
    };
    setImportsShown(false);
    source.allowOrvoPresetImport = true;
    // In select mode the seven rows are the factory header, the import row, Jazz, Device, Rock,
    // the user header and Mine. With both flags set the export flag still adds the top node and
    // the edit flag decides the cells, hence "export" followed by "edit" rows.
    const std::vector<Case> cases = {
        {"select", false, false, {"group", "import", "select", "select", "select", "group", "select"}},
        {"edit", true, false, {"group", "edit", "group", "edit"}},
        {"export", false, true, {"export", "group", "mark", "group", "mark"}},
        {"edit wins", true, true, {"export", "group", "edit", "group", "edit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.isEditMode = c.edit;
        source.isExportMode = c.exporting;
        ui::OutlineView& outline = showOutline();
        EXPECT_EQ(rowKinds(), c.kinds);
        for (int row = 0; row < outline.numberOfRows(); ++row) {
            // The import row counts as selectable like a preset row; only headers and the export
            // node refuse selection.
            const bool selectable = c.kinds[row] != "group" && c.kinds[row] != "export";
            EXPECT_EQ(source.outlineViewShouldSelectItem(outline, outline.itemAtRow(row)), selectable) << row;
            EXPECT_EQ(source.outlineViewIsGroupItem(outline, outline.itemAtRow(row)), c.kinds[row] == "group");
        }
    }
}

TEST_F(OVPresetOutlineDataSourceTest, SelectRowsShowTheActivePresetPicturesAndTheLastSeparator) {
    presets().installPreset(preset("bassboost", "Bass Boost", 3.0), OVEQPresetType::factory);
    setImportsShown(true);
    source.animate = true;
    showOutline(400);
    // Factory: Jazz, Bass Boost, Device (active), Rock; then Mine; then Imported, the last row.
    struct Row {
        int row;
        OVRowViewState state;
        std::optional<std::string> imageName;
        bool hidesSeparator;
        double alpha;
    };
    // Headers take rows 0, 5 and 7, which is why the numbers skip. Factory rows name their own
    // picture, and "Bass Boost" shows that the name can differ from the title. User and imported
    // rows name none and leave it to the default. Only row 8, the last of the list, hides its
    // separator.
    const std::vector<Row> rows = {
        {1, OVRowViewState::ovRowViewStateNormal, "Jazz", false, 1},
        {2, OVRowViewState::ovRowViewStateNormal, "bass boost preset", false, 1},
        {3, OVRowViewState::ovRowViewStateActive, "Device", false, 1},
        {6, OVRowViewState::ovRowViewStateNormal, std::nullopt, false, 1},
        // The import reveal fades imported rows in from nothing.
        {8, OVRowViewState::ovRowViewStateNormal, std::nullopt, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        auto* cell = cellAt<OVCustomTableCellView>(r.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->state(), r.state);
        EXPECT_EQ(cell->imageName, r.imageName);
        EXPECT_EQ(cell->defaultImageName, std::optional<std::string>("custom_preset"));
        EXPECT_EQ(cell->shouldHideSeparator, r.hidesSeparator);
        EXPECT_DOUBLE_EQ(cell->alphaValue(), r.alpha);
    }
    EXPECT_EQ(cellAt<OVCustomTableCellView>(1)->textField()->stringValue(), "Jazz");
    // Row 4 is "Rock", a favourite; row 3 is "Device", which is not.
    EXPECT_EQ(cellAt<OVCustomTableCellView>(4)->favoriteButton->state(), ui::kControlStateValueOn);
    EXPECT_EQ(cellAt<OVCustomTableCellView>(3)->favoriteButton->state(), ui::kControlStateValueOff);

    // Without imported presets the user's last row is the last.
    setImportsShown(false);
    source.animate = false;
    // The imported header and its row are gone, so the list now ends with "Mine" on row 6.
    showOutline(400);
    EXPECT_TRUE(cellAt<OVCustomTableCellView>(6)->shouldHideSeparator);
    EXPECT_FALSE(cellAt<OVCustomTableCellView>(4)->shouldHideSeparator);
}

TEST_F(OVPresetOutlineDataSourceTest, EditRowsOfferResetOnFactoryRowsDeleteElsewhereAndCarryTheirListIndex) {
    // The computer's own preset edited too: it is a factory preset all the same.
    presets().presetRecord("jazz")->setValue("history", fnd::Value{{"headphone", fnd::Value{{"2", 1.0}}}});
    // A second user preset makes the tags of imported rows start at 2, so a tag that ignored the
    // user presets or added a fixed 1 would be noticed.
    presets().installPreset(preset("Custom-zed", "Zed", 1.0), OVEQPresetType::user);
    store->save();
    setImportsShown(true);
    EditTarget target;
    // The order is target, apply, cancel, reset, delete; cancel and reset stay empty. The target
    // is a plain pointer to a local, so no button may be clicked once the test body has ended.
    source.editCellActions = {&target,
                              ui::Action("applyAction:", &EditTarget::applyAction),
                              {},
                              {},
                              ui::Action("deletePreset:", &EditTarget::deletePreset)};
    source.isEditMode = true;
    showOutline(400);
    // Factory: Jazz (1), Rock (0); user: Mine, Zed; imported: Imported.
    struct Row {
        int row;
        bool reset;
        int tag;
    };
    // Factory rows count from 0 on their own, while user and imported rows share one count. Mine
    // is 0, Zed is 1, and Imported is 2 user presets plus its own index 0, so 2.
    for (const Row& r : std::vector<Row>{{1, true, 0}, {2, true, 1}, {4, false, 0}, {5, false, 1}, {7, false, 2}}) {
        SCOPED_TRACE(r.row);
        auto* cell = cellAt<OVPresetEditTableCellView>(r.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->resetButton->isHidden(), !r.reset);
        EXPECT_EQ(cell->deleteButton->isHidden(), r.reset);
        EXPECT_TRUE(cell->applyButton->isHidden());
        EXPECT_TRUE(cell->cancelButton->isHidden());
        EXPECT_FALSE(cell->textField()->isEditable());
        // The list needs one pointer type for all its elements, hence the cast on the delete
        // button. Hidden buttons are checked too, as each of them carries the row's tag.
        for (ui::Button* button : {cell->applyButton.get(), cell->cancelButton.get(), cell->resetButton.get(),
                                   static_cast<ui::Button*>(cell->deleteButton.get())}) {
            EXPECT_EQ(button->tag(), r.tag);
        }
    }
    // The buttons reach the controller's selectors.
    cellAt<OVPresetEditTableCellView>(7)->deleteButton->performClick(nullptr);
    // The apply button is hidden at this point, yet a click made in code still reaches the target.
    cellAt<OVPresetEditTableCellView>(4)->applyButton->performClick(nullptr);
    EXPECT_EQ(target.heard, (std::vector<std::string>{"delete 2", "apply"}));

    // The active preset's row is marked in edit mode too.
    OVEQPresetChangeAction(presets().presetWithIdentifier("Custom-mine")).execute();
    // The outline is made anew so that its rows are filled with "Mine" as the active preset.
    showOutline(400);
    EXPECT_EQ(cellAt<OVPresetEditTableCellView>(4)->state(), OVRowViewState::ovRowViewStateActive);
    EXPECT_EQ(cellAt<OVPresetEditTableCellView>(5)->state(), OVRowViewState::ovRowViewStateNormal);
}

TEST_F(OVPresetOutlineDataSourceTest, ExportRowsShowTheirMarksAndTheTopRowFollowsThem) {
    setImportsShown(true);
    auto listener = std::make_shared<Listener>();
    // The source keeps only weak references, so the local `listener` is what keeps the delegate
    // alive until the clicks below.
    source.exportCellDelegate = listener;
    source.presetExportCellDelegate = listener;
    source.isExportMode = true;
    // Rows: export, factory header, Rock, user header, Mine, imported header, Imported.
    struct Case {
        const char* name;
        std::vector<std::string> marks;
        std::vector<bool> marked; // Rock, Mine, Imported
        bool selectAll;
        bool exportEnabled;
    };
    // One mark is enough to enable export, but "select all" is on only when all three listed
    // presets are marked. The last case lists its marks in another order than the rows, so a match
    // by position would fail.
    const std::vector<Case> cases = {
        {"none", {}, {false, false, false}, false, false},
        {"one", {"Custom-mine"}, {false, true, false}, false, true},
        {"all", {"Custom-imported", "rock", "Custom-mine"}, {true, true, true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showOutline(400);
        // The marks change after the outline is up, so the reload has to refill the cells. The
        // groups must also stay expanded through it, since rows 2, 4 and 6 are read right after.
        source.presetIdentifiersForExport = c.marks;
        outline_->reloadData();
        auto* top = cellAt<OVExportCell>(0);
        ASSERT_TRUE(top);
        EXPECT_FALSE(top->descLabel->isHidden());
        EXPECT_TRUE(top->noPresetDescLabel->isHidden());
        EXPECT_EQ(top->selectAllButton->state() == ui::kControlStateValueOn, c.selectAll);
        EXPECT_EQ(top->exportButton->isEnabled(), c.exportEnabled);
        const int rows[] = {2, 4, 6};
        for (int i = 0; i < 3; ++i) {
            auto* cell = cellAt<OVPresetExportCell>(rows[i]);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->selectionCheckButton->state() == ui::kControlStateValueOn, c.marked[i]) << rows[i];
        }
    }
    // Pictures: a factory preset's own name in lower case, the default for the others.
    EXPECT_EQ(cellAt<OVPresetExportCell>(2)->imageName, std::optional<std::string>("rock"));
    EXPECT_EQ(cellAt<OVPresetExportCell>(4)->imageName, std::optional<std::string>("custom_preset"));
    // The rows report to the controller.
    cellAt<OVPresetExportCell>(4)->selectionCheckButton->performClick(nullptr);
    cellAt<OVExportCell>(0)->exportButton->performClick(nullptr);
    // The last case left everything marked, so the click on "Mine" turns its mark off and reports
    // a deselection, with its index 0 within the user group.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"deselect 0", "export"}));

    // Nothing to export: the tall row with its one line.
    source.presetListFilter = Filter::user;
    // The user filter now lists nothing, although `presetIdentifiersForExport` still holds three
    // marks. The empty look therefore follows the listed presets, not the marks.
    presets().deletePresetRecord(presets().presetRecord("Custom-mine"));
    showOutline(400);
    auto* empty = cellAt<OVExportCell>(0);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->noPresetDescLabel->isHidden());
    EXPECT_TRUE(empty->descLabel->isHidden());
    EXPECT_TRUE(empty->exportButton->isHidden());
    // The height is read from the outline's own layout, so this also shows that the outline used
    // the height the data source gave.
    EXPECT_EQ(outline_->rectOfRow(0).size.height, 183);
}

TEST_F(OVPresetOutlineDataSourceTest, TheListsLooksAreKept) {
    presets().installPreset(preset("bassboost", "Bass Boost", 3.0), OVEQPresetType::factory);
    source.allowOrvoPresetImport = true;
    setImportsShown(false);
    // The eight rows of 28 come to 224, so the whole list fits in the window's 260 and the picture
    // covers every row.
    showOutline(260);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("preset-outline-select"), kTolerance));

    // Only "Bass Boost" has no edit and no mark, so it is not in the export list. The top row of
    // 52 and six rows of 28 come to 220, which again fits. "Mine" stays unmarked, so the picture
    // holds both marked and unmarked rows.
    setImportsShown(true);
    source.isExportMode = true;
    source.presetIdentifiersForExport = {"rock", "Custom-imported"};
    showOutline(260);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("preset-outline-export"), kTolerance));
}

} // namespace
