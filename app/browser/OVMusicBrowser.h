#pragma once

#include "app/browser/OVMusicBrowserClient.h"
#include "app/browser/OVMusicBrowserDelegate.h"
#include "app/browser/OVMusicLibraryColumn.h"
#include "app/browser/OVMusicLibraryColumnDelegate.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/controls/OVDragAndDropViewDelegate.h"
#include "app/media/OVMusicDataStoreType.h"

#include "platform/foundation/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

class OVInDeterminateProgressVC;
class OVMusicLibraryStatusViewHandler;

// One source of the library browser: its view model and its row of columns, from the root column (a section of the
// shared source outline) to the columns that open to the right as items are selected. It turns the view model's
// reports into columns, one progress view, one error view and one empty placeholder, and the columns' selections
// into column changes and view-model requests. Subclasses supply the source: view model, columns, keys.
//
// Make browsers with OVMusicBrowser::make<T>(...): the view model is made and given the browser as its delegate
// once the browser is owned by a shared pointer. Client and delegate (the controller) are held weakly; columns hold
// the browser weakly. Main thread only.
class OVMusicBrowser : public OVMusicLibraryVMDelegate,
                       public OVMusicLibraryColumnDelegate,
                       public OVDragAndDropViewDelegate,
                       public OVMusicBrowserClient,
                       public std::enable_shared_from_this<OVMusicBrowser> {
public:
    using Column = std::shared_ptr<OVMusicLibraryColumn>;

    // The image and message keys of the two status views.
    static constexpr const char* kErrorImageName = "Radio_Error";
    static constexpr const char* kNetworkErrorMessageKey = "No stations found \n please check your internet connection";
    static constexpr const char* kNetworkFailureDomain = "OVNetworkFailure";
    static constexpr double kErrorTopConstant = 168.0;

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto browser = std::make_shared<T>(std::forward<Args>(args)...);
        browser->setUp();
        return browser;
    }

    OVMusicBrowser() = default;
    ~OVMusicBrowser() override;
    OVMusicBrowser(const OVMusicBrowser&) = delete;
    OVMusicBrowser& operator=(const OVMusicBrowser&) = delete;

    std::shared_ptr<OVMusicBrowserDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVMusicBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVMusicBrowserClient> client() const { return client_.lock(); }
    void setClient(std::weak_ptr<OVMusicBrowserClient> client) { client_ = std::move(client); }
    // The item to reveal once the column listing it has loaded; cleared after use.
    const OVLibraryItem& selectedItem() const { return selectedItem_; }
    void setSelectedItem(OVLibraryItem item) { selectedItem_ = std::move(item); }
    const std::shared_ptr<OVMusicLibraryVM>& libraryVM() const { return libraryVM_; }
    // Position 0 is the root column; a column's columnNumber is its position.
    std::vector<Column>& columns() { return columns_; }
    const std::vector<Column>& columns() const { return columns_; }
    const std::map<std::string, Column>& parentColumnMapping() const { return parentColumnMapping_; }
    const std::shared_ptr<ui::View>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::View>& dataPlaceholderView() const { return dataPlaceholderView_; }
    const std::shared_ptr<ui::View>& errorInfoView() const { return errorInfoView_; }

    // ---- The browser's own operations, in their slot order.
    // 1. Remembers the item to reveal and attaches the root column through the client.
    virtual void loadRoot(const OVLibraryItem& item);
    // 2.
    virtual OVMusicDataStoreType sourceType() const { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    // 3. Called once, by make.
    virtual std::shared_ptr<OVMusicLibraryVM> makeLibraryVM() { return nullptr; }
    // 4-6.
    virtual Column makeRootColumn() { return nullptr; }
    virtual Column makeColumn(const OVLibraryItem& /*item*/) { return nullptr; }
    // The key under which the column that lists the item's children is filed; none: the item has no column.
    virtual std::optional<std::string> columnKey(const OVLibraryItem& /*item*/) { return std::nullopt; }
    // 7-10 (also the columns' calls 1-4).
    void closeColumnsAfterRoot() override;
    void clearSourceSelection() override;
    bool shouldSelectItem(const OVLibraryItem& /*item*/) override { return true; }
    void didSelectItem(const OVLibraryItem& item, OVMusicLibraryColumn& column) override;
    // 11.
    void playItem(const OVLibraryItem& item) override;
    // 12. Files dropped on the placeholder (only a browser that accepts dropped files lets it take them).
    virtual void didDropItems(const std::vector<std::shared_ptr<OVMediaItem>>& /*items*/) {}
    // 13-18 (the view model's reports).
    void showChildren(const OVLibraryItem& item) override;
    void didBeginLoading(const OVLibraryItem& item) override;
    void didEndLoading(const OVLibraryItem& item) override;
    void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) override;
    void didFailLoading(const fnd::Error& error, const OVLibraryItem& item) override;
    void showEmptyPlaceholder(const OVLibraryItem& item) override;
    // 19. The item's column's list hides or shows.
    void setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) override;
    // 20. Selects the root entry with the identifier (the saved selection), revealing the item when given.
    virtual void selectRoot(const std::string& /*identifier*/, const OVLibraryItem& /*item*/) {}
    // 21. The source's root list: the root column reloads, the client hears of it.
    virtual void didLoadRootItems(const OVLibraryItems& items);
    // 22, 23. The status views (the caller places them).
    virtual std::shared_ptr<ui::View> makePlaceholderView();
    virtual std::shared_ptr<ui::View> makeErrorView(const fnd::Error& error);
    // 24.
    virtual bool acceptsDroppedFiles() const { return false; }
    // 25. Whether the column right of the selecting one may show the item instead of being dropped.
    virtual bool canReuseColumn(OVMusicLibraryColumn& /*column*/, const OVLibraryItem& /*item*/) { return true; }
    // 26. Appends the column and pins its view into the client's browser view after the columns before it.
    virtual void addColumn(const Column& column, const std::optional<std::string>& key);

    // ---- The rest of the view model's reports.
    void reloadItem(const OVLibraryItem& item) override;
    void hideError(const OVLibraryItem& item) override;
    void hideEmptyPlaceholder(const OVLibraryItem& item) override;
    void clearColumn(const OVLibraryItem& item) override;

    // ---- The rest of the columns' calls: on to the view model.
    void loadItemContents(const OVLibraryItem& item, OVMusicLibraryColumn& column) override;
    void pausePlayback() override;
    void loadNextPage() override;
    bool canLoadMore(const OVLibraryItem& item) override;

    // ---- Dropped files (the placeholder's drop zone).
    void didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) override {
        didDropItems(items);
    }

    // ---- As a client of its own (no host): root reports go nowhere; inserted and removed rows shift every column.
    void didInsertRows(int64_t count, OVMusicLibraryColumn& column) override;
    void didRemoveRows(int64_t count, OVMusicLibraryColumn& column) override;

    // The column listing the item's children (through columnKey and parentColumnMapping), or nullptr.
    Column columnForItem(const OVLibraryItem& item);
    // Detaches the view model and every column; the browser is going.
    void tearDown();

protected:
    // Makes the view model and becomes its delegate; run by make.
    void setUp();
    // The width left for a column placed after the first `columnsBefore` columns: the window's width less the
    // source column's container and the columns between. None while the client has no windowed root container.
    std::optional<double> remainingWidth(size_t columnsBefore) const;

private:
    void removeColumn(const Column& column);
    std::shared_ptr<ui::View> hostForItem(const OVLibraryItem& item, bool rootContainerWithoutItem);
    std::shared_ptr<ui::View> makeStatusView(bool forError);
    void pinToEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& host,
                    const char* name);

    std::weak_ptr<OVMusicBrowserDelegate> delegate_;
    OVLibraryItem selectedItem_;
    std::weak_ptr<OVMusicBrowserClient> client_;
    std::shared_ptr<OVMusicLibraryVM> libraryVM_;
    std::vector<Column> columns_;
    std::map<std::string, Column> parentColumnMapping_;
    std::shared_ptr<OVInDeterminateProgressVC> progressIndicatorVC_;
    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<ui::View> dataPlaceholderView_;
    std::shared_ptr<ui::View> errorInfoView_;
    // The status views' owners live as long as their views are shown.
    std::shared_ptr<OVMusicLibraryStatusViewHandler> placeholderHandler_;
    std::shared_ptr<OVMusicLibraryStatusViewHandler> errorHandler_;
};
