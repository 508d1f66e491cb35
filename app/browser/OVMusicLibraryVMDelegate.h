#pragma once

#include "app/media/OVDataStoreItem.h"

#include <memory>
#include <vector>

namespace fnd {
class Error;
}

// Whatever a library view model lists or loads: a root entry, a store item or collection, a radio record. None
// (nullptr) stands for the root of the source.
using OVLibraryItem = std::shared_ptr<OVDataStoreItem>;
using OVLibraryItems = std::vector<OVLibraryItem>;

// What a library view model asks of the browser that shows its source. Main thread only.
class OVMusicLibraryVMDelegate {
public:
    virtual ~OVMusicLibraryVMDelegate() = default;

    // A column for the item's children exists and the view model's loadChildren(item) has been called.
    virtual void showChildren(const OVLibraryItem& item) = 0;
    // Progress over the item's column (over the source's container for none).
    virtual void didBeginLoading(const OVLibraryItem& item) = 0;
    virtual void didEndLoading(const OVLibraryItem& item) = 0;
    virtual void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) = 0;
    virtual void reloadItem(const OVLibraryItem& item) = 0;
    // An error view in place of the column's content.
    virtual void didFailLoading(const fnd::Error& error, const OVLibraryItem& item) = 0;
    virtual void hideError(const OVLibraryItem& item) = 0;
    // Shown only while the view model's showsEmptyPlaceholder() is true.
    virtual void showEmptyPlaceholder(const OVLibraryItem& item) = 0;
    virtual void hideEmptyPlaceholder(const OVLibraryItem& item) = 0;
    virtual void clearColumn(const OVLibraryItem& item) = 0;
    virtual void setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) = 0;
};
