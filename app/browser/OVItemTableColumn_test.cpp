/*
 * Runs the same scenarios against the radio column and the albums column, checking what both get
 * from their shared base. The fixture puts a newly made column in a real window and gives it a
 * browser that records its calls. Each test then sets a parent, shows items, and reads the result
 * back from the table, the header or a pasteboard. The parent has to be set before the items are
 * shown, because the header title and the logo shape follow from it.
 */
#include "app/browser/OVItemTableColumn.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVRadioColumn.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OViTunesAlbumsColumn.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVResponderChainView.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::NamedItem;

// Records both callbacks in one list, so a test can check the order between selecting and opening
// as well as the items.
class SelectingBrowser : public OVMusicLibraryColumnDelegate {
public:
    void didSelectItem(const OVLibraryItem& item, OVMusicLibraryColumn&) override {
        calls.push_back("select " + item->identifier());
    }
    void loadItemContents(const OVLibraryItem& item, OVMusicLibraryColumn&) override {
        calls.push_back("open " + item->identifier());
    }
    std::vector<std::string> calls;
};

// One column under test. The name ends up in the test's own name, so it must be unique and made of
// letters, digits or underscores.
struct ColumnKind {
    const char* name;
    std::function<std::shared_ptr<OVItemTableColumn>()> make;
    // An entry of the source's section, as the column's parent.
    std::function<OVLibraryItem()> sectionEntry;
};

// Sets only the name; the identifier and the source type stay unset, so a column can tell such an
// entry by its class but not by its identifier.
template <class Entry>
OVLibraryItem sectionEntry() {
    auto entry = std::make_shared<Entry>();
    entry->setName("Countries");
    return entry;
}

// Every one-table column behaves alike in what the shared column does.
class ItemTableColumnTest : public ui::test::UiTest, public ::testing::WithParamInterface<ColumnKind> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 577), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        column = GetParam().make();
        // The column has to be in the window before a header click can move the window's first
        // responder to the table.
        window->contentView()->addSubview(column->columnContainerView);
        column->delegate = browser;
    }
    void TearDown() override {
        // The column goes before its window, and both are gone before the base class tears down.
        column.reset();
        window.reset();
        UiTest::TearDown();
    }
    OVColumnTableCellView* cellAt(int row) {
        // Rows just added may have no cell yet, so they are laid out before one is asked for. The
        // result is null when there is no cell or it is of another class.
        column->tableView->layoutVisibleRows();
        return dynamic_cast<OVColumnTableCellView*>(column->tableView->viewAtColumn(0, row, false));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVItemTableColumn> column;
    std::shared_ptr<SelectingBrowser> browser = std::make_shared<SelectingBrowser>();
};

TEST_P(ItemTableColumnTest, RowsAddUpUntilClearedUnderAHeaderNamedAfterTheParent) {
    column->showItems({NamedItem::make("Blue"), NamedItem::make("Kind of Blue")});
    EXPECT_EQ(column->headerTitle->stringValue(), "") << "no parent, no title";
    auto albums = std::make_shared<OVLocalLibraryRootItem>();
    albums->setName("Albums");
    column->parent = albums;
    // Adds to the two rows shown before: 2 + 1 = 3, which puts the new album at row 2.
    column->showItems({NamedItem::make("Abbey Road")});
    EXPECT_EQ(column->tableView->numberOfRows(), 3);
    EXPECT_EQ(column->headerTitle->stringValue(), "Select Albums");
    ASSERT_NE(cellAt(2), nullptr);
    EXPECT_EQ(cellAt(2)->textField()->stringValue(), "Abbey Road");

    column->clear();
    EXPECT_EQ(column->tableView->numberOfRows(), 0);
    EXPECT_EQ(column->headerTitle->stringValue(), "");
}

TEST_P(ItemTableColumnTest, AHeaderClickFocusesTheTableAndRowsSelectAndDragOutAsIdentifiers) {
    column->showItems({NamedItem::make("a1"), NamedItem::make("a2")});
    EXPECT_EQ(column->topView, column->headerView);
    // Takes the focus away first, so the check below passes only if the click itself moved it to
    // the table.
    window->makeFirstResponder(nullptr);
    const ui::Rect header = column->headerView->convertRectToView(column->headerView->bounds(), nullptr);
    column->headerView->mouseDown(
        ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, {header.midX(), header.midY()}, window->windowNumber()));
    EXPECT_EQ(window->firstResponder(), column->tableView.get());

    column->tableView->selectRowIndexes(ui::IndexSet{1}, false);
    // Row 1 is the second item, a2; the browser hears of the selection first and of the opening
    // second.
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"select a2", "open a2"}));
    EXPECT_TRUE(column->selectedIndices().contains(1));
    ASSERT_NE(cellAt(1), nullptr);
    EXPECT_EQ(cellAt(1)->state, OVRowViewState::ovRowViewStateActive);
    column->tableView->selectRowIndexes(ui::IndexSet{0}, false);
    EXPECT_EQ(cellAt(1)->state, OVRowViewState::ovRowViewStateNormal) << "one selected row at a time";
    EXPECT_EQ(cellAt(0)->state, OVRowViewState::ovRowViewStateActive);

    ui::Pasteboard pasteboard("test-one-table-rows");
    // Calls the delegate method directly, without a drag. Only row 0 is selected by now, yet both
    // identifiers are expected: the rows written are those passed in, not the selection.
    ASSERT_TRUE(column->tableViewWriteRowsWithIndexes(*column->tableView, ui::IndexSet{0, 1}, pasteboard));
    auto data = pasteboard.dataForType(OVItemTableColumn::kCustomType);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(OVDragIdentifierArchive::read(*data), (std::vector<std::string>{"a1", "a2"}));
}

// The logo's shape follows the entry the column lists: round under a section's entry, square under the tags list,
// rounded corners under anything else; the placeholder shows until a logo comes.
TEST_P(ItemTableColumnTest, LogosTakeTheShapeOfTheListedEntry) {
    struct Case {
        const char* name;
        OVLibraryItem parent;
        double radius;
    };
    const Case cases[] = {
        {"section entry", GetParam().sectionEntry(), 16},
        {"tags", NamedItem::make(OVItemTableColumn::kTagsPermalink), 0},
        {"collection", NamedItem::make("42"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the rows would add up, and row 0 would still be the one from the first
        // case.
        column->clear();
        column->parent = c.parent;
        column->showItems({NamedItem::make("Abbey Road")});
        OVColumnTableCellView* cell = cellAt(0);
        ASSERT_NE(cell, nullptr);
        auto* logo = dynamic_cast<OVRoundedImageView*>(cell->imageView().get());
        ASSERT_NE(logo, nullptr);
        EXPECT_DOUBLE_EQ(logo->cornerRadius(), c.radius);
        EXPECT_EQ(logo->image(), ui::Image::named(OVItemTableColumn::kPlaceholderImage));
    }
}

// Each test runs once per column, so three tests and two columns give six runs, with names ending
// in /Radio or /Albums.
INSTANTIATE_TEST_SUITE_P(Columns, ItemTableColumnTest,
                         ::testing::Values(ColumnKind{"Radio", [] { return OVRadioColumn::make(); },
                                                      sectionEntry<OVRadioLibraryRootItem>},
                                           ColumnKind{"Albums", [] { return OViTunesAlbumsColumn::make(); },
                                                      sectionEntry<OVLocalLibraryRootItem>}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
