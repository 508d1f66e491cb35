#include "app/browser/OViTunesAlbumsColumn.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVResponderChainView.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::NamedItem;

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

class OViTunesAlbumsColumnTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 577), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        column = OViTunesAlbumsColumn::make();
        window->contentView()->addSubview(column->columnContainerView);
        column->delegate = browser;
    }
    void TearDown() override {
        column.reset();
        window.reset();
        UiTest::TearDown();
    }
    OVColumnTableCellView* cellAt(int row) {
        column->tableView->layoutVisibleRows();
        return dynamic_cast<OVColumnTableCellView*>(column->tableView->viewAtColumn(0, row, false));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OViTunesAlbumsColumn> column;
    std::shared_ptr<SelectingBrowser> browser = std::make_shared<SelectingBrowser>();
};

TEST_F(OViTunesAlbumsColumnTest, RowsAddUpUntilClearedUnderAHeaderNamedAfterTheParent) {
    column->showItems({NamedItem::make("Blue"), NamedItem::make("Kind of Blue")});
    EXPECT_EQ(column->headerTitle->stringValue(), "") << "no parent, no title";
    auto albums = std::make_shared<OVLocalLibraryRootItem>();
    albums->setName("Albums");
    column->parent = albums;
    column->showItems({NamedItem::make("Abbey Road")});
    EXPECT_EQ(column->tableView->numberOfRows(), 3);
    EXPECT_EQ(column->headerTitle->stringValue(), "Select Albums");
    OVColumnTableCellView* cell = cellAt(2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->identifier(), OViTunesAlbumsColumn::kCellIdentifier);
    EXPECT_EQ(cell->textField()->stringValue(), "Abbey Road");
    auto* art = dynamic_cast<OVRoundedImageView*>(cell->imageView().get());
    ASSERT_NE(art, nullptr);
    EXPECT_DOUBLE_EQ(art->cornerRadius(), art->frame().size.width / 2) << "round under a section's entry";

    column->clear();
    EXPECT_EQ(column->tableView->numberOfRows(), 0);
    EXPECT_EQ(column->headerTitle->stringValue(), "");
}

TEST_F(OViTunesAlbumsColumnTest, AHeaderClickFocusesTheTableAndRowsSelectAndDragOutAsIdentifiers) {
    column->showItems({NamedItem::make("a1"), NamedItem::make("a2")});
    window->makeFirstResponder(nullptr);
    const ui::Rect header = column->headerView->convertRectToView(column->headerView->bounds(), nullptr);
    column->headerView->mouseDown(
        ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, {header.midX(), header.midY()}, window->windowNumber()));
    EXPECT_EQ(window->firstResponder(), column->tableView.get());

    column->tableView->selectRowIndexes(ui::IndexSet{1}, false);
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"select a2", "open a2"}));
    ASSERT_NE(cellAt(1), nullptr);
    EXPECT_EQ(cellAt(1)->state, OVRowViewState::ovRowViewStateActive);

    ui::Pasteboard pasteboard("test-album-rows");
    ASSERT_TRUE(column->tableViewWriteRowsWithIndexes(*column->tableView, ui::IndexSet{0, 1}, pasteboard));
    auto data = pasteboard.dataForType(OViTunesAlbumsColumn::kCustomType);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(OVDragIdentifierArchive::read(*data), (std::vector<std::string>{"a1", "a2"}));
}

} // namespace
