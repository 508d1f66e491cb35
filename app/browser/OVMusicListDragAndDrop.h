#pragma once

#include "platform/ui/DraggingInfo.h"
#include "platform/ui/IndexSet.h"

#include <cstdint>
#include <string>

namespace ui {
class Pasteboard;
class TableView;
} // namespace ui

class OVMusicListColumn;

// The song table as a drag source and a drop target. Rows dragged out carry their identifiers, in row order, as a
// keyed archive under "CustomType" (or "iTunesCustomType" from the Music library); files dropped from the desktop
// are added to the library; rows of a playlist in its own order move within it. The library changes are the
// library action delegate's; without one nothing is offered or taken. The column owns it; main thread.
class OVMusicListDragAndDrop {
public:
    static constexpr const char* kCustomType = "CustomType";
    static constexpr const char* kITunesCustomType = "iTunesCustomType";
    static constexpr int64_t kNoDrag = -1;

    explicit OVMusicListDragAndDrop(OVMusicListColumn& column);

    // The row dragged out of this table (the lowest of the dragged rows), and where a move goes; -1 when none.
    int64_t sourceDragIndex() const { return sourceDragIndex_; }
    int64_t destDragIndex() const { return destDragIndex_; }

    // The dragged rows' identifiers in ascending row order, archived under the source's type; false (nothing
    // written) when the rows cannot be archived.
    bool writeRows(const ui::IndexSet& rows, ui::Pasteboard& pasteboard);
    void dragWillBegin(const ui::IndexSet& rows);
    void dragEnded();
    // None, copy (files) or move (a row of this table within a playlist in its own order).
    ui::DragOperation validateDrop(ui::DraggingInfo& info);
    // Files: imported at the drop row once their folders are walked. A move: to the row before the drop row when
    // it comes from above, refused onto its own place, kept within the list.
    bool acceptDrop(ui::DraggingInfo& info, ui::TableView& table, int row);
    // The table draws where a drop would land only while the list is in its own order.
    bool showsDropFeedback();

private:
    OVMusicListColumn& column_;
    int64_t sourceDragIndex_ = kNoDrag;
    int64_t destDragIndex_ = kNoDrag;
};
