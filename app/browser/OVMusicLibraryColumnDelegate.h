#pragma once

#include "app/browser/OVMusicLibraryVMDelegate.h"

class OVMusicLibraryColumn;

// What a column asks of the browser that owns it (the browser answers; the column holds it weakly). Every call has
// a harmless default so a fake implements only what it records. Main thread only.
class OVMusicLibraryColumnDelegate {
public:
    virtual ~OVMusicLibraryColumnDelegate() = default;

    // 1. Back to the root column: the view model drops its selection or pending load, the other columns go.
    virtual void closeColumnsAfterRoot() {}
    // 2. Every section of the source column loses its selection and every browser collapses to its root column.
    virtual void clearSourceSelection() {}
    // 3. Whether the item may be selected.
    virtual bool shouldSelectItem(const OVLibraryItem& /*item*/) { return true; }
    // 4. The item was selected in the column: the columns right of it are reused or dropped.
    virtual void didSelectItem(const OVLibraryItem& /*item*/, OVMusicLibraryColumn& /*column*/) {}
    // 5. Load the item's contents for the next column (the local library: remember the playlist, fetch its songs).
    virtual void loadItemContents(const OVLibraryItem& /*item*/, OVMusicLibraryColumn& /*column*/) {}
    // 6. Play the item within the shown collection.
    virtual void playItem(const OVLibraryItem& /*item*/) {}
    // 7.
    virtual void pausePlayback() {}
    // 8, 9. Paging, for sources that list in pages; the local and Music-library sources have none.
    virtual void loadNextPage() {}
    virtual bool canLoadMore(const OVLibraryItem& /*item*/) { return false; }
};
