/*
 * Turns one music source's view-model reports into a row of columns, a progress indicator and
 * status views, and passes the columns' calls back to the view model. A selection first trims or
 * reuses the columns to its right through didSelectItem; showChildren then adds a column if none
 * is filed for the item, and didLoadItems fills it. The column list holds the left-to-right order,
 * while the key map finds the column for an item, so adding and removing columns must keep the two
 * in step. setUp has to run after a shared pointer owns the browser, and tearDown cuts the links
 * to the view model and the columns.
 */
#include "app/browser/OVMusicBrowser.h"

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVInDeterminateProgressVC.h"

#include "platform/foundation/Bundle.h"
#include "platform/net/UrlError.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace {

// Side of the square progress view, in the host's units; didBeginLoading uses it for both size and
// centring.
constexpr double kProgressSize = 26;

// The key doubles as the fallback text, so a missing bundle still yields something readable.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Failures that mean the network is out of reach: the program's own network failure, and the transport failures
// of the HTTP client (our client reports them in the URL domain).
bool isNetworkFailure(const fnd::Error& error) {
    if (error.domain() == OVMusicBrowser::kNetworkFailureDomain) {
        return true;
    }
    // Codes are compared only inside the URL domain, because the same number in another domain may
    // mean something else.
    if (error.domain() != net::kUrlErrorDomain) {
        return false;
    }
    switch (error.code()) {
    case net::kUrlErrorNotConnectedToInternet:
    case net::kUrlErrorCannotFindHost:
    case net::kUrlErrorCannotConnectToHost:
    case net::kUrlErrorNetworkConnectionLost:
    case net::kUrlErrorTimedOut:
        return true;
    default:
        return false;
    }
}

// Lays the view over the host's room below `top` (a subview of the host), so `top` keeps its clicks.
void pinBelow(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& host, ui::View& top) {
    const ui::Rect bounds = host->bounds();
    const ui::Rect above = top.frame();
    // The lower edge of top depends on the axis. With a host 300 high and a top view 40 high, a
    // flipped host has top at y 0, giving edge 40 and height 260; an unflipped one has top at y
    // 260, giving edge 260 and height 260 from y 0.
    const double topEdge = host->isFlipped() ? above.origin.y + above.size.height : above.origin.y;
    const double height =
        host->isFlipped() ? bounds.origin.y + bounds.size.height - topEdge : topEdge - bounds.origin.y;
    // The height is clamped at zero for a top view that reaches past the host's far edge.
    view->setFrame({bounds.origin.x, host->isFlipped() ? topEdge : bounds.origin.y, bounds.size.width,
                    std::max(0.0, height)});
    host->addSubview(view);
    ui::LayoutConstraint::activateConstraints({
        view->leadingAnchor().constraintEqualToAnchor(host->leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(host->trailingAnchor()),
        view->topAnchor().constraintEqualToAnchor(top.bottomAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(host->bottomAnchor()),
    });
}

} // namespace

OVMusicBrowser::~OVMusicBrowser() = default;

// shared_from_this throws unless a shared pointer already owns the browser, so this cannot run
// from a constructor. The view model gets a weak pointer, which avoids an ownership cycle, since
// the browser owns the view model.
void OVMusicBrowser::setUp() {
    libraryVM_ = makeLibraryVM();
    if (libraryVM_) {
        libraryVM_->setDelegate(std::weak_ptr<OVMusicLibraryVMDelegate>(shared_from_this()));
    }
}

// The view model is detached first, so it has no delegate to report to while the columns are being
// unloaded. Each column likewise loses its delegate and action source before its own unload.
void OVMusicBrowser::tearDown() {
    if (libraryVM_) {
        libraryVM_->setDelegate({});
    }
    for (const Column& column : columns_) {
        column->delegate.reset();
        column->actionSource.reset();
        column->unload();
    }
    columns_.clear();
    parentColumnMapping_.clear();
}

// Uses find rather than operator[], so a lookup never files an empty entry. The result is null
// both for an item without a key and for a key with no column yet.
OVMusicBrowser::Column OVMusicBrowser::columnForItem(const OVLibraryItem& item) {
    const std::optional<std::string> key = columnKey(item);
    if (!key) {
        return nullptr;
    }
    auto found = parentColumnMapping_.find(*key);
    return found == parentColumnMapping_.end() ? nullptr : found->second;
}

// A null item leaves an earlier item to reveal in place. The root column joins the list before the
// client is told, so the client already finds it in columns(). It is not filed in the key map, and
// its view is not placed here.
void OVMusicBrowser::loadRoot(const OVLibraryItem& item) {
    if (item) {
        selectedItem_ = item;
    }
    if (Column column = makeRootColumn()) {
        columns_.push_back(column);
        if (auto host = client()) {
            host->rootColumnDidLoad(column, *this);
        }
    }
}

void OVMusicBrowser::addColumn(const Column& column, const std::optional<std::string>& key) {
    if (!column) {
        return;
    }
    std::shared_ptr<ui::View> view = column->containerView();
    if (!view) {
        return;
    }
    // The left edge is the sum of the widths of the columns numbered 1 and up; the root, numbered
    // 0, sits outside the browser view. With columns of 200 and 300 already open, the new one
    // starts at 500. The sum is taken before the new column is appended, so its own width is not
    // counted.
    double offset = 0;
    for (const Column& each : columns_) {
        if (each->columnNumber >= 1) {
            offset += each->columnWidth;
        }
    }
    columns_.push_back(column);
    auto host = client();
    std::shared_ptr<ui::View> browserView = host ? host->browserView() : nullptr;
    if (browserView) {
        browserView->addSubview(view);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::LayoutConstraint::activateConstraints({
            view->leadingAnchor().constraintEqualToAnchor(browserView->leadingAnchor(), offset),
            view->widthAnchor().constraintEqualToConstant(column->maxColumnWidth),
            view->topAnchor().constraintEqualToAnchor(browserView->topAnchor()),
            view->bottomAnchor().constraintEqualToAnchor(browserView->bottomAnchor()),
        });
        // The browser view is its scroll view's document: the part of a column past its edge would neither draw
        // nor take clicks, so it grows to hold every column.
        const double needed = offset + column->maxColumnWidth;
        // Only ever widens: at offset 500 with a maximum width of 400, a frame of 800 grows to 900
        // and one of 1000 stays.
        if (ui::Rect frame = browserView->frame(); frame.size.width < needed) {
            frame.size.width = needed;
            browserView->setFrame(frame);
        }
    }
    if (key) {
        parentColumnMapping_[*key] = column;
    }
}

void OVMusicBrowser::removeColumn(const Column& column) {
    if (std::shared_ptr<ui::View> view = column->containerView()) {
        view->removeFromSuperview();
    }
    // A column reused by didSelectItem can be filed under several keys, so the whole map is
    // searched by value. A key left behind would make columnForItem return an unloaded column.
    for (auto it = parentColumnMapping_.begin(); it != parentColumnMapping_.end();) {
        it = it->second == column ? parentColumnMapping_.erase(it) : std::next(it);
    }
    column->unload();
    // The argument may refer to an element of this very list, as it does when
    // closeColumnsAfterRoot passes the last one, so it must not be used after the erase.
    auto found = std::find(columns_.begin(), columns_.end(), column);
    if (found != columns_.end()) {
        columns_.erase(found);
    }
}

void OVMusicBrowser::closeColumnsAfterRoot() {
    if (libraryVM_) {
        libraryVM_->reset();
    }
    // Works from the right and leaves the root in place. The loop ends because removeColumn takes
    // the passed column out of the list.
    while (columns_.size() > 1) {
        removeColumn(columns_.back());
    }
}

void OVMusicBrowser::clearSourceSelection() {
    auto controller = delegate();
    if (auto sourceColumn = controller ? controller->rootColumn() : nullptr) {
        sourceColumn->clearSelection();
    }
}

void OVMusicBrowser::didSelectItem(const OVLibraryItem& item, OVMusicLibraryColumn& column) {
    const int64_t selecting = column.columnNumber;
    // Runs from the right end so that a removal does not move positions still to be visited. With
    // columns 0 to 3 and a selection in column 1, column 3 is removed and column 2 is either
    // reused or removed. Positions are signed, so an empty list starts at -1 and the loop does not
    // run.
    for (int64_t position = static_cast<int64_t>(columns_.size()) - 1; position > selecting; --position) {
        Column next = columns_[static_cast<size_t>(position)];
        if (position == selecting + 1 && canReuseColumn(*next, item)) {
            // The reused column keeps its place and view but now belongs to the new item. Filing
            // it under the new key lets showChildren find it instead of adding a second one.
            next->parent = item;
            if (const std::optional<std::string> key = columnKey(item)) {
                parentColumnMapping_[*key] = next;
            }
        } else {
            removeColumn(next);
        }
    }
    if (libraryVM_) {
        libraryVM_->resetItemState(item);
    }
}

void OVMusicBrowser::playItem(const OVLibraryItem& item) {
    if (libraryVM_) {
        libraryVM_->playItem(item);
    }
}

// The number is the list's size before the append, so with two columns open the new one gets 2.
// Children are requested even when a column already exists or none could be made.
void OVMusicBrowser::showChildren(const OVLibraryItem& item) {
    if (!columnForItem(item)) {
        if (Column column = makeColumn(item)) {
            column->columnNumber = static_cast<int64_t>(columns_.size());
            addColumn(column, columnKey(item));
        }
    }
    if (libraryVM_) {
        libraryVM_->loadChildren(item);
    }
}

// Prefers the item's own column. Otherwise only a null item with the flag set goes to the root
// container, as for root loading progress; errors and placeholders pass false and use the browser
// view.
std::shared_ptr<ui::View> OVMusicBrowser::hostForItem(const OVLibraryItem& item, bool rootContainerWithoutItem) {
    if (Column column = columnForItem(item)) {
        if (std::shared_ptr<ui::View> view = column->containerView()) {
            return view;
        }
    }
    auto host = client();
    if (!host) {
        return nullptr;
    }
    return !item && rootContainerWithoutItem ? host->rootContainerView() : host->browserView();
}

void OVMusicBrowser::didBeginLoading(const OVLibraryItem& item) {
    // The controller doubles as the busy flag: further begin reports are ignored until
    // didEndLoading clears it.
    if (progressIndicatorVC_) {
        return;
    }
    std::shared_ptr<ui::View> host = hostForItem(item, true);
    if (!host) {
        return;
    }
    progressIndicatorVC_ = std::make_shared<OVInDeterminateProgressVC>();
    progressView_ = progressIndicatorVC_->view();
    if (!progressView_) {
        // Cleared again because a controller without a view would block later indicators.
        progressIndicatorVC_.reset();
        return;
    }
    // Centres the square: in a host 300 wide the left inset is (300 - 26) / 2 = 137.
    const ui::Rect bounds = host->bounds();
    progressView_->setFrame({bounds.origin.x + (bounds.size.width - kProgressSize) / 2,
                             bounds.origin.y + (bounds.size.height - kProgressSize) / 2, kProgressSize,
                             kProgressSize});
    host->addSubview(progressView_);
    ui::LayoutConstraint::activateConstraints({
        progressView_->centerXAnchor().constraintEqualToAnchor(host->centerXAnchor()),
        progressView_->centerYAnchor().constraintEqualToAnchor(host->centerYAnchor()),
    });
    if (progressIndicatorVC_->progressIndicator) {
        progressIndicatorVC_->progressIndicator->startAnimation();
    }
}

void OVMusicBrowser::didEndLoading(const OVLibraryItem& /*item*/) {
    if (!progressIndicatorVC_) {
        return;
    }
    progressIndicatorVC_->stopProgressAnimation();
    if (progressIndicatorVC_->progressIndicator) {
        progressIndicatorVC_->progressIndicator->stopAnimation();
    }
    if (progressView_) {
        progressView_->removeFromSuperview();
    }
    progressView_.reset();
    progressIndicatorVC_.reset();
}

void OVMusicBrowser::didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) {
    // A null item stands for the root list, which leaves the item to reveal waiting for a later
    // column.
    if (!item) {
        didLoadRootItems(items);
        return;
    }
    Column column = columnForItem(item);
    if (!column) {
        return;
    }
    column->showItems(items);
    if (selectedItem_) {
        // The pending item is moved out and cleared before the column is called, so a load
        // reported during that call cannot reveal it a second time.
        OVLibraryItem reveal = std::move(selectedItem_);
        selectedItem_.reset();
        column->selectItem(items, reveal);
    }
}

void OVMusicBrowser::didLoadRootItems(const OVLibraryItems& items) {
    if (!columns_.empty()) {
        // A first column of another type gets no rows here, but the client is still told that the
        // root data has loaded.
        if (auto root = std::dynamic_pointer_cast<OVBrowserRootColumn>(columns_.front())) {
            root->showItems(items);
        }
    }
    if (auto host = client()) {
        host->rootDataDidLoad(*this);
    }
}

std::optional<double> OVMusicBrowser::remainingWidth(size_t columnsBefore) const {
    auto controller = client();
    std::shared_ptr<ui::View> rootContainer = controller ? controller->rootContainerView() : nullptr;
    if (!rootContainer || !rootContainer->window()) {
        return std::nullopt;
    }
    // Skips the root, whose container is subtracted separately. A window of 1200, a container of
    // 200 and one column of 300 leave 700. The bound is capped at the list's size, so a larger
    // argument is harmless.
    double others = 0;
    for (size_t index = 0; index < std::min(columnsBefore, columns_.size()); ++index) {
        if (columns_[index]->columnNumber >= 1) {
            others += columns_[index]->columnWidth;
        }
    }
    return rootContainer->window()->frame().size.width - rootContainer->frame().size.width - others;
}

void OVMusicBrowser::pinToEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& host,
                                const char* name) {
    view->setFrame(host->bounds());
    host->addSubview(view);
    // The name is both the key in this map and the token in the formats, so the two must match;
    // "errorInfoView" gives "H:|-0-[errorInfoView]-0-|". A format that fails to parse adds no
    // constraints for its axis, and the frame set above remains.
    const std::map<std::string, ui::View*> views{{name, view.get()}};
    const std::string formats[] = {std::string("H:|-0-[") + name + "]-0-|", std::string("V:|-0-[") + name + "]-0-|"};
    for (const std::string& format : formats) {
        if (auto constraints = ui::VisualFormat::parse(format, 0, {}, views)) {
            ui::LayoutConstraint::activateConstraints(*constraints);
        }
    }
}

void OVMusicBrowser::didFailLoading(const fnd::Error& error, const OVLibraryItem& item) {
    // The first error stays until hideError; later failures do not replace it.
    if (errorInfoView_) {
        return;
    }
    std::shared_ptr<ui::View> host = hostForItem(item, false);
    if (!host) {
        return;
    }
    errorInfoView_ = makeErrorView(error);
    if (!errorInfoView_) {
        return;
    }
    // The error takes the room left right of the source column and the columns before the item's.
    if (std::optional<double> width = remainingWidth(columns_.empty() ? 0 : columns_.size() - 1)) {
        // The last column is left out of the sum because the error takes its place, and an empty
        // list passes 0 to avoid unsigned wraparound. Both widths are stored on the column because
        // addColumn and remainingWidth read columnWidth for later layout.
        if (Column column = columnForItem(item)) {
            column->maxColumnWidth = static_cast<float>(*width);
            column->columnWidth = static_cast<float>(*width);
        }
        ui::Rect frame = host->frame();
        frame.size.width = *width;
        host->setFrame(frame);
    }
    pinToEdges(errorInfoView_, host, "errorInfoView");
}

void OVMusicBrowser::hideError(const OVLibraryItem& /*item*/) {
    if (errorInfoView_) {
        errorInfoView_->removeFromSuperview();
    }
    errorInfoView_.reset();
    errorHandler_.reset();
}

// The header is refreshed before the early returns, so it updates even when the view model wants
// no placeholder or one is already showing.
void OVMusicBrowser::showEmptyPlaceholder(const OVLibraryItem& item) {
    // No rows arrive for an empty list, yet its header must still fit one (a fresh column keeps its interface's
    // looks, a reused one its cleared looks, until told).
    if (Column column = columnForItem(item)) {
        column->refreshHeader(item);
    }
    if (!libraryVM_ || !libraryVM_->showsEmptyPlaceholder() || dataPlaceholderView_) {
        return;
    }
    std::shared_ptr<ui::View> host = hostForItem(item, false);
    if (!host) {
        return;
    }
    dataPlaceholderView_ = makePlaceholderView();
    if (!dataPlaceholderView_) {
        return;
    }
    // The column's top view (a song list's header, with its Songs button) stays usable over an empty list.
    Column column = columnForItem(item);
    // The top view must be a direct subview of the host, because pinBelow reads its frame in the
    // host's coordinates.
    if (column && column->topView && column->topView->superview() == host.get()) {
        pinBelow(dataPlaceholderView_, host, *column->topView);
    } else {
        pinToEdges(dataPlaceholderView_, host, "placeholderView");
    }
}

void OVMusicBrowser::hideEmptyPlaceholder(const OVLibraryItem& /*item*/) {
    if (dataPlaceholderView_) {
        dataPlaceholderView_->removeFromSuperview();
    }
    // Clearing the pointer lets the next empty list build a new placeholder, since
    // showEmptyPlaceholder stops while one is held.
    dataPlaceholderView_.reset();
    placeholderHandler_.reset();
}

// Returns null on failure without touching either handler member. A non-null result therefore
// means the matching handler is set, which makePlaceholderView and makeErrorView rely on when they
// use it unchecked.
std::shared_ptr<ui::View> OVMusicBrowser::makeStatusView(bool forError) {
    OVMusicLibraryStatusViewHandler::registerNib();
    auto handler = std::make_shared<OVMusicLibraryStatusViewHandler>();
    if (!forError) {
        handler->setEnableDragAndDrop(acceptsDroppedFiles());
    }
    if (!handler->loadView(OVMusicLibraryStatusViewHandler::kNibName)) {
        return nullptr;
    }
    std::shared_ptr<OVDragAndDropView> content = handler->contentView();
    if (!content) {
        return nullptr;
    }
    // The view gets only a weak reference to the browser, so a displayed status view does not keep
    // the browser alive.
    content->setDelegate(std::weak_ptr<OVDragAndDropViewDelegate>(shared_from_this()));
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    (forError ? errorHandler_ : placeholderHandler_) = handler;
    return content;
}

std::shared_ptr<ui::View> OVMusicBrowser::makePlaceholderView() {
    std::shared_ptr<ui::View> content = makeStatusView(false);
    if (content) {
        placeholderHandler_->showDropHint();
    }
    return content;
}

std::shared_ptr<ui::View> OVMusicBrowser::makeErrorView(const fnd::Error& error) {
    std::shared_ptr<ui::View> content = makeStatusView(true);
    if (!content) {
        return nullptr;
    }
    // Network failures get a picture and a localized hint; other failures show their domain and
    // code. The constraint, image and message are each optional and skipped when absent.
    if (isNetworkFailure(error)) {
        if (auto top = errorHandler_->topConstraint()) {
            top->setConstant(kErrorTopConstant);
        }
        if (auto image = errorHandler_->imageView()) {
            image->setImage(ui::Image::named(kErrorImageName));
        }
        if (auto message = errorHandler_->messageView()) {
            message->setStringValue(localized(kNetworkErrorMessageKey));
        }
    } else if (auto message = errorHandler_->messageView()) {
        char text[512];
        // A domain "Example" with code 5 reads "Error: Example(5)". snprintf cuts longer text to
        // fit the buffer and still terminates it.
        std::snprintf(text, sizeof text, "Error: %s(%d)", error.domain().c_str(), static_cast<int>(error.code()));
        message->setStringValue(text);
    }
    return content;
}

void OVMusicBrowser::setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) {
    if (Column column = columnForItem(item)) {
        // What hides is the column's focus view, despite the method's name.
        if (ui::View* list = column->focusView()) {
            list->setHidden(hidden);
        }
    }
}

void OVMusicBrowser::reloadItem(const OVLibraryItem& item) {
    if (Column column = columnForItem(item)) {
        column->reloadItem(item);
    }
}

void OVMusicBrowser::clearColumn(const OVLibraryItem& item) {
    if (Column column = columnForItem(item)) {
        column->clear();
    }
}

void OVMusicBrowser::loadItemContents(const OVLibraryItem& item, OVMusicLibraryColumn& /*column*/) {
    if (libraryVM_) {
        libraryVM_->selectItem(item);
    }
}

void OVMusicBrowser::pausePlayback() {
    if (libraryVM_) {
        libraryVM_->pausePlayback();
    }
}

void OVMusicBrowser::loadNextPage() {
    if (libraryVM_) {
        libraryVM_->loadNextPage();
    }
}

// Without a view model the answer is false, so no further page is offered.
bool OVMusicBrowser::canLoadMore(const OVLibraryItem& item) { return libraryVM_ && libraryVM_->canLoadMore(item); }

void OVMusicBrowser::didInsertRows(int64_t count, OVMusicLibraryColumn& /*column*/) {
    // The reporting column is not singled out: the same shift goes to the whole list, the root
    // included.
    for (const Column& each : columns_) {
        each->shiftSelectionDown(count);
    }
}

void OVMusicBrowser::didRemoveRows(int64_t count, OVMusicLibraryColumn& /*column*/) {
    for (const Column& each : columns_) {
        each->shiftSelectionUp(count);
    }
}
