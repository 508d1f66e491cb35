/*
 * Drives the preset outline's controller through selection, renaming, deletion, reset, export and
 * import, and checks the rows, the store and the calls to the host. The OutlineTest fixture puts
 * the controller's view in a window over an EqualizerPanelWorld, with a RecordingHost as its
 * delegate. Tests set flags, filter or presets, call setMode() and render, and then find rows by
 * preset name, since filters and extra rows shift the indexes. Answers to modal alerts must be
 * queued before the action that opens the alert. Delayed work needs the world's clock moved on and
 * then a turn of the main run loop.
 */
#include "app/eqpanels/OVOutlineViewController.h"

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVHoverButton.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVExportCell.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/OVPresetExportCell.h"
#include "app/eqpanels/OVPresetNode.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/mainwindow/OVRouter.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// Raised when a test starts and again when it ends, so that a task left over in the run loop can
// tell that its fixture is gone. A task queued at 1 finds 2 after TearDown() and returns. It lives
// outside the fixture because it has to be readable after the fixture is destroyed.
int alertEpoch = 0;

// Counts instead of flags let a test tell one request from a repeated one.
class RecordingHost : public OVPresetOutlineViewDelegate {
public:
    void collapseEqualizerView() override { ++collapses; }
    void outlineViewSingleClick() override { ++singleClicks; }
    void exitPresetEditMode() override { ++editExits; }
    void unhideEditButton() override { ++editButtonShows; }
    int collapses = 0;
    int singleClicks = 0;
    int editExits = 0;
    int editButtonShows = 0;
};

// The world's presets: factory "Device" (device01, active) and "Rock", the computer's "Jazz" (type 1, listed
// first) and the user's "Mine"; the outline alone in a window of the browser's size.
class OutlineTest : public testing::Test {
protected:
    void SetUp() override {
        ++alertEpoch;
        controller = std::make_shared<OVOutlineViewController>();
        controller->equalizerVM = std::make_shared<OVEqualizerVM>();
        controller->setDelegate(host);
        // Asked again whenever the controller needs the answer, so a test can change the field and
        // call setMode() to make the import row come or go.
        controller->hasEarlierEditionPresets = [this] { return earlierEditionPresets; };
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 300, 269}, ui::Window::kBorderless);
        window->contentView()->addSubview(controller->view());
        window->makeKeyAndOrderFront();
        render();
    }
    // Runs before the fixture's members are destroyed, so a leftover alert task sees the new
    // number and never touches them.
    void TearDown() override { ++alertEpoch; }

    // Needed after a rebuild of the rows, before a test reads their positions or fetches existing
    // cells.
    void render() {
        window->contentView()->layoutSubtreeIfNeeded();
        window->display();
    }
    ui::OutlineView& outline() { return *controller->ovOutlineView(); }
    OVPresetStore& presets() { return world.effects().effects().presets(); }
    // Asks the store, not the outline, so a test can check the applied preset apart from the
    // selected row.
    std::string activeIdentifier() {
        return presets().activePreset(world.effects().effects().store())->presetIdentifier();
    }
    // Changes the store only. Tests that look for the new row afterwards go through enterMode()
    // first, which rebuilds the list.
    void addPreset(const std::string& identifier, const std::string& name, OVEQPresetType type) {
        presets().installPreset(
            fnd::Value{{"PresetIdentifier", identifier},
                       {"PresetName", name},
                       {"PresetVersion", "1"},
                       {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}, {"5", 1.0}}}}}},
            type);
    }
    void addUserPreset(const std::string& identifier, const std::string& name) {
        addPreset(identifier, name, OVEQPresetType::user);
    }
    // The row's preset name as the list resolves it, "" for headers and the export row.
    std::string nameAtRow(int row) {
        auto node = controller->nodeAtRow(row);
        // The export row has no children, so the check for a preset type is what keeps it out.
        if (!node || node->hasChildren() || !node->presetType) {
            return {};
        }
        auto preset = controller->presetForNode(*node);
        return preset ? preset->presetName() : std::string();
    }
    int rowNamed(const std::string& name) {
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            if (nameAtRow(row) == name) {
                return row;
            }
        }
        // Tests also use -1 as proof that a preset is no longer listed. Row 0 is never a preset in
        // these lists, which is why they assert a result above 0.
        return -1;
    }
    // A click on the row's left part (clear of the edit buttons), in the window's coordinates.
    void clickRow(int row) {
        const ui::Rect rect = outline().rectOfRow(row);
        const ui::Point point = outline().convertPointToView({rect.minX() + 40, rect.midY()}, nullptr);
        world.effects().headless().click(*window, point);
    }
    void enterMode(bool edit, bool exportMode) {
        // setMode() reads both flags, so they are set before it; render() then gives the new rows
        // their places.
        controller->isEditMode = edit;
        controller->isExportMode = exportMode;
        controller->setMode();
        render();
    }

    // Answers the next custom alerts in turn with these button indexes, recording their titles.
    void answerAlerts(std::vector<size_t> answers) {
        if (answers.empty()) {
            return;
        }
        // Queued for the modal mode only, so the task waits until an alert runs its own loop. The
        // action that opens the alert blocks in that loop, which is why the answers must be queued
        // first.
        fnd::RunLoop::main().perform(
            [this, answers, epoch = alertEpoch] {
                // Checked before any member is used, since this may point to a destroyed fixture
                // by now.
                if (epoch != alertEpoch) {
                    return;
                }
                ui::Window* modal = ui::Application::shared().modalWindow();
                auto* alert = modal ? dynamic_cast<OVCustomAlertWindowController*>(modal->delegate()) : nullptr;
                if (!alert || !modal->isVisible()) {
                    // No alert is up yet, or the last one is already closing. The same answers are
                    // queued again for a later turn, so none is used up.
                    answerAlerts(answers);
                    return;
                }
                alertTitles.push_back(alert->alertTitle());
                // The rest is queued before the click, because the click can end this alert and
                // open the next within the same call. With {1, 0} the first title is recorded, {0}
                // is queued, and then button 1 is clicked. An empty rest queues nothing, which
                // ends the chain.
                answerAlerts(std::vector<size_t>(answers.begin() + 1, answers.end()));
                alert->buttonsArray.at(answers.front())->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // Declared first, so it is built before the controller and destroyed after it and the window.
    EqualizerPanelWorld world;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<OVOutlineViewController> controller;
    std::shared_ptr<ui::Window> window;
    bool earlierEditionPresets = false;
    std::vector<std::string> alertTitles;
};

// ---- The active row.

TEST_F(OutlineTest, TheActivePresetsRowIsSelectedAndSitsOneLowerUnderTheImportRow) {
    // The import row needs both the offer and the host's permission. With both, it takes row 1 and
    // pushes Jazz to 2 and Device to 3; if either is missing, Device stays at 2. The cases share
    // one controller, so the last one also checks that the selection moves back from 3 to 2 when
    // the import row goes away.
    struct Case {
        const char* name;
        bool importOffered;
        bool allowImport;
        int expectedRow;
    };
    // Rows under all: 0 "Orvo Presets", 1 Jazz, 2 Device, ... ; the import row goes first in the group.
    for (const Case& c : {Case{"no import row", false, true, 2}, Case{"import row", true, true, 3},
                          Case{"import not allowed by the host", true, false, 2}}) {
        SCOPED_TRACE(c.name);
        earlierEditionPresets = c.importOffered;
        controller->allowOrvoPresetImport = c.allowImport;
        controller->presetListFilter = OVPresetListFilter::all;
        controller->setMode();
        render();
        EXPECT_EQ(outline().selectedRow(), c.expectedRow);
        EXPECT_EQ(nameAtRow(c.expectedRow), "Device");
        EXPECT_EQ(controller->lastSelectedRow, c.expectedRow);
    }
}

TEST_F(OutlineTest, EachFilterSelectsTheActiveRowOnlyWhenItListsIt) {
    // Mine is a user preset and no favourite, so the first two filters list it and the third does
    // not.
    world.applyPreset("Mine");
    struct Case {
        OVPresetListFilter filter;
        bool listed;
    };
    for (const Case& c : {Case{OVPresetListFilter::all, true}, Case{OVPresetListFilter::user, true},
                          Case{OVPresetListFilter::favorites, false}}) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        controller->presetListFilter = c.filter;
        // Clears what the previous filter left selected or remembered. Otherwise an old selection
        // could pass for a new one, or spoil the -1 expected under favourites.
        outline().deselectAll();
        controller->lastSelectedRow = -1;
        controller->setMode();
        render();
        if (c.listed) {
            EXPECT_EQ(nameAtRow(outline().selectedRow()), "Mine");
        } else {
            EXPECT_EQ(outline().selectedRow(), -1);
        }
    }
    enterMode(true, false);
    EXPECT_EQ(controller->activePresetNode(), nullptr) << "edit mode selects nothing";
}

// The mark is the cell's own: it must sit on the active preset's row and on no other, wherever the filter and the
// import row put that row.
TEST_F(OutlineTest, OnlyTheActivePresetsRowShowsTheActiveMark) {
    // Gives the favourites filter a row to show, for the last case.
    presets().presetWithIdentifier("rock")->setIsfavorite(true);
    world.effects().effects().store().save();
    struct Case {
        const char* name;
        OVPresetListFilter filter;
        bool importRow;
        const char* active;
    };
    for (const Case& c : {Case{"all", OVPresetListFilter::all, false, "Device"},
                          Case{"all with the import row", OVPresetListFilter::all, true, "Device"},
                          Case{"all, the computer's own", OVPresetListFilter::all, true, "Jazz"},
                          Case{"user", OVPresetListFilter::user, false, "Mine"},
                          Case{"favourites", OVPresetListFilter::favorites, false, "Rock"}}) {
        SCOPED_TRACE(c.name);
        // The preset is applied before setMode(), so the rebuilt list has to find the active row
        // anew. Under the import row that is 2 for Jazz and 3 for Device.
        world.applyPreset(c.active);
        earlierEditionPresets = c.importRow;
        controller->allowOrvoPresetImport = true;
        controller->presetListFilter = c.filter;
        controller->lastSelectedRow = -1;
        controller->setMode();
        render();
        const int activeRow = rowNamed(c.active);
        ASSERT_GE(activeRow, 0);
        std::vector<int> marked;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            // Rows with another kind of cell give null and are left out of the check.
            auto* cell = dynamic_cast<OVCustomTableCellView*>(outline().viewAtColumn(0, row, false));
            if (cell && cell->state() == OVRowViewState::ovRowViewStateActive) {
                ASSERT_NE(cell->selectionTickImageView, nullptr);
                EXPECT_FALSE(cell->selectionTickImageView->isHidden()) << "row " << row;
                EXPECT_NE(cell->selectionTickImageView->image(), nullptr);
                marked.push_back(row);
            } else if (cell && cell->selectionTickImageView) {
                EXPECT_TRUE(cell->selectionTickImageView->isHidden()) << "row " << row;
            }
        }
        // Comparing the whole list catches a missing mark as well as a second one.
        EXPECT_EQ(marked, std::vector<int>{activeRow});
        EXPECT_EQ(outline().selectedRow(), activeRow);
    }
}

TEST_F(OutlineTest, SelectingARowAppliesItsPresetOnlyWhenItIsNotActive) {
    int executed = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver("OVActionExecutedNotification", nullptr,
                                                                            nullptr, [&](const auto&) { ++executed; });
    const int rock = rowNamed("Rock");
    ASSERT_GT(rock, 0);
    // Selecting a row in code applies its preset just as a click does, so no mouse event is needed
    // here.
    outline().selectRowIndexes(ui::IndexSet::withIndex(rock), false);
    EXPECT_EQ(activeIdentifier(), "rock");
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(controller->lastSelectedRow, rock);

    // Rebuilding selects Rock's row once more. The count must stay at 1, or each change of mode
    // would run the action again.
    controller->setMode(); // selects the active row again
    EXPECT_EQ(executed, 1) << "the active preset is not applied again";
}

TEST_F(OutlineTest, AClickOnAnInactiveProgramsListPicksTheRowWithOneSelectionChange) {
    int changes = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::OutlineView::kSelectionDidChangeNotification, &outline(), nullptr, [&](const auto&) { ++changes; });
    // Makes the click arrive while the program is inactive, where both the first-click handling
    // and the normal click could pick the row. A single change shows that the row is not selected
    // twice.
    ui::Application::shared().deactivate();
    const int rock = rowNamed("Rock");
    clickRow(rock);
    EXPECT_EQ(outline().selectedRow(), rock);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(activeIdentifier(), "rock");
    EXPECT_EQ(host->singleClicks, 1) << "the normal click follows";
}

// ---- Edits.

TEST_F(OutlineTest, RenamingResolvesThePresetByItsRowAndRefusesATakenName) {
    // A second user preset gives a wrongly resolved row something to hit: the last check would
    // then find Alpha renamed.
    addUserPreset("Custom-alpha", "Alpha");
    enterMode(true, false);
    const int mineRow = rowNamed("Mine");
    ASSERT_GT(mineRow, 0);
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline().viewAtColumn(0, mineRow, true));
    ASSERT_NE(cell, nullptr);

    // This index names the row being renamed and applyAction() works on it. It is set by hand
    // because the test starts the rename without a click.
    controller->previousSelectedPresetIndex = mineRow;
    controller->beginRenamingRow(mineRow);
    EXPECT_FALSE(cell->applyButton->isHidden());
    EXPECT_TRUE(cell->deleteButton->isHidden());
    EXPECT_EQ(controller->lastPresetName(), "Mine");

    // Taken: the alert, and the row stays in rename state.
    cell->textField()->setStringValue("Rock");
    answerAlerts({0});
    controller->applyAction(cell->applyButton.get());
    EXPECT_EQ(alertTitles, std::vector<std::string>{"Preset already exist"});
    // The index still names Mine, so the user can correct the text and apply again, and the store
    // keeps the old name.
    EXPECT_EQ(controller->previousSelectedPresetIndex, mineRow);
    EXPECT_EQ(presets().presetWithIdentifier("Custom-mine")->presetName(), "Mine");

    // Unchanged: no alert, the rename just ends.
    cell->textField()->setStringValue("Mine");
    controller->applyAction(cell->applyButton.get());
    EXPECT_EQ(alertTitles.size(), 1u);
    EXPECT_EQ(controller->previousSelectedPresetIndex, -1);
    EXPECT_TRUE(cell->applyButton->isHidden());

    // Free: the preset of that row (not the one a stale tag would name) takes it.
    controller->previousSelectedPresetIndex = mineRow;
    controller->beginRenamingRow(mineRow);
    cell->textField()->setStringValue("Zulu");
    controller->applyAction(cell->applyButton.get());
    EXPECT_EQ(presets().presetWithIdentifier("Custom-mine")->presetName(), "Zulu");
    EXPECT_EQ(presets().presetWithIdentifier("Custom-alpha")->presetName(), "Alpha");
}

TEST_F(OutlineTest, AClickInEditModeRenamesUserRowsOnlyAndFocusLeavingEndsIt) {
    // Edit mode lists a factory preset only when its gains differ from the factory ones.
    world.setPresetGains("Rock", {{"2", 6.0f}}); // an edited factory row to click on
    enterMode(true, false);
    const int rockRow = rowNamed("Rock");
    const int mineRow = rowNamed("Mine");
    ASSERT_GT(rockRow, 0);
    ASSERT_GT(mineRow, 0);

    clickRow(rockRow);
    EXPECT_EQ(controller->previousSelectedPresetIndex, -1) << "factory presets are only reset";

    clickRow(mineRow);
    EXPECT_EQ(controller->previousSelectedPresetIndex, mineRow);
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline().viewAtColumn(0, mineRow, false));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->textField()->isEditable());
    cell->textField()->setStringValue("Half-typed");

    // The focus goes elsewhere (the outline, as a click on empty space gives it): the typing is dropped.
    window->makeFirstResponder(&outline());
    EXPECT_EQ(controller->previousSelectedPresetIndex, -1);
    EXPECT_FALSE(cell->textField()->isEditable());
    EXPECT_EQ(cell->textField()->stringValue(), "Mine");
    EXPECT_EQ(presets().presetWithIdentifier("Custom-mine")->presetName(), "Mine");
}

TEST_F(OutlineTest, DeleteAsksAndOnlyYesDeletesFallingBackToDevice01WhenActive) {
    addUserPreset("Custom-alpha", "Alpha");
    // Mine has to be the active preset, or deleting it would not need the fallback.
    world.applyPreset("Mine");
    enterMode(true, false);
    const int mineRow = rowNamed("Mine");
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline().viewAtColumn(0, mineRow, true));
    ASSERT_NE(cell, nullptr);

    answerAlerts({0}); // No
    controller->deletePreset(cell->deleteButton.get());
    EXPECT_EQ(alertTitles, std::vector<std::string>{"Delete preset"});
    // After No the preset and its row are unchanged, so the same cell can be used for the second
    // try.
    EXPECT_TRUE(presets().presetWithIdentifier("Custom-mine"));

    answerAlerts({1}); // Yes
    controller->deletePreset(cell->deleteButton.get());
    EXPECT_FALSE(presets().presetWithIdentifier("Custom-mine"));
    EXPECT_TRUE(presets().presetWithIdentifier("Custom-alpha"));
    // The deleted preset was active, so another one must take its place at once: the constant
    // names device01.
    EXPECT_EQ(activeIdentifier(), OVOutlineViewController::kFallbackPresetIdentifier);
    EXPECT_EQ(host->editExits, 0) << "Alpha is still there to edit";
    EXPECT_EQ(rowNamed("Mine"), -1);
}

TEST_F(OutlineTest, DeletingTheLastEditablePresetEndsEditMode) {
    enterMode(true, false);
    const int mineRow = rowNamed("Mine");
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline().viewAtColumn(0, mineRow, true));
    ASSERT_NE(cell, nullptr);
    // Button 1 confirms the deletion. Mine was the only row to edit, so a second alert follows,
    // and button 0 closes it. With only one answer queued, that second alert would stay open and
    // the test would hang.
    answerAlerts({1, 0});
    controller->deletePreset(cell->deleteButton.get());
    EXPECT_EQ(alertTitles.size(), 2u);
    EXPECT_EQ(host->editExits, 1);
}

TEST_F(OutlineTest, ResetRestoresTheFactoryGainsWithoutAsking) {
    // Copied before the edit, so the reset can be compared with the true factory gains.
    const fnd::Value factory = presets().presetWithIdentifier("rock")->gainlist();
    world.setPresetGains("Rock", {{"2", 9.0f}, {"5", -7.0f}});
    // Stops the test if the edit did not register, since there would be no Rock row to reset.
    ASSERT_EQ(controller->equalizerVM->factoryPresetDisplayList(), 1) << "Rock keeps its factory gains to reset to";
    enterMode(true, false);
    const int row = rowNamed("Rock");
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(outline().viewAtColumn(0, row, true));
    ASSERT_NE(cell, nullptr);
    controller->resetPreset(cell->resetButton.get());
    EXPECT_TRUE(alertTitles.empty());
    EXPECT_EQ(presets().presetWithIdentifier("rock")->gainlist(), factory);
    // With its gains back to the factory ones Rock no longer counts as edited, so its row leaves
    // the list.
    EXPECT_EQ(rowNamed("Rock"), -1) << "no longer edited";
}

// ---- Export.

TEST_F(OutlineTest, MarksKeepTheirOrderAndTheExportWritesOneFileEach) {
    addUserPreset("Custom-alpha", "Alpha");
    enterMode(false, true);
    // The export node comes first among the parents, which puts the export cell in row 0.
    EXPECT_TRUE(controller->parentNodes->front()->isExportNode());
    const int mine = rowNamed("Mine");
    const int alpha = rowNamed("Alpha");
    auto* mineCell = dynamic_cast<OVPresetExportCell*>(outline().viewAtColumn(0, mine, true));
    auto* alphaCell = dynamic_cast<OVPresetExportCell*>(outline().viewAtColumn(0, alpha, true));
    ASSERT_TRUE(mineCell && alphaCell);
    // Mine is marked before Alpha, and the list must show that order, since the export writes the
    // files in it.
    controller->selectPresetRepresentedByCellView(*mineCell);
    controller->selectPresetRepresentedByCellView(*alphaCell);
    EXPECT_EQ(controller->presetIdentifiersForExport, (std::vector<std::string>{"Custom-mine", "Custom-alpha"}));
    auto* exportCell = dynamic_cast<OVExportCell*>(outline().viewAtColumn(0, 0, true));
    ASSERT_NE(exportCell, nullptr);
    EXPECT_TRUE(exportCell->exportButton->isEnabled());
    EXPECT_EQ(exportCell->selectAllButton->state(), 1) << "every listed preset is marked";

    // One mark of two remains: the select-all button goes to 0.
    controller->deSelectPresetRepresentedByCellView(*mineCell);
    EXPECT_EQ(controller->presetIdentifiersForExport, std::vector<std::string>{"Custom-alpha"});
    EXPECT_EQ(exportCell->selectAllButton->state(), 0);

    // Starts with Alpha already marked and must end with 2 marks, not 3, because the old ones are
    // cleared first.
    controller->selectAllPresetsForExport();
    EXPECT_EQ(controller->presetIdentifiersForExport.size(), 2u);
    // HOME is the test's own temporary home.
    const std::string folder = std::string(std::getenv("HOME")) + "/exports";
    std::filesystem::create_directories(folder);
    controller->exportFolder = folder;
    controller->executeExportAction();
    EXPECT_EQ(host->collapses, 1);
    // The files carry the presets' names, not their identifiers.
    EXPECT_TRUE(std::filesystem::exists(folder + "/Mine.json"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Alpha.json"));

    controller->setMode();
    EXPECT_TRUE(controller->presetIdentifiersForExport.empty()) << "a new mode drops the marks";
}

TEST_F(OutlineTest, AnImportedFileBecomesAListedPreset) {
    const std::string folder = std::string(std::getenv("HOME")) + "/files";
    std::filesystem::create_directories(folder);
    const std::string good = folder + "/Warm.json";
    {
        std::FILE* file = std::fopen(good.c_str(), "w");
        std::fputs(R"({"PresetName": "Warm", "PresetDisplayName": "Warm", "PresetType": 2,
                       "PresetDetails": {"2": 3.0, "5": -1.5}})",
                   file);
        // Closed before the import starts, so the buffered text is in the file when the importer
        // reads it.
        std::fclose(file);
    }
    // Set before the import, which would otherwise ask for a file with nobody there to choose one.
    ui::OpenPanel::setScriptedAnswer(std::vector<std::string>{good});
    controller->importPresetFromFile();
    // The import may finish on a later turn of the run loop. The loop stops as soon as the row
    // appears and gives up after 10 turns, so a failed import cannot hang the test.
    for (int turn = 0; turn < 10 && rowNamed("Warm") < 0; ++turn) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_GT(rowNamed("Warm"), 0) << "the list shows the new preset";

    // The scripted answer is static and would otherwise carry over into later tests.
    ui::OpenPanel::clearScriptedAnswer();
}

// ---- The import reveal.

TEST_F(OutlineTest, ImportedPresetsFadeInAfterAFifthOfASecondWithTheNotice) {
    addPreset("Custom-old", "Old One", OVEQPresetType::imported);
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
    controller->showImportedPresets();
    // Right after the call the router already reports the alert and the host has shown its edit
    // button, while the notice itself does not exist yet.
    EXPECT_TRUE(controller->animate);
    EXPECT_TRUE(OVRouter::sharedRouter().isShowingImportAlert());
    EXPECT_EQ(host->editButtonShows, 1);
    EXPECT_FALSE(controller->presetImportAlert());
    world.advance(0.1);
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(controller->animate) << "not yet";
    // The clock is now at 0.1 + 0.15 = 0.25 seconds, past the delay of 0.2; the first check at 0.1
    // was before it.
    world.advance(0.15);
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(controller->animate);
    ASSERT_TRUE(controller->presetImportAlert());
    // Called directly in place of closing the notice's window. It clears the router's flag and has
    // the host collapse its view.
    controller->willCloseWindow();
    EXPECT_FALSE(OVRouter::sharedRouter().isShowingImportAlert());
    EXPECT_EQ(host->collapses, 1);
}

TEST_F(OutlineTest, AnImportThatBroughtNothingShowsNoNotice) {
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
    // No imported preset was added, so nothing may appear even after a full second, five times the
    // delay of the reveal, and the router must not be left reporting an alert.
    controller->showImportedPresets();
    world.advance(1.0);
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(controller->presetImportAlert());
    EXPECT_FALSE(OVRouter::sharedRouter().isShowingImportAlert());
}

} // namespace
