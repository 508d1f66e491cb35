/*
 * Clicks the export list's controls and compares what a listener hears with what the controls
 * show. The first test takes a preset row's check box through its three states and then drops the
 * listener. The second works the row at the top of the list: its select-all box, its export
 * button, and the switch between the normal and the empty face.
 */
#include "app/eqpanels/OVPresetExportCell.h"

#include "app/eqpanels/OVExportCell.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Serves both kinds of cell and logs reports as text in the order they arrive, so one comparison
// checks content, order and count.
class Listener : public OVPresetExportCellDelegate, public OVExportCellDelegate {
public:
    void selectPresetRepresentedByCellView(OVPresetExportCell& cell) override {
        heard.push_back("select " + std::to_string(cell.presetIndex));
    }
    void deSelectPresetRepresentedByCellView(OVPresetExportCell& cell) override {
        heard.push_back("deselect " + std::to_string(cell.presetIndex));
    }
    void executeExportAction() override { heard.push_back("export"); }
    void selectAllPresetsForExport() override { heard.push_back("select all"); }
    void deSelectAllPresetsForExport() override { heard.push_back("deselect all"); }
    std::vector<std::string> heard;
};

using OVPresetExportCellTest = ui::test::UiTest;

TEST_F(OVPresetExportCellTest, AClickOnTheBoxMovesItOnOnceAndTellsTheDelegateWhich) {
    auto cell = OVPresetExportCell::makeCell();
    EXPECT_EQ(cell->presetIndex, -1);
    auto listener = std::make_shared<Listener>();
    cell->setDelegate(listener);
    cell->presetIndex = 3;
    struct Case {
        int before;
        int after;
        const char* heard;
    };
    for (const Case& c : std::vector<Case>{{ui::kControlStateValueOn, ui::kControlStateValueOff, "deselect 3"},
                                           {ui::kControlStateValueOff, ui::kControlStateValueOn, "select 3"},
                                           {ui::kControlStateValueMixed, ui::kControlStateValueOn, "select 3"}}) {
        SCOPED_TRACE(c.before);
        listener->heard.clear();
        cell->selectionCheckButton->setState(c.before);
        // If the button also advanced its own state, the action would start from the wrong value:
        // a box that was on would go off and then on again, and report a select.
        cell->selectionCheckButton->performClick(nullptr);
        EXPECT_EQ(cell->selectionCheckButton->state(), c.after);
        EXPECT_EQ(listener->heard, std::vector<std::string>{c.heard});
    }

    // The delegate is not kept alive by its rows.
    std::weak_ptr<Listener> gone = listener;
    // This was the sole strong reference, so the expiry below proves that the cell holds the
    // delegate weakly.
    listener.reset();
    EXPECT_TRUE(gone.expired());
    cell->selectionCheckButton->performClick(nullptr);
    // The last case left the box on, so a click with nobody listening still turns it off.
    EXPECT_EQ(cell->selectionCheckButton->state(), ui::kControlStateValueOff);
}

TEST_F(OVPresetExportCellTest, TheExportRowsTopReportsSelectAllAndExportAndSwitchesBetweenItsTwoFaces) {
    auto cell = OVExportCell::makeCell();
    auto listener = std::make_shared<Listener>();
    cell->setDelegate(listener);
    cell->setUpView();
    // Starting from off makes the first click a select-all and the second its opposite.
    cell->selectAllButton->setState(ui::kControlStateValueOff);
    cell->selectAllButton->performClick(nullptr); // now on
    cell->selectAllButton->performClick(nullptr); // now off
    cell->exportButton->performClick(nullptr);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"select all", "deselect all", "export"}));
    EXPECT_EQ(cell->exportButton->attributedTitle().string(), "Export");
    EXPECT_EQ(cell->descLabel->stringValue(), "Select to export");

    // The flags are in the order description, select-all, export, separator, empty notice; true
    // means shown.
    const auto shown = [&] {
        return std::vector<bool>{!cell->descLabel->isHidden(), !cell->selectAllButton->isHidden(),
                                 !cell->exportButton->isHidden(), !cell->horizontalSeparator->isHidden(),
                                 !cell->noPresetDescLabel->isHidden()};
    };
    cell->setUpEmptyView();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(cell->noPresetDescLabel->stringValue(), "No custom presets to export");
    // Going back from the empty face checks that the normal one shows its four parts again and
    // hides the notice.
    cell->setUpView();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, false}));

    listener.reset();
    // Nothing is compared here: the step passes if a click without a listener simply returns.
    cell->exportButton->performClick(nullptr);
}

} // namespace
