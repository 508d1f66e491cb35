/*
 * Puts a real column into a window and reads its cells back to check how the parent entry shapes
 * them. The fixture owns the window and the column for one test. Each case swaps the parent and
 * lists the same two collections, so a difference in cell kind, logo radius or header can come
 * from the parent alone.
 */
#include "app/browser/OVRadioColumn.h"

#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/radio/RadioCollection.h"

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Names each entry after its permalink, so "tags/jazz" reads "N tags/jazz" in a cell or header and
// a mismatch shows which entry was used.
OVLibraryItems collections(std::vector<std::string> permalinks) {
    OVLibraryItems made;
    for (const auto& permalink : permalinks) {
        made.push_back(RadioCollection::make(fnd::Value{{"permalink", permalink}, {"name", "N " + permalink}}));
    }
    return made;
}

class RadioColumnTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 577), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        column = OVRadioColumn::make();
        window->contentView()->addSubview(column->columnContainerView);
    }
    // The column goes before the window that hosts its container view, and both go before the base
    // fixture's own teardown.
    void TearDown() override {
        column.reset();
        window.reset();
        UiTest::TearDown();
    }
    // Lays out the rows before asking for the view; a view of another class comes back as null,
    // which the test asserts against.
    OVColumnTableCellView* cellAt(int row) {
        column->tableView->layoutVisibleRows();
        return dynamic_cast<OVColumnTableCellView*>(column->tableView->viewAtColumn(0, row, false));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVRadioColumn> column;
};

// The rows' kind and logo shape come from the entry the column lists: circles under a root entry, squares under
// the tags list, rounded corners under any other collection.
TEST_F(RadioColumnTest, RowsFollowTheEntryTheyList) {
    auto root = std::make_shared<OVRadioLibraryRootItem>();
    root->setName("Countries");
    struct Case {
        const char* name;
        OVLibraryItem parent;
        const char* cell;
        double radius;
        std::string header;
    };
    const Case cases[] = {
        {"root entry", root, OVRadioColumn::kRadioCellIdentifier, 16, "Select Countries"},
        {"tags", collections({"file://tags.json"})[0], OVRadioColumn::kTagCellIdentifier, 0,
         "Select N file://tags.json"},
        {"category", collections({"categories/x"})[0], OVRadioColumn::kRadioCellIdentifier, 3, "Select N categories/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One column serves all the cases, so the previous rows are cleared and the new parent is
        // in place before showItems fills the header and cells from it.
        column->clear();
        column->parent = c.parent;
        column->showItems(collections({"tags/jazz", "tags/blues"}));
        EXPECT_EQ(column->headerTitle->stringValue(), c.header);
        auto* cell = cellAt(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->identifier(), c.cell);
        EXPECT_EQ(cell->textField()->stringValue(), "N tags/jazz");
        EXPECT_DOUBLE_EQ(dynamic_cast<OVRoundedImageView*>(cell->imageView().get())->cornerRadius(), c.radius);
    }
}

} // namespace
