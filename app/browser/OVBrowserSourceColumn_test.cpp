/*
 * Drives the source column through a real outline in a window, with a fake root column per section
 * that records its calls. Each test has the fixture build sections from lists of child counts, one
 * number per root node, so {2, 0} is a header with two children followed by a leaf. Clicks and
 * drops then go in at the outline, and the checks read what reached the sections, their browsers
 * and the outline's selection.
 */
#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/testsupport/SourceOutlineTest.h"

#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using browser::test::FakeRootColumn;
using Type = OVMusicDataStoreType;

class OVBrowserSourceColumnTest : public browser::test::SourceOutlineTest {
protected:
    // The cast holds because the fixture fills the sections with fakes; at() throws for a type the
    // test did not build.
    FakeRootColumn& section(Type type) { return static_cast<FakeRootColumn&>(*source->rootColumnHash.at(type)); }
    std::string topLevelChild(int index) {
        auto item = source->outlineViewChild(outline(), index, nullptr);
        auto node = std::static_pointer_cast<OVBrowserRootNode>(item);
        // A dash stands for a missing node as well as for one without a name, so an index out of
        // range shows up as plain text.
        return node && node->name ? *node->name : "-";
    }
    // Button 0 is the ordinary click that selects; the context menu test passes 1 for the right
    // button.
    void clickRow(int row, int button = 0) { headless().click(*window, pointInRow(row), button); }
};

TEST_F(OVBrowserSourceColumnTest, TopLevelIndexesMapToTheSectionsByTheirRootNodeCounts) {
    struct Case {
        std::vector<int> radio, local, music;
        std::vector<std::string> children;
    };
    // The second case has 2 + 1 + 3 = 6 top-level nodes: index 2 is the only local one, and index
    // 3 starts the music section.
    for (const Case& c : {Case{{0}, {0}, {0}, {"radio0", "local0", "music0"}},
                          Case{{0, 0}, {0}, {0, 0, 0}, {"radio0", "radio1", "local0", "music0", "music1", "music2"}}}) {
        build({{Type::OVMusicDataStoreTypeRadio, "radio", c.radio},
               {Type::OVMusicDataStoreTypeLocal, "local", c.local},
               {Type::OVMusicDataStoreTypeITunes, "music", c.music}});
        std::vector<std::string> children;
        const int count = source->outlineViewNumberOfChildrenOfItem(outline(), nullptr);
        for (int index = 0; index < count; ++index) {
            children.push_back(topLevelChild(index));
        }
        EXPECT_EQ(children, c.children);
        // The count itself is the first index past the end, where no section may answer.
        EXPECT_EQ(topLevelChild(count), "-");
    }
}

TEST_F(OVBrowserSourceColumnTest, OnlyOneSectionKeepsASelectionAndLeavingOneClosesItsColumns) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {0, 0}}, {Type::OVMusicDataStoreTypeITunes, "music", {0}}});
    // Rows 0 and 1 are the two local root nodes and row 2 is the music one, so the second click
    // stays in the section and the third leaves it.
    clickRow(0);
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeLocal).selectedIndices, ui::IndexSet{0});
    clickRow(1); // same section: nothing is cleared
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeLocal).selectedIndices, ui::IndexSet{1});
    // The browsers stand in the order in which the sections were built, so index 0 is the local
    // one. Its empty call list proves that moving within the section closed no columns.
    EXPECT_EQ(browsers[0]->vm().calls, std::vector<std::string>{});
    clickRow(2);
    EXPECT_TRUE(section(Type::OVMusicDataStoreTypeLocal).selectedIndices.isEmpty());
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeLocal).calls.back(), "deselectAll");
    EXPECT_EQ(browsers[0]->vm().calls, std::vector<std::string>{"reset"}); // its columns closed
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeITunes).selectedIndices, ui::IndexSet{2});
    EXPECT_EQ(source->selectedSourceType(), Type::OVMusicDataStoreTypeITunes);
}

TEST_F(OVBrowserSourceColumnTest, NothingIsSelectedWhileTheOutlineIsNotSelectableOrTheRowHasChildren) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {2, 0}}});
    outline().setSelectable(false);
    // Row 0 is the header, rows 1 and 2 its children and row 3 the childless second root node. The
    // same row is clicked again at the end, which shows that only the selectable flag held it
    // back.
    clickRow(3);
    EXPECT_TRUE(outline().selectedRowIndexes().isEmpty());
    EXPECT_EQ(source->selectedSourceType(), std::nullopt);
    outline().setSelectable(true);
    clickRow(0); // the header of two children
    EXPECT_TRUE(outline().selectedRowIndexes().isEmpty());
    clickRow(3);
    EXPECT_EQ(outline().selectedRow(), 3);
}

// Every section is asked by its area, the first one too; below the last rows the last section answers.
TEST_F(OVBrowserSourceColumnTest, RightClicksGetTheMenuOfTheSectionUnderThePointerAndNeverTheKeyboard) {
    build({{Type::OVMusicDataStoreTypeRadio, "radio", {1}},
           {Type::OVMusicDataStoreTypeLocal, "local", {2}},
           {Type::OVMusicDataStoreTypeITunes, "music", {1}}});
    ASSERT_EQ(outline().numberOfRows(), 7);
    // Moves the keyboard away from the outline first; otherwise the last check could not tell
    // whether a right click had taken it.
    window->makeFirstResponder(window->contentView().get());
    std::vector<std::string> shown;
    {
        // Catches the menus while this block lasts, so their titles can be compared afterwards in
        // click order.
        ui::TableView::ScopedContextMenuPresenter presenter(
            [&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&, ui::View&) { shown.push_back(menu->title()); });
        // Radio has rows 0 and 1, local rows 2 to 4 and music rows 5 and 6, so rows 1, 3 and 6 lie
        // in one section each.
        clickRow(1, 1);
        clickRow(3, 1);
        clickRow(6, 1);
        const ui::Rect last = outline().rectOfRow(6);
        // A point 40 below the last row lies in no section's area, and reaches music because it is
        // past that section's end.
        headless().click(*window, outline().convertPointToView({last.midX(), last.maxY() + 40}, nullptr), 1);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"radio", "local", "music", "music"}));
    EXPECT_NE(window->firstResponder(), &outline());
}

TEST_F(OVBrowserSourceColumnTest, KeyPressesReachEverySection) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {0}}, {Type::OVMusicDataStoreTypeITunes, "music", {0}}});
    source->keyDown(ui::Event());
    // Both are reached because the first fake does not report the key as handled; a section that
    // did would end the round.
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeLocal).calls, std::vector<std::string>{"keyDown"});
    EXPECT_EQ(section(Type::OVMusicDataStoreTypeITunes).calls, std::vector<std::string>{"keyDown"});
}

TEST_F(OVBrowserSourceColumnTest, ClearingTheSelectionEmptiesEverySectionAndClosesEveryBrowser) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {0}}, {Type::OVMusicDataStoreTypeITunes, "music", {0}}});
    // Only the local section remembers a row, yet the music section must get the same calls:
    // clearing does not depend on what was selected.
    section(Type::OVMusicDataStoreTypeLocal).selectedIndices = ui::IndexSet{0};
    source->clearSelection();
    for (const auto& browser : browsers) {
        EXPECT_TRUE(browser->root()->selectedIndices.isEmpty());
        EXPECT_EQ(browser->root()->calls, std::vector<std::string>{"deselectAll"});
        EXPECT_EQ(browser->vm().calls, std::vector<std::string>{"reset"});
    }
}

// Drops reach the section of a leaf only, with the row's index inside its section.
TEST_F(OVBrowserSourceColumnTest, DropsOnANodeWithChildrenAreRefusedAndLeavesGoToTheirSection) {
    build({{Type::OVMusicDataStoreTypeRadio, "radio", {0}}, {Type::OVMusicDataStoreTypeLocal, "local", {2}}});
    ui::DraggingInfo info(std::make_shared<ui::Pasteboard>("columns-drop"), ui::kDragOperationCopy, nullptr,
                          window.get());
    auto& local = section(Type::OVMusicDataStoreTypeLocal);
    // Row 0 is the radio node, row 1 the local header, rows 2 and 3 its children. The header is
    // refused by the source column itself, which is why the local section has recorded no call.
    EXPECT_EQ(source->outlineViewValidateDrop(outline(), info, outline().itemAtRow(1), -1), ui::kDragOperationNone);
    EXPECT_TRUE(local.calls.empty());
    EXPECT_EQ(source->outlineViewValidateDrop(outline(), info, nullptr, 0), ui::kDragOperationNone);
    // The leaf's answer comes from its section; the copy operation is the fake's reply passed back
    // unchanged.
    EXPECT_EQ(source->outlineViewValidateDrop(outline(), info, outline().itemAtRow(3), -1), ui::kDragOperationCopy);
    EXPECT_EQ(local.calls, std::vector<std::string>{"validateDrop"});
    EXPECT_TRUE(source->outlineViewAcceptDrop(outline(), info, outline().itemAtRow(3), -1));
    EXPECT_EQ(local.droppedAt, 3 - 1 - 1); // the row, less one, less the radio section's root node
}

} // namespace
