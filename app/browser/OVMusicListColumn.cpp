/*
 * Shows songs or radio stations as a table with a header and passes the user's actions on to the
 * browser. showItems, itemsAdded and removeItems change dataContents_, the ordered list the table
 * reads back through numberOfRowsInTableView and makeRowView, so a change to it is followed by a
 * reload. selectedIndices_ is the column's own copy of the table's selection, from which row looks
 * are reset and selectedItems is answered. Double click, the Return key and the row buttons lead
 * through playOrPause to the browser, while player notifications come back and refresh the rows
 * they concern. Menus, sorting and dragging are left to helper objects owned by the column.
 */
#include "app/browser/OVMusicListColumn.h"

#include "app/browser/OVFinderPickerController.h"
#include "app/browser/OVFinderPickerVM.h"
#include "app/browser/OVMusicListDragAndDrop.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/browser/OVMusicListMenus.h"
#include "app/browser/OVMusicListSortMenu.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/media/OVDragAndDropService.h"
#include "app/media/OVMediaItem.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVMusicPlayerController.h"
#include "app/musicviews/OVPlayerVC.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <any>
#include <unordered_set>
#include <utility>

namespace {

// The browser's dark ground under the rows, and the rows' state colours.
constexpr ui::Color kBrowserColor = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
constexpr ui::Color kRowHighlight = ui::Color::rgb(0, 0, 0, 0.2);
constexpr ui::Color kRowSelection = ui::Color::rgb(0.15625, 0.34765625, 0.66015625);

// An answer for the song a cell showed when it was asked; the cell may show another song by now.
std::shared_ptr<OVMusicListTableCell> cellStillShowing(const std::weak_ptr<ui::View>& weakCell,
                                                       const std::string& identifier) {
    // A view already destroyed locks to null, which the cast passes on, so callers need to test
    // only the result.
    auto cell = std::dynamic_pointer_cast<OVMusicListTableCell>(weakCell.lock());
    auto shown = cell ? cell->rowItem() : nullptr;
    return shown && shown->identifier() == identifier ? cell : nullptr;
}

} // namespace

// awakeFromNib runs only after the nib has loaded, because it wires the views that loading fills
// in. It also uses weak_from_this(), which is empty until a shared pointer owns the column, so
// this step can't move into the constructor. If loading fails the column is still returned, and
// the methods below cope with a missing table or header.
std::shared_ptr<OVMusicListColumn> OVMusicListColumn::make() {
    registerNib();
    auto column = std::make_shared<OVMusicListColumn>();
    if (ui::Nib::loadNibNamed(kNibName, *column)) {
        column->awakeFromNib();
    }
    return column;
}

OVMusicListColumn::OVMusicListColumn()
    : finderVM_(std::make_unique<OVFinderPickerVM>()), menus_(std::make_unique<OVMusicListMenus>(*this)),
      dragAndDrop_(std::make_unique<OVMusicListDragAndDrop>(*this)) {
    // Player notifications can arrive from here on, before the nib has supplied a table, which is
    // one reason the row methods test tableView.
    registerPlayerObservers();
}

OVMusicListColumn::~OVMusicListColumn() {
    // The player callbacks capture a bare this, so their registrations go before the rest is taken
    // apart.
    observations_.clear();
    // The views may outlive the column in a window for a moment: nothing of theirs may call it any more.
    if (tableView) {
        tableView->enumerateAvailableRowViews([](ui::TableRowView& rowView, int /*row*/) {
            if (auto* cell = dynamic_cast<OVMusicListTableCell*>(rowView.viewAtColumn(0))) {
                for (const auto& button : {cell->playPauseButton, cell->moreButton}) {
                    if (button) {
                        button->setTarget(nullptr);
                    }
                }
            }
        });
        tableView->setDelegate(nullptr);
        tableView->setDataSource(nullptr);
        tableView->setTarget(nullptr);
        tableView->setDoubleAction({});
    }
    if (header) {
        for (ui::Button* button : {static_cast<ui::Button*>(header->playAll.get()),
                                   static_cast<ui::Button*>(header->addSongs.get()),
                                   static_cast<ui::Button*>(header->sortPopUp.get())}) {
            if (button) {
                button->setTarget(nullptr);
            }
        }
        // The items of the pop-up have targets of their own, so clearing the button's target alone
        // would leave them pointing at the column.
        if (header->sortPopUp) {
            for (const auto& item : header->sortPopUp->itemArray()) {
                item->setTarget(nullptr);
            }
        }
    }
}

void OVMusicListColumn::awakeFromNib() {
    if (tableView) {
        tableView->setAppearance(ui::Appearance::kVibrantDark);
        tableView->setBackgroundColor(kBrowserColor);
        tableView->setTarget(this);
        tableView->setDoubleAction(ui::Action("didDoubleClick:", &OVMusicListColumn::didDoubleClick));
        tableView->setStyle(ui::TableView::Style::Plain);
        tableView->setAllowsMultipleSelection(true);
        tableView->setRowHeight(kRowHeight);
        tableView->registerForDraggedTypes({OVDragAndDropService::kFilenamesPboardType,
                                            OVMusicListDragAndDrop::kCustomType,
                                            OVMusicListDragAndDrop::kITunesCustomType});
        tableView->setDataSource(this);
        tableView->setDelegate(this);
        if (auto* scroll = ui::ScrollView::enclosingScrollView(*tableView)) {
            scroll->setAppearance(ui::Appearance::kVibrantDark);
            scroll->setBackgroundColor(kBrowserColor);
        }
    }
    // The header keeps a weak pointer to the column, not a share in its ownership. sortMenu_ is
    // created only when there is a header, so the methods that use it test it for null.
    if (header) {
        if (header->playListHeader) {
            header->playListHeader->delegate = weak_from_this();
        }
        sortMenu_ = std::make_unique<OVMusicListSortMenu>(header->sortPopUp,
                                                          ui::Action("sort:", &OVMusicListColumn::sort), this);
        header->setupView();
        sortMenu_->installItems();
    }
    menus_->localizeMenuTitles();
    scrollToActiveItem();
}

void OVMusicListColumn::registerPlayerObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(OrvoMediaPlayer::kPlayerItemDidChangeNotification, nullptr, nullptr,
                                               [this](const Notification& note) { playerItemChanged(note); }));
    observations_.push_back(center.addObserver(OrvoMediaPlayer::kPlaybackStateChangeNotification, nullptr, nullptr,
                                               [this](const Notification& note) { playbackStateChanged(note); }));
}

// ---- Operations of the column base.

ui::View* OVMusicListColumn::focusView() { return tableView.get(); }

void OVMusicListColumn::showItems(const OVLibraryItems& items) {
    // The base version is named on purpose: this class's own clear() would also empty the list and
    // header and reload the table before the new items are known to be usable.
    OVMusicLibraryColumn::clear();
    // One null entry makes the whole list refused and leaves dataContents_ as it was, because
    // rowOfIdentifier and removeItems call identifier() on every row without a test. An empty list
    // passes, as all_of is true for no elements, and empties the table.
    const bool allItems = std::all_of(items.begin(), items.end(), [](const OVLibraryItem& item) { return item; });
    if (allItems) {
        dataContents_ = items;
        if (tableView) {
            tableView->reloadData();
        }
        updateHeader();
    }
    menus_->updateRemoveDeleteItems();
}

// Finds the item by identifier in the given list and uses its position there as the table row, so
// the list must be in the order of the rows shown. For c in [a, b, c] the row is 2; if the table
// has only two rows so far, nothing is selected. On success the table also takes the keyboard
// focus.
void OVMusicListColumn::selectItem(const OVLibraryItems& items, const OVLibraryItem& item) {
    if (!item || !tableView) {
        return;
    }
    const std::string identifier = item->identifier();
    auto found = std::find_if(items.begin(), items.end(),
                              [&](const OVLibraryItem& each) { return each && each->identifier() == identifier; });
    const auto row = static_cast<int>(found - items.begin());
    if (found == items.end() || row >= tableView->numberOfRows()) {
        return;
    }
    tableView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    tableView->scrollRowToVisible(row);
    if (ui::Window* window = tableView->window()) {
        window->makeFirstResponder(tableView.get());
    }
}

void OVMusicListColumn::refreshHeader(const OVLibraryItem& item) {
    if (!header) {
        return;
    }
    if (sortMenu_) {
        sortMenu_->prepareSortMenu(parent);
    }
    // The header receives bare pointers, so these two locked owners have to stay alive until the
    // call returns.
    auto source = actionSource.lock();
    auto editor = libraryActionDelegate.lock();
    header->refreshHeader({parent, sourceType, &dataContents_, source.get(), editor.get()}, item);
}

void OVMusicListColumn::clear() {
    OVMusicLibraryColumn::clear();
    dataContents_.clear();
    // Done before the reload, while the remembered row numbers still match the cells that were
    // painted as selected.
    clearRowStates();
    clearHeader();
    if (tableView) {
        tableView->reloadData();
    }
}

// Drops only the rows and the remembered selection. Unlike clear(), it leaves the header, the base
// class's state and the looks of existing cells alone.
void OVMusicListColumn::unload() {
    dataContents_.clear();
    selectedIndices_.removeAll();
    if (tableView) {
        tableView->reloadData();
    }
}

// ---- Called by the local browser.

void OVMusicListColumn::removeItems(const OVLibraryItems& items) {
    std::unordered_set<std::string> gone;
    for (const auto& item : items) {
        if (item) {
            gone.insert(item->identifier());
        }
    }
    // Every row with one of the identifiers goes, so a song listed twice loses both rows.
    std::erase_if(dataContents_, [&](const OVLibraryItem& each) { return gone.contains(each->identifier()); });
    // Read before clearRowStates(), which empties selectedIndices_.
    const std::optional<size_t> highest =
        selectedIndices_.isEmpty() ? std::nullopt : std::optional<size_t>(selectedIndices_.lastIndex());
    clearRowStates();
    if (tableView) {
        tableView->reloadData();
    }
    updateHeader();
    if (!tableView) {
        return;
    }
    if (dataContents_.empty()) {
        tableView->deselectAll();
        return;
    }
    if (highest) {
        // Keeps the selection near where it was, but inside the shorter list. With five songs and
        // rows 1 and 3 removed, three are left and min(3, 2) selects row 2, the last one. With
        // only row 1 removed, min(1, 3) selects row 1, the song that followed it.
        const size_t row = std::min(*highest, dataContents_.size() - 1);
        tableView->selectRowIndexes(ui::IndexSet::withIndex(row), false);
    }
    // The table tells of no change when the row it kept is the one chosen; the looks are rebuilt either way.
    selectionChanged();
}

void OVMusicListColumn::itemsAdded(const OVLibraryItems& items) {
    auto source = actionSource.lock();
    // When the sort menu answers true, the new items are not appended here and only the header is
    // brought up to date. Otherwise they go to the end in the order given, with nulls left out to
    // keep the list free of them and no check for songs already listed.
    if (sortMenu_ && sortMenu_->itemsAdded(source.get())) {
        updateHeader();
        return;
    }
    for (const auto& item : items) {
        if (item) {
            dataContents_.push_back(item);
        }
    }
    if (tableView) {
        tableView->reloadData();
    }
    updateHeader();
}

// ---- State.

OVLibraryItems OVMusicListColumn::selectedItems() const {
    OVLibraryItems items;
    for (size_t row : selectedIndices_) {
        // The remembered rows can be older than the list, so those past its end are skipped: with
        // rows 2 and 5 remembered and four items listed, only row 2 yields an item.
        if (row < dataContents_.size()) {
            items.push_back(dataContents_[row]);
        }
    }
    return items;
}

// Takes a signed row so that the -1 of rowOfIdentifier gives null instead of wrapping round to a
// huge index. Null also comes back for an entry that is listed but is not an OVMediaItem.
std::shared_ptr<OVMediaItem> OVMusicListColumn::mediaItemAtRow(int64_t row) const {
    if (row < 0 || row >= static_cast<int64_t>(dataContents_.size())) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<OVMediaItem>(dataContents_[static_cast<size_t>(row)]);
}

// Searches from the top and returns the first match, so of two rows with the same identifier only
// the upper one is found. The result is -1 if there is none.
int64_t OVMusicListColumn::rowOfIdentifier(const std::string& identifier) const {
    for (size_t row = 0; row < dataContents_.size(); ++row) {
        if (dataContents_[row]->identifier() == identifier) {
            return static_cast<int64_t>(row);
        }
    }
    return -1;
}

// ---- Header.

void OVMusicListColumn::updateHeader() {
    if (!header) {
        return;
    }
    // The pop-up offers "Custom Order" before it selects the stored order, so a playlist in its own order shows
    // that choice at once rather than only after the pop-up was first opened.
    if (sortMenu_) {
        sortMenu_->prepareSortMenu(parent);
    }
    auto source = actionSource.lock();
    auto editor = libraryActionDelegate.lock();
    header->updateHeader({parent, sourceType, &dataContents_, source.get(), editor.get()});
}

void OVMusicListColumn::clearHeader() {
    if (header) {
        header->clearHeader();
    }
}

// ---- Selection and the player.

void OVMusicListColumn::clearRowStates() {
    // Goes by the remembered rows and not by the table's selection, which has already moved on
    // when selectionChanged() calls this. Rows without a cell are passed over, since makeRowView
    // sets the state when it makes one.
    if (tableView) {
        for (size_t row : selectedIndices_) {
            if (auto* cell = dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, static_cast<int>(row),
                                                                                           false))) {
                cell->state = OVRowViewState::ovRowViewStateNormal;
                cell->setNeedsDisplay(true);
            }
        }
    }
    selectedIndices_.removeAll();
}

// Rebuilds the remembered selection from the table: the old rows return to normal first, then each
// selected row is painted and recorded. The look depends on focus, active if the table is the
// window's first responder and inactive if not. Rows past the end of the list are neither painted
// nor recorded.
void OVMusicListColumn::selectionChanged() {
    clearRowStates();
    if (!tableView) {
        return;
    }
    const ui::Window* window = tableView->window();
    const bool focused = window && window->firstResponder() == tableView.get();
    for (size_t row : tableView->selectedRowIndexes()) {
        if (row >= dataContents_.size()) {
            continue;
        }
        if (auto* cell = dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, static_cast<int>(row), true))) {
            cell->state = focused ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateDeActive;
            cell->setNeedsDisplay(true);
        }
        selectedIndices_.add(row);
    }
}

// Does nothing when no song is active or the active one is not in this list.
void OVMusicListColumn::scrollToActiveItem() {
    auto active = OVMusicListTableCell::playerState().activeItem;
    if (!active || !tableView) {
        return;
    }
    const int64_t row = rowOfIdentifier(active->identifier());
    if (row >= 0) {
        tableView->scrollRowToVisible(static_cast<int>(row));
    }
}

void OVMusicListColumn::refreshRowPlayState(const std::shared_ptr<OVDataStoreItem>& item) {
    if (item) {
        refreshRowPlayState(item->identifier());
    }
}

void OVMusicListColumn::refreshRowPlayState(const std::string& identifier) {
    const int64_t row = rowOfIdentifier(identifier);
    if (row < 0 || !tableView) {
        return;
    }
    auto* cell = dynamic_cast<OVMusicListTableCell*>(tableView->viewAtColumn(0, static_cast<int>(row), false));
    if (!cell) {
        return;
    }
    auto active = OVMusicListTableCell::playerState().activeItem;
    const bool isActive = active && active->identifier() == identifier;
    // The buttons stay visible on the active song's row and on a highlighted one. When playback
    // moves from song a to song b, a's buttons are hidden unless its row is highlighted, and b's
    // appear.
    const bool shown = isActive || cell->state == OVRowViewState::ovRowViewStateHighlight;
    for (const auto& button : {cell->playPauseButton, cell->moreButton}) {
        if (button) {
            button->setHidden(!shown);
        }
    }
    cell->updatePlayState();
}

// Two rows can change here, the one the player left and the one it went to. Either may be missing
// from this list, in which case refreshRowPlayState finds no row and returns.
void OVMusicListColumn::playerItemChanged(const Notification& notification) {
    if (notification.userInfo.isNull()) {
        return;
    }
    // The player names the item it left by identifier.
    if (const fnd::Value* previous = notification.userInfo.find(OrvoMediaPlayer::kPlayerItemKey)) {
        if (const std::string* identifier = previous->asString()) {
            refreshRowPlayState(*identifier);
        }
    }
    if (auto active = OVMusicListTableCell::playerState().activeItem) {
        refreshRowPlayState(active->identifier());
    }
}

void OVMusicListColumn::playbackStateChanged(const Notification& notification) {
    if (notification.userInfo.isNull()) {
        return;
    }
    if (auto active = OVMusicListTableCell::playerState().activeItem) {
        refreshRowPlayState(active->identifier());
    }
}

void OVMusicListColumn::selectRowForMenu(int64_t row) {
    // A row that is already selected is left alone, so a selection of several rows survives. With
    // rows 2 to 4 selected, choosing 3 keeps all of them, while choosing 7 selects 7 alone.
    if (!tableView || row < 0 || selectedIndices_.contains(static_cast<size_t>(row))) {
        return;
    }
    // Focus moves before the selection changes, because selectionChanged() reads the first
    // responder to decide between the active and the inactive look.
    if (ui::Window* window = tableView->window(); window && window->firstResponder() != tableView.get()) {
        window->makeFirstResponder(tableView.get());
    }
    tableView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
}

// ---- Playing.

void OVMusicListColumn::playOrPause(const std::shared_ptr<OVMediaItem>& item, bool play) {
    if (!item) {
        return;
    }
    const int64_t row = rowOfIdentifier(item->identifier());
    // The listed item, not a cell's: a cell may be scrolled away or already show another song.
    auto listed = mediaItemAtRow(row);
    if (!listed) {
        return;
    }
    // The row is selected even if there turns out to be no browser to play the song.
    selectRowForMenu(row);
    auto browser = delegate.lock();
    if (!browser) {
        return;
    }
    if (play) {
        browser->playItem(listed);
    } else {
        browser->pausePlayback();
    }
}

void OVMusicListColumn::playSelectedRow() {
    if (tableView) {
        // With no usable row, or one that holds no media item, mediaItemAtRow gives null and
        // playOrPause returns at once.
        playOrPause(mediaItemAtRow(tableView->selectedRow()), true);
    }
}

void OVMusicListColumn::playFirstItem() {
    auto browser = delegate.lock();
    if (!dataContents_.empty() && browser) {
        // The entry goes to the browser as it is, without the cast to OVMediaItem that
        // playSelectedRow makes through mediaItemAtRow.
        browser->playItem(dataContents_.front());
    }
}

// ---- Actions.

void OVMusicListColumn::didDoubleClick(ui::ActionTarget* /*sender*/) { playSelectedRow(); }

void OVMusicListColumn::playAllSongs(ui::ActionTarget* /*sender*/) { playFirstItem(); }

void OVMusicListColumn::addSongs(ui::ActionTarget* /*sender*/) {
    const auto& picker = finderVM_->finderPicker();
    if (!picker) {
        return;
    }
    // The picker's answer may come after the column is gone, so the callback holds it weakly. The
    // editor is looked up only when the answer arrives, and a cancelled or empty pick adds
    // nothing.
    std::weak_ptr<OVMusicListColumn> weakSelf = weak_from_this();
    picker->pickMediaItems([weakSelf](bool picked, std::optional<OVFinderPickerController::Items> items) {
        auto self = weakSelf.lock();
        auto editor = self ? self->libraryActionDelegate.lock() : nullptr;
        if (picked && items && !items->empty() && editor) {
            editor->addFiles(*items);
        }
    });
}

void OVMusicListColumn::playPauseItem(ui::Button* sender) {
    if (!sender) {
        return;
    }
    const std::any& object = sender->cell()->representedObject();
    // makeRowView stores exactly this shared pointer type in the button. any_cast does not convert
    // between types, so both places have to change together. A row without a media item stores an
    // empty any, which gives null here.
    const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object);
    if (!item || !*item) {
        return;
    }
    // The tag holds what the button last stood for: at 0 the click means play and the tag becomes
    // kPlayingTag, at any other value it means pause and the tag returns to 0.
    const bool play = sender->tag() == 0;
    sender->setTag(play ? OVMusicListTableCell::kPlayingTag : 0);
    playOrPause(*item, play);
}

void OVMusicListColumn::moreButtonClicked(ui::Button* sender) { menus_->moreButtonClicked(sender); }

void OVMusicListColumn::sort(ui::ActionTarget* sender) {
    auto* popUp = dynamic_cast<ui::PopUpButton*>(sender);
    // If the sender is not the pop-up itself, the choice is read from the header's pop-up.
    if (!popUp && header) {
        popUp = header->sortPopUp.get();
    }
    auto item = popUp ? popUp->selectedItem() : nullptr;
    if (item) {
        applySort(*item);
    }
}

void OVMusicListColumn::applySort(const ui::PopUpButtonItem& item) {
    if (sortMenu_) {
        auto source = actionSource.lock();
        sortMenu_->applySort(item, source.get());
    }
}

// ---- Table data source and delegate.

int OVMusicListColumn::numberOfRowsInTableView(ui::TableView& /*table*/) {
    return static_cast<int>(dataContents_.size());
}

std::optional<double> OVMusicListColumn::tableViewHeightOfRow(ui::TableView& /*table*/, int /*row*/) {
    return kRowHeight;
}

bool OVMusicListColumn::tableViewShouldSelectRow(ui::TableView& /*table*/, int row) { return row >= 0; }

std::shared_ptr<ui::View> OVMusicListColumn::tableViewViewForTableColumn(ui::TableView& /*table*/,
                                                                         ui::TableColumn* /*column*/, int row) {
    return makeRowView(row);
}

void OVMusicListColumn::tableViewSelectionDidChange(const Notification& /*notification*/) { selectionChanged(); }

// Cells are reused, so each field is set or emptied here, or the text of the row shown earlier
// would remain. A view that is not an OVMusicListTableCell is returned unchanged.
std::shared_ptr<ui::View> OVMusicListColumn::makeRowView(int row) {
    if (!tableView || row < 0 || row >= static_cast<int>(dataContents_.size())) {
        return nullptr;
    }
    const bool songRow = sourceType == OVMusicDataStoreType::OVMusicDataStoreTypeLocal ||
                         sourceType == OVMusicDataStoreType::OVMusicDataStoreTypeITunes;
    auto view = tableView->makeViewWithIdentifier(songRow ? kMusicCellIdentifier : kRadioStationCellIdentifier, this);
    auto cell = std::dynamic_pointer_cast<OVMusicListTableCell>(view);
    if (!cell) {
        return view;
    }
    for (const auto& button : {cell->playPauseButton, cell->moreButton}) {
        if (button) {
            button->setHidden(true);
        }
    }
    // A selected row made again (scrolled back into view) looks as the selection would have made it.
    const ui::Window* window = tableView->window();
    const bool focused = window && window->firstResponder() == tableView.get();
    cell->state = !selectedIndices_.contains(static_cast<size_t>(row)) ? OVRowViewState::ovRowViewStateNormal
                  : focused ? OVRowViewState::ovRowViewStateActive
                            : OVRowViewState::ovRowViewStateDeActive;
    cell->setNeedsDisplay(true);
    cell->bgColor = kBrowserColor;
    cell->highLightColor = kRowHighlight;
    cell->selectionColor = kRowSelection;
    cell->textNormalColor = OVMusicListTableCell::kWhite;
    cell->textSelectionColor = OVMusicListTableCell::kWhite;

    auto item = mediaItemAtRow(row);
    if (cell->playPauseButton) {
        cell->playPauseButton->cell()->setRepresentedObject(item ? std::any(item) : std::any());
        cell->playPauseButton->setTarget(this);
        cell->playPauseButton->setAction(ui::Action("playPauseItem:", &OVMusicListColumn::playPauseItem));
    }
    if (cell->moreButton) {
        cell->moreButton->setTarget(this);
        cell->moreButton->setAction(ui::Action("moreButtonClicked:", &OVMusicListColumn::moreButtonClicked));
    }
    if (cell->duration) {
        cell->duration->setStringValue({});
    }
    // An entry that is not a media item shows just its name, and the method returns before
    // anything is requested for it.
    if (!item) {
        if (cell->textField()) {
            cell->textField()->setStringValue(dataContents_[static_cast<size_t>(row)]->name());
        }
        if (cell->descriptionField) {
            cell->descriptionField->setStringValue({});
        }
        return cell;
    }
    if (cell->textField()) {
        cell->textField()->setStringValue(item->name());
    }
    if (cell->descriptionField) {
        cell->descriptionField->setStringValue(OVMusicPlayerController::descriptionOfItem(*item));
    }

    // Answers may come on any thread and after the cell was reused: each is applied on the main queue and only
    // while the cell still shows this song.
    const std::string identifier = item->identifier();
    std::weak_ptr<ui::View> weakCell = cell;
    std::weak_ptr<OVMediaItem> weakItem = item;
    // The duration is asked for only once the play URL request has answered, and the URL itself is
    // not used. The callbacks hold the cell and the song weakly, so a slow answer keeps neither
    // alive.
    item->requestPlayURL([weakCell, weakItem, identifier](std::optional<fnd::Url> /*url*/) {
        auto song = weakItem.lock();
        if (!song) {
            return;
        }
        song->requestDuration([weakCell, identifier](double seconds) {
            fnd::DispatchQueue::main()->async([weakCell, identifier, seconds] {
                auto shown = cellStillShowing(weakCell, identifier);
                if (shown && shown->duration) {
                    shown->duration->setStringValue(OVPlayerVC::formatDurationClock(seconds));
                }
            });
        });
    });
    if (auto* rounded = dynamic_cast<OVRoundedImageView*>(cell->imageView().get())) {
        rounded->setCornerRadius(kArtworkCornerRadius);
        rounded->setNeedsDisplay(true);
        // The default picture replaces the one left by the row shown earlier, and it stays if the
        // request brings no image.
        rounded->setImage(ui::Image::named(kDefaultArtwork));
        item->requestArtwork([weakCell, identifier](std::shared_ptr<ui::Image> image) {
            if (!image) {
                return;
            }
            fnd::DispatchQueue::main()->async([weakCell, identifier, image] {
                auto shown = cellStillShowing(weakCell, identifier);
                if (shown && shown->imageView()) {
                    shown->imageView()->setImage(image);
                }
            });
        });
    }
    return cell;
}

// ---- Dragging.

bool OVMusicListColumn::tableViewWriteRowsWithIndexes(ui::TableView& /*table*/, const ui::IndexSet& rows,
                                                      ui::Pasteboard& pasteboard) {
    return dragAndDrop_->writeRows(rows, pasteboard);
}

void OVMusicListColumn::tableViewDraggingSessionWillBeginAtPoint(ui::TableView& /*table*/,
                                                                 ui::DraggingSession& /*session*/, ui::Point /*point*/,
                                                                 const ui::IndexSet& rows) {
    dragAndDrop_->dragWillBegin(rows);
}

void OVMusicListColumn::tableViewDraggingSessionEndedAtPoint(ui::TableView& /*table*/,
                                                             ui::DraggingSession& /*session*/, ui::Point /*point*/,
                                                             ui::DragOperation /*operation*/) {
    // The operation is not passed on, so a cancelled drag and a completed one are ended in the
    // same way.
    dragAndDrop_->dragEnded();
}

ui::DragOperation OVMusicListColumn::tableViewValidateDrop(ui::TableView& /*table*/, ui::DraggingInfo& info,
                                                           int /*row*/, ui::TableViewDropOperation /*operation*/) {
    // Validation looks only at what is being dragged; the target row matters first in acceptDrop.
    return dragAndDrop_->validateDrop(info);
}

bool OVMusicListColumn::tableViewAcceptDrop(ui::TableView& table, ui::DraggingInfo& info, int row,
                                            ui::TableViewDropOperation /*operation*/) {
    return dragAndDrop_->acceptDrop(info, table, row);
}

// ---- The table's own delegate calls and the header's click.

std::shared_ptr<ui::Menu> OVMusicListColumn::customTableMenu(const ui::Event& event) {
    return menus_->menuForEvent(event);
}

void OVMusicListColumn::customTableKeyDown(const ui::Event& event) {
    switch (event.keyCode()) {
    case kDeleteKey:
    case kForwardDeleteKey:
        if (auto editor = libraryActionDelegate.lock()) {
            // No songs are passed, so the editor has to work out the selection itself. Without an
            // editor both delete keys do nothing.
            editor->removeSelectedSongs();
        }
        break;
    case kReturnKey:
        playSelectedRow();
        break;
    default:
        break;
    }
}

bool OVMusicListColumn::customTableShowsDropFeedback() { return dragAndDrop_->showsDropFeedback(); }

// The flag is ignored: each click reported here gives the table the focus, provided it is in a
// window.
void OVMusicListColumn::responderChainViewClicked(bool /*clicked*/) {
    if (tableView && tableView->window()) {
        tableView->window()->makeFirstResponder(tableView.get());
    }
}
