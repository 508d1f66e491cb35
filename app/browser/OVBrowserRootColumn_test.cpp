/*
 * Checks the row arithmetic of a root column on its own and the removal of children inside a real
 * outline. The first tests build small trees with node() and call the column directly, with no
 * outline behind it. The removal test lets the fixture build sections, removes children of the
 * local header, then compares the remaining names, the rows the fake column recorded and the row
 * the outline has selected.
 */
#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/testsupport/SourceOutlineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using browser::test::SourceOutlineTest;
using Type = OVMusicDataStoreType;

OVBrowserRootNodeRef node(std::vector<OVBrowserRootNodeRef> children = {}) {
    // Children are held strongly by the new node but point back to it weakly, so a test must keep
    // the returned root in a variable while it uses the tree. Without arguments the result is a
    // leaf.
    auto made = std::make_shared<OVBrowserRootNode>();
    for (const auto& child : children) {
        OVBrowserRootNode::addChild(made, child);
    }
    return made;
}

TEST(OVBrowserRootColumnTest, RowCountsTheExpandedSubtreeOrTheRowsDownToTheTarget) {
    OVBrowserRootColumn column;
    auto parent = node({node(), node(), node()});
    // The node itself counts, 1 + 3 leaves = 4. With a target the count ends at it, target
    // included: parent, first child, second child = 3. A node that is its own target gives 0.
    EXPECT_EQ(column.rowCount(parent, nullptr), 4);
    EXPECT_EQ(column.rowCount(parent, parent->childNodes[1]), 3);
    EXPECT_EQ(column.rowCount(parent, parent), 0);
    auto deep = node({node({node(), node()}), node()});
    EXPECT_EQ(column.rowCount(deep, nullptr), 5);
    EXPECT_EQ(column.rowCount(deep, deep->childNodes[1]), 5); // 1 + the first child's three rows + the target
}

TEST(OVBrowserRootColumnTest, TheBaseAnswersItsDefaults) {
    OVBrowserRootColumn column;
    auto parent = node({node(), node()});
    // child() with a null parent looks in rootNodes, so the tree has to be registered here for the
    // child(0, nullptr) check below.
    column.rootNodes = {parent};
    EXPECT_EQ(column.heightOfRow(parent), 30.0);
    EXPECT_EQ(column.heightOfRow(parent->childNodes[0]), 30.0);
    EXPECT_FALSE(column.shouldSelectItem(parent));
    EXPECT_TRUE(column.shouldSelectItem(parent->childNodes[1]));
    EXPECT_EQ(column.child(1, parent), parent->childNodes[1]);
    EXPECT_EQ(column.child(2, parent), nullptr);
    EXPECT_EQ(column.child(-1, parent), nullptr);
    EXPECT_EQ(column.child(0, nullptr), parent);
    EXPECT_EQ(column.focusView(), nullptr);
    EXPECT_EQ(column.rectOfNode(parent).size.height, 0.0); // no outline
}

TEST(OVBrowserRootColumnTest, ShiftingDownThenUpKeepsTheRememberedRows) {
    browser::test::FakeRootColumn column(Type::OVMusicDataStoreTypeLocal, "local", {0});
    column.selectedIndices = ui::IndexSet{2, 5};
    column.shiftSelectionDown(3);
    EXPECT_EQ(column.selectedIndices, (ui::IndexSet{5, 8}));
    column.shiftSelectionUp(3);
    EXPECT_EQ(column.selectedIndices, (ui::IndexSet{2, 5}));
}

class OVBrowserRootColumnRemovalTest : public SourceOutlineTest {};

// Playlists go from the local section's header (its four children); a leaf section may stand above or below it.
TEST_F(OVBrowserRootColumnRemovalTest, RemovedChildrenGoAndTheNeighbouringRowIsSelected) {
    struct Case {
        const char* what;
        bool radioAbove;
        bool musicLibraryBelow;
        ui::IndexSet indexes;
        std::vector<std::string> left;
        ui::IndexSet removedRows;
        int selected;
    };
    const Case cases[] = {
        {"middle block: the row now at the block's place", true, false, {1, 2}, {"local0.0", "local0.3"}, {3, 4}, 3},
        {"last rows: the row above the block", true, false, {2, 3}, {"local0.0", "local0.1"}, {4, 5}, 3},
        {"every child: the row above the header", true, false, {0, 1, 2, 3}, {}, {2, 3, 4, 5}, 0},
        {"another source follows: the row above it", false, true, {3}, {"local0.0", "local0.1", "local0.2"}, {4}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Section> sections;
        if (c.radioAbove) {
            sections.push_back({Type::OVMusicDataStoreTypeRadio, "radio", {0}});
        }
        sections.push_back({Type::OVMusicDataStoreTypeLocal, "local", {4}});
        if (c.musicLibraryBelow) {
            sections.push_back({Type::OVMusicDataStoreTypeITunes, "music", {0}});
        }
        build(sections);
        auto local = source->rootColumnHash.at(Type::OVMusicDataStoreTypeLocal);
        auto* fake = static_cast<browser::test::FakeRootColumn*>(local.get());
        auto header = local->rootNodes[0];
        // Starts without a selection, so the selected row checked at the end can only come from
        // the removal.
        outline().deselectAll();
        // With radio above, the header is row 1 and its children rows 2 to 5, so indexes {1, 2}
        // are rows 3 and 4, and the old row 5 moves up to 3. Without radio the header is row 0, so
        // index 3 is row 4; the music row then takes that place, and row 3 is selected instead.
        local->removeChildNodes(c.indexes, header);
        std::vector<std::string> left;
        for (const auto& child : header->childNodes) {
            left.push_back(*child->name);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(fake->removedRows, c.removedRows);
        EXPECT_EQ(outline().selectedRow(), c.selected);
    }
}

} // namespace
