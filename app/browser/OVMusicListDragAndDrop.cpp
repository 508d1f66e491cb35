/*
 * Puts dragged song rows on the pasteboard and decides what a drop on the table does. A drag from
 * here passes through writeRows and dragWillBegin; validateDrop then answers what is offered,
 * acceptDrop carries it out, and dragEnded forgets the drag. Whether rows come from this table is
 * judged by sourceDragIndex_ alone: the drop side here does not read the row archive back. In both
 * drop methods the editor is checked first, then files, then rows.
 */
#include "app/browser/OVMusicListDragAndDrop.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListSortMenu.h"
#include "app/media/OVDragAndDropService.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

OVMusicListDragAndDrop::OVMusicListDragAndDrop(OVMusicListColumn& column) : column_(column) {}

bool OVMusicListDragAndDrop::writeRows(const ui::IndexSet& rows, ui::Pasteboard& pasteboard) {
    const bool fromMusicLibrary = column_.sourceType == OVMusicDataStoreType::OVMusicDataStoreTypeITunes;
    const std::string type = fromMusicLibrary ? kITunesCustomType : kCustomType;
    const auto& contents = column_.dataContents();
    std::vector<std::string> identifiers;
    identifiers.reserve(rows.count());
    for (size_t row : rows) {
        // A row past the end or an empty entry is skipped, not refused: rows 2 and 40 of a
        // six-song list still carry the song at 2, while row 40 alone leaves nothing to write.
        if (row < contents.size() && contents[row]) {
            identifiers.push_back(contents[row]->identifier());
        }
    }
    if (identifiers.empty()) {
        return false;
    }
    // The same writer as the drop side's checked reader: a list too long to be read back is not offered.
    auto archive = OVDragIdentifierArchive::write(identifiers);
    if (!archive) {
        return false;
    }
    // The pasteboard is touched only once an archive exists, so both refusals above leave its
    // earlier content in place.
    pasteboard.declareTypes({type});
    return pasteboard.setData(std::move(*archive), type);
}

void OVMusicListDragAndDrop::dragWillBegin(const ui::IndexSet& rows) {
    sourceDragIndex_ = rows.isEmpty() ? kNoDrag : static_cast<int64_t>(rows.firstIndex());
}

void OVMusicListDragAndDrop::dragEnded() {
    // A source row left behind would let a later drag of foreign rows pass as a move of that row.
    sourceDragIndex_ = kNoDrag;
    destDragIndex_ = kNoDrag;
}

ui::DragOperation OVMusicListDragAndDrop::validateDrop(ui::DraggingInfo& info) {
    // Without the library's editor nothing a drop asks for could happen, so nothing is offered.
    auto editor = column_.libraryActionDelegate.lock();
    if (!editor || !editor->canEditSelectedCollection()) {
        return ui::kDragOperationNone;
    }
    // Files come before the source row, so they need only an editable collection, not a user
    // playlist.
    if (OVDragAndDropService::mediaURLsFromPasteboard(info)) {
        return ui::kDragOperationCopy;
    }
    if (sourceDragIndex_ == kNoDrag) {
        return ui::kDragOperationNone;
    }
    return editor->isUserPlaylistSelected() ? ui::kDragOperationMove : ui::kDragOperationNone;
}

bool OVMusicListDragAndDrop::acceptDrop(ui::DraggingInfo& info, ui::TableView& table, int row) {
    auto editor = column_.libraryActionDelegate.lock();
    if (!editor || !editor->canEditSelectedCollection()) {
        return false;
    }
    if (OVDragAndDropService::mediaURLsFromPasteboard(info)) {
        auto paths = OVDragAndDropService::filenamesFromPasteboard(info.draggingPasteboard());
        if (!paths) {
            return false;
        }
        // The collecting may outlast the editor, so only a weak reference travels with it. The
        // true returned below means that the drop was taken; with no media found or the editor
        // gone, nothing is imported.
        std::weak_ptr<OVMusicLocalLibraryAction> weakEditor = editor;
        OVDragAndDropService::collectMediaFiles(std::move(*paths), [weakEditor, row](OVDragAndDropService::Items items) {
            auto target = weakEditor.lock();
            if (target && !items.empty()) {
                target->importDroppedFiles(items, row);
            }
        });
        return true;
    }
    if (!editor->isUserPlaylistSelected() || sourceDragIndex_ == kNoDrag) {
        return false;
    }
    // The source's entry is taken out before it goes back in: below it, every place is one less.
    int64_t destination = sourceDragIndex_ < row ? row - 1 : row;
    // Stored before the refusal, so destDragIndex also tells the place of a refused drop: row 1
    // dropped at 2 gives 1.
    destDragIndex_ = destination;
    if (destination == sourceDragIndex_) {
        return false;
    }
    // At least 0, since clamp needs an upper bound no lower than its lower one, even for an empty
    // table.
    const int64_t lastIndex = std::max(table.numberOfRows() - 1, 0);
    destDragIndex_ = std::clamp<int64_t>(destination, 0, lastIndex);
    // Clamping can lead back to the source: of five rows, row 4 dropped at 9 gives 8, then 4.
    if (destDragIndex_ == sourceDragIndex_) {
        return false;
    }
    table.beginUpdates();
    editor->moveItem(sourceDragIndex_, destDragIndex_);
    table.endUpdates();
    return true;
}

bool OVMusicListDragAndDrop::showsDropFeedback() {
    auto source = column_.actionSource.lock();
    return source && source->sortType() == OVMusicListSortMenu::kCustomOrder;
}
