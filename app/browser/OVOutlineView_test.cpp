/*
 * Exercises the outline in a window with a local source and three children, checking cell states
 * and row counts. Focus is moved through the window, so the responder overrides run as they do in
 * use.
 */
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVOutlineView.h"
#include "app/browser/testsupport/SourceOutlineTest.h"

#include "platform/ui/Button.h"

#include <gtest/gtest.h>

namespace {

using State = OVRowViewState;
using Type = OVMusicDataStoreType;

class OVOutlineViewTest : public browser::test::SourceOutlineTest {
protected:
    State stateOf(int row) {
        // A row without a root cell reads as normal too, the same as an unmarked cell.
        auto* cell = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, row, false));
        return cell ? cell->state : State::ovRowViewStateNormal;
    }
};

TEST_F(OVOutlineViewTest, SelectedCellsFollowTheKeyboardFocus) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {3}}});
    // Row 0 is the source and rows 1 to 3 are its children, so this selects the second child.
    outline().selectRowIndexes(ui::IndexSet{2}, false);
    window->makeFirstResponder(&outline());
    EXPECT_EQ(stateOf(2), State::ovRowViewStateActive);
    EXPECT_EQ(stateOf(1), State::ovRowViewStateNormal);
    window->makeFirstResponder(window->contentView().get());
    EXPECT_EQ(stateOf(2), State::ovRowViewStateDeActive);
}

TEST_F(OVOutlineViewTest, TheExpandButtonTogglesItsNodeAndNoDisclosureButtonIsMade) {
    build({{Type::OVMusicDataStoreTypeLocal, "local", {3}}});
    EXPECT_EQ(outline().makeViewWithIdentifier(ui::OutlineView::kDisclosureButtonKey, nullptr), nullptr);
    ui::Button button;
    outline().expand(&button); // no node: nothing
    EXPECT_EQ(outline().numberOfRows(), 4);
    button.cell()->setRepresentedObject(ui::OutlineView::Item(nodeAt(0)));
    outline().expand(&button);
    // Collapsing hides the three children, taking 4 rows to 1; the next click brings them back.
    EXPECT_EQ(outline().numberOfRows(), 1);
    outline().expand(&button);
    EXPECT_EQ(outline().numberOfRows(), 4);
}

} // namespace
