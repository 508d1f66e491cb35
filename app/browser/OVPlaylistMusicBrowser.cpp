/*
 * Fills in the position, width, owner and delegate links of columns before they are shown. The
 * song list builds on the general placement, then adds its width, action source and editor.
 * Columns get weak references to the browser, so they do not keep it alive. The browser must
 * itself be held by a shared pointer, since those references come from shared_from_this.
 */
#include "app/browser/OVPlaylistMusicBrowser.h"

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVMusicListColumn.h"

#include "platform/ui/View.h"

std::weak_ptr<OVMusicLocalLibraryAction> OVPlaylistMusicBrowser::weakEditor() {
    // The cast down to this class is needed because the editing interface is a second base,
    // unrelated to the type shared_from_this returns.
    return std::static_pointer_cast<OVPlaylistMusicBrowser>(shared_from_this());
}

void OVPlaylistMusicBrowser::placeRootColumn(OVBrowserRootColumn& column) {
    auto host = client();
    column.owner = host;
    column.columnNumber = 0;
    // Without a client or container, the column keeps the widths it already has.
    if (std::shared_ptr<ui::View> container = host ? host->rootContainerView() : nullptr) {
        column.columnWidth = static_cast<float>(container->frame().size.width);
        column.maxColumnWidth = column.columnWidth;
    }
    column.delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(shared_from_this());
}

void OVPlaylistMusicBrowser::placeColumn(OVMusicLibraryColumn& column, const OVLibraryItem& item) {
    column.sourceType = sourceType();
    // The number is the count of columns already present, so with two in place the new one gets 2.
    // It must be read before the column itself is added.
    column.columnNumber = static_cast<int64_t>(columns().size());
    column.delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(shared_from_this());
    column.parent = item;
}

OVMusicBrowser::Column OVPlaylistMusicBrowser::makeSongList(const OVLibraryItem& item,
                                                            const std::function<Column()>& make) {
    Column column = make ? make() : OVMusicListColumn::make();
    if (!column) {
        return nullptr;
    }
    placeColumn(*column, item);
    // The browser view's own frame is no measure of the room left: it keeps the interface's size until the first
    // layout pass, so it is the fallback only.
    std::optional<double> width = remainingWidth(columns().size());
    // The fallback is used only when no remaining width is known. If neither source gives one, the
    // column's own widths stand.
    if (auto host = client(); !width && host && host->browserView()) {
        width = host->browserView()->frame().size.width;
    }
    if (width) {
        column->columnWidth = static_cast<float>(*width);
        column->maxColumnWidth = column->columnWidth;
    }
    // A view model that does not implement the action source leaves this null.
    column->actionSource = std::dynamic_pointer_cast<OVMusicColumnActionSource>(libraryVM());
    // A column from `make` may be of another kind; it is still placed and returned, just without
    // an editor.
    if (auto songs = std::dynamic_pointer_cast<OVMusicListColumn>(column)) {
        songs->libraryActionDelegate = weakEditor();
    }
    return column;
}
