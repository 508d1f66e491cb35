#pragma once

#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/media/OVMusicDataStoreType.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>

// The base of every library source's view model (local library, Music library, radio). It fixes the load cycle the
// sources share: a root list, then for each selected item a children load that can be cancelled, ending in a
// progress stop and one of three outcomes (error, items, nothing); a cancelled network request ends silently.
//
// The delegate is held weakly; each call loads it afresh and is skipped alone when it is gone. Main thread only:
// subclasses call finishRootLoad and finishLoad on the main thread after their background work. Make view models
// through std::make_shared (their completions hold them weakly).
class OVMusicLibraryVM : public std::enable_shared_from_this<OVMusicLibraryVM> {
public:
    // The token of a children load in progress; whatever makeLoadRequest answered. Opaque here.
    using LoadRequest = std::shared_ptr<void>;

    // The error domain and code of a cancelled URL request.
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr int64_t kURLErrorCancelled = -999;
    static constexpr const char* kParentMissingLine = "parent item not present";

    OVMusicLibraryVM() = default;
    virtual ~OVMusicLibraryVM() = default;
    OVMusicLibraryVM(const OVMusicLibraryVM&) = delete;
    OVMusicLibraryVM& operator=(const OVMusicLibraryVM&) = delete;

    const std::optional<OVMusicDataStoreType>& sourceType() const { return sourceType_; }
    std::shared_ptr<OVMusicLibraryVMDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVMusicLibraryVMDelegate> delegate) { delegate_ = std::move(delegate); }
    const LoadRequest& loadRequest() const { return loadRequest_; }

    // ---- The operations, in their slot order.
    // Builds the source's root list (nothing here).
    virtual void loadRootItems() {}
    // Tells the delegate, in order: hideEmptyPlaceholder, hideError, clearColumn, setColumnHeaderHidden(true),
    // didEndLoading. Not meant to be overridden.
    void resetItemState(const OVLibraryItem& item);
    // Asks the delegate to show the item's children.
    virtual void selectItem(const OVLibraryItem& item);
    virtual void playItem(const OVLibraryItem& /*item*/) {}
    virtual void pausePlayback() {}
    virtual void loadNextPage() {}
    virtual bool canLoadMore(const OVLibraryItem& /*item*/) { return false; }
    // Hands (a copy of) the load token to cancelLoadRequest; the token itself stays.
    virtual void reset();
    // The end of a root-list load: progress ends, then an error (even a cancellation), the items, or the placeholder.
    virtual void finishRootLoad(std::optional<OVLibraryItems> items, std::optional<fnd::Error> error);
    // Stores makeLoadRequest(parent) as the load token; with no parent, a line on standard output and nothing else.
    virtual void loadChildren(const OVLibraryItem& parent);
    virtual LoadRequest makeLoadRequest(const OVLibraryItem& /*parent*/) { return nullptr; }
    virtual void cancelLoadRequest(const LoadRequest& /*token*/) {}
    // Cancels the current token (which stays set), then progress begins for the item.
    virtual void beginLoad(const OVLibraryItem& item);
    // The end of a children load: the token goes, progress ends, the item is reloaded, then an error (a cancelled
    // URL request says nothing more), the items, or the placeholder.
    virtual void finishLoad(std::optional<OVLibraryItems> items, const OVLibraryItem& item,
                            std::optional<fnd::Error> error);
    virtual bool showsEmptyPlaceholder() { return false; }

protected:
    void setSourceType(std::optional<OVMusicDataStoreType> type) { sourceType_ = type; }
    void setLoadRequest(LoadRequest request) { loadRequest_ = std::move(request); }

private:
    std::optional<OVMusicDataStoreType> sourceType_;
    std::weak_ptr<OVMusicLibraryVMDelegate> delegate_;
    LoadRequest loadRequest_;
};
