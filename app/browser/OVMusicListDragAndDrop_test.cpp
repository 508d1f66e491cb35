/*
 * Drives the song table's drag and drop through the column's table callbacks, with pasteboards
 * filled as a real drag would fill them. The checks follow a drag's course: what dragged rows
 * write, what a drop is offered, where a move ends, how files are imported and when drop feedback
 * shows. What reached the library is read from the editor's call log, so a refused drop must leave
 * that log empty. Each test shows its songs first, because writing rows needs a list to take
 * identifiers from.
 */
#include "app/browser/OVMusicListDragAndDrop.h"
#include "app/browser/OVMusicListSortMenu.h"
#include "app/browser/testsupport/SongListTest.h"
#include "app/controls/OVCustomTableView.h"
#include "app/media/OVDragAndDropService.h"
#include "app/settings/OVConstants.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Drag = OVMusicListDragAndDrop;

// Adds dragging helpers to the song list fixture, which supplies the column, window, editor and
// action source used below.
class OVMusicListDragAndDropTest : public browser::test::SongListTest {
protected:
    // Files are playable media, OtherFiles a text file that is no media, and Rows a row archive
    // written by the column itself.
    enum class Carries { Files, OtherFiles, Rows };

    std::shared_ptr<ui::DraggingInfo> drag(Carries carries) {
        auto pasteboard = std::make_shared<ui::Pasteboard>("test-drag");
        switch (carries) {
        case Carries::Files:
            pasteboard->setFilenames({"/music/new one.mp3", "/music/new two.flac"});
            break;
        case Carries::OtherFiles:
            pasteboard->setFilenames({"/music/notes.txt"});
            break;
        case Carries::Rows:
            // Row 1 has to exist by now: before a list of at least two songs is shown, writeRows
            // would refuse and the pasteboard would stay empty.
            column->dragAndDrop().writeRows({1}, *pasteboard);
            break;
        }
        // The table is named as the dragging source in every case, even for "rows from elsewhere";
        // what makes rows local is the earlier dragWillBegin, not this argument.
        return std::make_shared<ui::DraggingInfo>(pasteboard, ui::kDragOperationEvery, column->tableView.get(),
                                                  window.get());
    }
    Drag& dnd() { return column->dragAndDrop(); }
};

// The identifiers go out in row order under the source's type, as an archive of strings.
TEST_F(OVMusicListDragAndDropTest, DraggedRowsCarryTheirIdentifiersInRowOrder) {
    struct Case {
        OVMusicDataStoreType source;
        const char* type;
    };
    for (const Case& c : {Case{OVMusicDataStoreType::OVMusicDataStoreTypeLocal, Drag::kCustomType},
                          Case{OVMusicDataStoreType::OVMusicDataStoreTypeITunes, Drag::kITunesCustomType}}) {
        SCOPED_TRACE(c.type);
        column->sourceType = c.source;
        show(songs(6));
        ui::Pasteboard pasteboard("test-rows");
        // The rows are given as 5, 2 on purpose: the index set is walked upwards, so the archive
        // must hold "s2" before "s5".
        ASSERT_TRUE(column->tableViewWriteRowsWithIndexes(*column->tableView, {5, 2}, pasteboard));
        // Exactly one type is declared, so a reader can tell the two sources apart by the type
        // alone.
        EXPECT_EQ(pasteboard.types(), std::vector<std::string>{c.type});
        auto data = pasteboard.dataForType(c.type);
        ASSERT_TRUE(data);
        auto value = OVConstants::unarchiveObject(*data);
        ASSERT_TRUE(value && value->isArray());
        EXPECT_EQ(*value, fnd::Value(fnd::Array{fnd::Value("s2"), fnd::Value("s5")}));
    }
    // Row 40 lies past the six songs, so no identifier is left and the write is refused.
    ui::Pasteboard empty("test-empty");
    EXPECT_FALSE(column->tableViewWriteRowsWithIndexes(*column->tableView, {40}, empty));
}

// Each case sets the editor, the two answers it gives, the pasteboard's content and whether the
// drag began here. Files need an editable collection only; rows need a user playlist and a known
// source row as well.
TEST_F(OVMusicListDragAndDropTest, DropsOfferCopyForFilesAndMoveOnlyWithinAPlaylistInItsOwnOrder) {
    struct Case {
        const char* name;
        bool editor;
        bool editable;
        bool userPlaylist;
        Carries carries;
        bool startedHere;
        ui::DragOperation expected;
    };
    const Case cases[] = {
        {"files on a playlist", true, true, false, Carries::Files, false, ui::kDragOperationCopy},
        {"files on Most Played", true, false, false, Carries::Files, false, ui::kDragOperationNone},
        {"unplayable files", true, true, true, Carries::OtherFiles, false, ui::kDragOperationNone},
        {"rows from elsewhere", true, true, true, Carries::Rows, false, ui::kDragOperationNone},
        {"rows within custom order", true, true, true, Carries::Rows, true, ui::kDragOperationMove},
        {"rows within a sorted list", true, true, false, Carries::Rows, true, ui::kDragOperationNone},
        {"rows without an editor", false, true, true, Carries::Rows, true, ui::kDragOperationNone},
        {"files without an editor", false, true, true, Carries::Files, false, ui::kDragOperationNone},
    };
    show(songs(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->editable = c.editable;
        editor->userPlaylist = c.userPlaylist;
        // A null pointer here leaves the column's weak delegate empty, so its lock fails just as
        // it does once the editor is gone.
        column->libraryActionDelegate = c.editor ? editor : nullptr;
        // Clears the source row of the case before, so that startedHere alone decides whether one
        // is known.
        dnd().dragEnded();
        if (c.startedHere) {
            // Of several dragged rows the lowest stands for the drag, so 3 and 1 give 1.
            dnd().dragWillBegin({3, 1});
            EXPECT_EQ(dnd().sourceDragIndex(), 1);
        }
        auto info = drag(c.carries);
        EXPECT_EQ(column->tableViewValidateDrop(*column->tableView, *info, 2, ui::TableViewDropOperation::Above),
                  c.expected);
        // What was not offered must be refused by acceptDrop too, as it checks the conditions for
        // itself. The offered drops are not carried out here, which is why the call log stays
        // empty to the end.
        if (c.expected == ui::kDragOperationNone) {
            EXPECT_FALSE(column->tableViewAcceptDrop(*column->tableView, *info, 2, ui::TableViewDropOperation::Above));
        }
    }
    EXPECT_TRUE(editor->calls.empty());
}

// The moved row's entry is taken out first: from above, the drop row counts one less. A drop on its own place is
// refused and one past the end lands on the last index.
TEST_F(OVMusicListDragAndDropTest, AMoveGoesToTheRowBeforeTheDropRowWhenItComesFromAbove) {
    struct Case {
        int64_t source;
        int dropRow;
        bool taken;
        int64_t destination;
    };
    // With five songs, 1 dropped at 4 gives 4 - 1 = 3, while 3 dropped at 1 comes from below and
    // stays 1. Dropping 1 at 1 or at 2 both mean its own place. Dropping 0 at 9 gives 8, cut to
    // the last index 4.
    const Case cases[] = {
        {1, 4, true, 3}, {1, 1, false, 1}, {1, 2, false, 1}, {1, 0, true, 0},
        {3, 1, true, 1}, {1, 5, true, 4}, {0, 9, true, 4},  {4, 5, false, 4},
    };
    editor->userPlaylist = true;
    show(songs(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.dropRow));
        editor->calls.clear();
        dnd().dragWillBegin(ui::IndexSet::withIndex(static_cast<size_t>(c.source)));
        // The pasteboard carries row 1 whatever the source is; the move goes by the index given to
        // dragWillBegin, not by the archive.
        auto info = drag(Carries::Rows);
        EXPECT_EQ(column->tableViewAcceptDrop(*column->tableView, *info, c.dropRow, ui::TableViewDropOperation::Above),
                  c.taken);
        // Holds for refused drops as well, since the destination is recorded before the refusal.
        EXPECT_EQ(dnd().destDragIndex(), c.destination);
        const std::vector<std::string> expected =
            c.taken ? std::vector<std::string>{"move " + std::to_string(c.source) + " " + std::to_string(c.destination)}
                    : std::vector<std::string>{};
        EXPECT_EQ(editor->calls, expected);
        dnd().dragEnded();
        EXPECT_EQ(dnd().sourceDragIndex(), Drag::kNoDrag);
        EXPECT_EQ(dnd().destDragIndex(), Drag::kNoDrag);
    }
}

TEST_F(OVMusicListDragAndDropTest, DroppedFilesAreImportedAtTheDropRow) {
    show(songs(3));
    auto info = drag(Carries::Files);
    ASSERT_TRUE(column->tableViewAcceptDrop(*column->tableView, *info, 2, ui::TableViewDropOperation::Above));
    // acceptDrop returns before the files are collected, so the import has to be waited for.
    EXPECT_TRUE(fnd::test::eventually([&] { return !editor->calls.empty(); }, 60));
    // Two media files were dropped at row 2, and both numbers must reach the editor.
    EXPECT_EQ(editor->calls, std::vector<std::string>{"import 2 at 2"});
}

TEST_F(OVMusicListDragAndDropTest, DropFeedbackShowsOnlyInTheListsOwnOrder) {
    show(songs(3));
    for (int64_t sort : {OVMusicListSortMenu::kSortByName, OVMusicListSortMenu::kCustomOrder}) {
        source->sort = sort;
        const bool custom = sort == OVMusicListSortMenu::kCustomOrder;
        EXPECT_EQ(column->customTableShowsDropFeedback(), custom);
        // The table's own feedback style has to agree with the column's answer: None in a sorted
        // list, something else in the list's own order.
        EXPECT_EQ(column->tableView->draggingDestinationFeedbackStyle() == ui::TableView::DraggingDestinationFeedbackStyle::None,
                  !custom);
    }
    // With the action source gone its order cannot be asked, and the answer falls back to no
    // feedback, though the last order was the custom one.
    column->actionSource.reset();
    EXPECT_FALSE(column->customTableShowsDropFeedback());
}

} // namespace
