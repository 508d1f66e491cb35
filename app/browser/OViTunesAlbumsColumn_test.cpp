/*
 * Checks the corner radius of the album art for three kinds of parent entry, using a real column
 * inside a window. One column serves all the cases, so each pass clears it, sets the parent, shows
 * one item and lays out the table before looking at the cell.
 */
#include "app/browser/OViTunesAlbumsColumn.h"

#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using browser::test::NamedItem;

class OViTunesAlbumsColumnTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 577), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        column = OViTunesAlbumsColumn::make();
        window->contentView()->addSubview(column->columnContainerView);
    }
    void TearDown() override {
        // The column is released before the window that holds its container view, and both go
        // before the base fixture's own teardown.
        column.reset();
        window.reset();
        UiTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OViTunesAlbumsColumn> column;
};

// The art's shape follows the entry the column lists: round under a section's entry, square under the tags list,
// rounded corners under a playlist.
TEST_F(OViTunesAlbumsColumnTest, ArtTakesTheShapeOfTheListedEntry) {
    auto albums = std::make_shared<OVLocalLibraryRootItem>();
    albums->setName("Albums");
    struct Case {
        const char* name;
        OVLibraryItem parent;
        double radius;
    };
    const Case cases[] = {
        {"section entry", albums, 16},
        {"tags", NamedItem::make(OViTunesAlbumsColumn::kTagsPermalink), 0},
        {"playlist", NamedItem::make("42"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // showItems appends, so without this the previous case's album would still be in row 0,
        // the row examined below.
        column->clear();
        // Set before the item is shown, because fillRow reads the parent when it shapes the art.
        column->parent = c.parent;
        column->showItems({NamedItem::make("Abbey Road")});
        // Lays out the rows so that their cells exist: the lookup below passes false and would not
        // create one.
        column->tableView->layoutVisibleRows();
        auto* cell = dynamic_cast<OVColumnTableCellView*>(column->tableView->viewAtColumn(0, 0, false));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->identifier(), OViTunesAlbumsColumn::kCellIdentifier);
        auto* art = dynamic_cast<OVRoundedImageView*>(cell->imageView().get());
        ASSERT_NE(art, nullptr);
        EXPECT_DOUBLE_EQ(art->cornerRadius(), c.radius);
    }
}

} // namespace
