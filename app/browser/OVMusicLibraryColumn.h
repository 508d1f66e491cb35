#pragma once

#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryColumnDelegate.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/controls/OVResponderChainView.h"
#include "app/media/OVMusicDataStoreType.h"

#include "platform/ui/ActionTarget.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class View;
}

// The base of every browser column: the source column's sections, the song list, the album and radio columns.
// The browser drives any column through the nine operations below without knowing its class; each has a harmless
// default. The browser and the view model are held weakly: a column never keeps them alive. Subclasses load their
// views from their own interface (the column is the nib's owner). Main thread only.
class OVMusicLibraryColumn : public ui::ActionTarget {
public:
    OVMusicLibraryColumn() = default;
    ~OVMusicLibraryColumn() override = default;
    OVMusicLibraryColumn(const OVMusicLibraryColumn&) = delete;
    OVMusicLibraryColumn& operator=(const OVMusicLibraryColumn&) = delete;

    // The column's top view; its click gives the column's list the keyboard.
    std::shared_ptr<OVResponderChainView> topView;
    // The width the browser gives the column and the most it may take.
    float columnWidth = 0;
    float maxColumnWidth = 0;
    // Position in the browser's column list; 0 for the root column.
    int64_t columnNumber = 0;
    std::weak_ptr<OVMusicLibraryColumnDelegate> delegate;
    std::weak_ptr<OVMusicColumnActionSource> actionSource;
    // The item whose contents the column shows (a collection, an album, a root item).
    OVLibraryItem parent;
    std::optional<OVMusicDataStoreType> sourceType;

    // ---- The nine operations, in their fixed order.
    // 1. Forget views and contents before the browser drops the column.
    virtual void unload() {}
    // 2. The view the browser lays into its browser view; none for a column that lives elsewhere.
    virtual std::shared_ptr<ui::View> containerView() { return nullptr; }
    // 3. Show these items. The base only clears (so it only shows its focus view).
    virtual void showItems(const OVLibraryItems& /*items*/) { clear(); }
    // 4. Select, reveal and focus the row of `item` (matched by identifier) among `items`.
    virtual void selectItem(const OVLibraryItems& /*items*/, const OVLibraryItem& /*item*/) {}
    // 5. The header's title from the item's name (none: leave it).
    virtual void refreshHeader(const OVLibraryItem& /*item*/) {}
    // 6. Empty the column. The base shows the focus view.
    virtual void clear();
    // 7. The list the keyboard goes to (table or outline); the browser also hides and shows it as the header.
    virtual ui::View* focusView() { return nullptr; }
    // 8, 9. Root columns keep their selected rows as rows of the shared source outline: when a section above grows
    // or shrinks by n rows, the rows move with it.
    virtual void shiftSelectionDown(int64_t /*count*/) {}
    virtual void shiftSelectionUp(int64_t /*count*/) {}

    // The item the column shows was loaded again.
    virtual void reloadItem(const OVLibraryItem& /*item*/) {}
};
