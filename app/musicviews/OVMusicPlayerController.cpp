/*
 * Drives the music queue panel: builds its table, fills it with header and song rows, and turns
 * clicks, keys, menus and drags into calls on the queue and the player. The table shows one flat
 * list in which headers take up rows, while the queue counts items alone, so paths between them
 * convert with itemIndexForRow and rowForItemIndex. Each song cell carries its item index in its
 * remove button's tag, and selection, removal and the menu read the index back from there. After
 * the queue changes, the table is reloaded so those tags match again. Handlers that answer later
 * hold weak references and touch the views on the main queue.
 */
#include "app/musicviews/OVMusicPlayerController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/musicviews/CustomMusicTableview.h"
#include "app/musicviews/OVLocalMusicMenuView.h"
#include "app/musicviews/OVMusicHeaderCell.h"
#include "app/musicviews/OVMusicQueueCell.h"
#include "app/musicviews/OVPlayerViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PasteboardItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <any>

namespace {

constexpr ui::Color kPanelBackground = ui::Color::rgb(0.16796875, 0.17578125, 0.1875, 1.0);
constexpr ui::Color kHighlight = ui::Color::rgb(0, 0, 0, 0.2);
constexpr ui::Color kSelection = ui::Color::rgb(0.15625, 0.34765625, 0.66015625, 1.0);
constexpr ui::Color kBlueText = ui::Color::rgb(0.37890625, 0.6796875, 0.99609375, 1.0);
constexpr double kTitleFontSize = 16;
constexpr const char* kColumnIdentifier = "musicQueueColumn";

ui::Color white(double alpha) {
    return ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, alpha);
}

// The key doubles as the fallback value, so a missing translation or a missing main bundle shows
// the key itself rather than an empty text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::TextAttributes titleAttributes(double alpha) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kTitleFontSize);
    attributes.foregroundColor = white(alpha);
    return attributes;
}

void style(const std::shared_ptr<ui::TextField>& field, ui::Color color, const ui::Font& font) {
    if (field) {
        field->setTextColor(color);
        field->setFont(font);
    }
}

std::shared_ptr<ui::TextField> label(ui::Rect frame) {
    auto field = ui::TextField::labelWithString({});
    field->setFrame(frame);
    field->setAlignment(ui::TextAlignment::Center);
    // The width follows the panel while the margins below and above both stretch, so the label
    // keeps its relative height when the panel is resized.
    field->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin | ui::View::kMaxYMargin);
    return field;
}

// The panel's interface: the background, the table in its scroll view, the empty state and the unused launch view.
bool buildQueueList(ui::ActionTarget& owner) {
    // The nib builder is handed a generic owner, and the fields filled in below exist only on this
    // controller. Another kind of owner gets false and no view.
    auto* controller = dynamic_cast<OVMusicPlayerController*>(&owner);
    if (!controller) {
        return false;
    }
    const double width = OVMusicPlayerController::kWidth, height = OVMusicPlayerController::kHeight;
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, width, height));

    auto scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, width, height));
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto table = std::make_shared<CustomMusicTableview>(ui::Rect(0, 0, width, height));
    // The table has this single column, which is why the other methods ask for cells at column 0
    // and reload column 0 alone.
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(width);
    table->addTableColumn(column);
    table->setIntercellSpacing({0, 0});
    table->setBackgroundColor(kPanelBackground);
    // These identifiers must match the ones passed to makeViewWithIdentifier in
    // tableViewViewForTableColumn, and the cell types made here must match its casts. Otherwise
    // the cast gives null and the row stays blank.
    table->registerViewFactory(OVMusicHeaderCell::kIdentifier, [width] { return OVMusicHeaderCell::makeCell(width); });
    table->registerViewFactory(OVMusicQueueCell::kIdentifier,
                               [controller, width] { return OVMusicQueueCell::makeCell(width, controller); });
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);

    auto empty = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    empty->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    auto emptyImage = std::make_shared<ui::ImageView>(ui::Rect((width - 48) / 2, height / 2 + 4, 48, 48));
    emptyImage->setImage(ui::Image::named("OVMusicPlayerController_empty"));
    emptyImage->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin |
                                    ui::View::kMaxYMargin);
    empty->addSubview(emptyImage);
    auto noSongs = label({10, height / 2 - 30, width - 20, 26});
    empty->addSubview(noSongs);
    // Starts hidden; updateQueueViews decides between this view and the list once the queue has
    // been asked for its row count.
    empty->setHidden(true);
    root->addSubview(empty);

    auto launch = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    launch->setHidden(true);
    auto launchImage = std::make_shared<ui::ImageView>(ui::Rect((width - 48) / 2, height - 90, 48, 48));
    launch->addSubview(launchImage);
    std::shared_ptr<ui::TextField> launchTexts[5];
    for (int i = 0; i < 5; ++i) {
        // Each text is 24 high and placed 26 apart, leaving a gap of 2: the first sits at height -
        // 130, the last, with i = 4, at height - 234.
        launchTexts[i] = label({10, height - 130 - 26.0 * i, width - 20, 24});
        launch->addSubview(launchTexts[i]);
    }
    root->addSubview(launch);

    controller->tableView = table;
    controller->noSongLabel1 = noSongs;
    controller->emptySongView = empty;
    controller->XASLaunchView = launch;
    controller->xasNoSongImg = launchImage;
    controller->xasGetStarted = launchTexts[0];
    controller->xasorvoText = launchTexts[1];
    controller->xasPickASongText1 = launchTexts[2];
    controller->xasPickASongText2 = launchTexts[3];
    controller->xasPickASongText3 = launchTexts[4];
    // The table takes plain pointers to the controller here, and the destructor takes them back.
    table->setDataSource(controller);
    table->setDelegate(controller);
    controller->setView(root);
    return true;
}

std::shared_ptr<OVMediaItem> mediaItemOf(const std::any& object) {
    // any_cast matches the exact stored type, so this finds the item only because
    // configureQueueCell stores a shared_ptr<OVMediaItem>. A pointer to a derived item type stored
    // as such would give null here.
    if (const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object)) {
        return *item;
    }
    return nullptr;
}

} // namespace

void OVMusicPlayerController::registerNib() {
    // Both the constructor and registerClass come through here, so the check keeps a second
    // controller from registering the builder again.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildQueueList);
    }
}

// Missing arguments are filled in so that later methods can use the queue and the player without
// null checks. The player is the one passed in, else one made from the registered "OVPlayerVM"
// class, else a plain OVPlayerControl.
OVMusicPlayerController::OVMusicPlayerController(std::shared_ptr<OVMusicPlayerQueue> queue,
                                                 std::shared_ptr<OVPlayerControl> playerVM)
    : ui::ViewController(kNibName),
      musicPlayerQueue_(queue ? std::move(queue) : OVMusicPlayerQueue::sharedQueue()),
      playerVM_(playerVM ? std::move(playerVM) : ui::ClassRegistry::make<OVPlayerControl>("OVPlayerVM")),
      menuVC_(std::make_shared<OVLocalMusicMenuView>()) {
    if (!playerVM_) {
        playerVM_ = std::make_shared<OVPlayerControl>();
    }
    // Has to happen before the view is first loaded. The builder casts its owner to this class,
    // which cannot succeed while the base class is still being constructed, so registering in the
    // body is early enough.
    registerNib();
}

OVMusicPlayerController::~OVMusicPlayerController() {
    *alive_ = false;
    // Drops the notification observers before the members they use are destroyed.
    observations_.clear();
    // The table keeps plain pointers to its data source and delegate, and may outlive the panel in a pop-over.
    if (auto list = table()) {
        list->setDataSource(nullptr);
        list->setDelegate(nullptr);
        list->setDoubleAction({});
        list->setTarget(nullptr);
    }
}

// ---- Rows.

int64_t OVMusicPlayerController::userCount() const {
    return static_cast<int64_t>(musicPlayerQueue_->orderedUserUpNextItems().size());
}

// Row 0 is a header whatever the queue holds. A second header exists only while there are
// user-queued items, directly below them: with 2 such items, rows 0 and 3 are headers, and with
// none, only row 0 is.
bool OVMusicPlayerController::isHeaderRow(int row) const {
    const int64_t u = userCount();
    return row == 0 || (u > 0 && row == u + 1);
}

// Takes off the headers above the row: one within the first section, two past the user's items.
// With 2 user items, row 2 gives item 1 and row 4 gives item 2. The result means something for
// song rows only; row 0 gives -1, and the second header at row 3 gives 1, the same as row 2.
int64_t OVMusicPlayerController::itemIndexForRow(int row) const {
    const int64_t u = userCount();
    return (u > 0 && row > u) ? row - 2 : row - 1;
}

// The inverse of itemIndexForRow, with the user count passed in rather than read from the queue,
// so that a caller can ask about the layout as it was before a change. With 2 user items, item 1
// is row 2 and item 2 is row 4.
int OVMusicPlayerController::rowForItemIndex(int64_t index, int64_t userCount) {
    return static_cast<int>((userCount > 0 && index >= userCount) ? index + 2 : index + 1);
}

int OVMusicPlayerController::numberOfRowsInTableView(ui::TableView&) {
    // The queue's row count must include the headers, because the row numbers the table passes
    // back are tested against header positions. A negative count is treated as zero.
    return static_cast<int>(std::max<int64_t>(0, musicPlayerQueue_->numberOfQueueRows()));
}

std::optional<double> OVMusicPlayerController::tableViewHeightOfRow(ui::TableView&, int row) {
    return isHeaderRow(row) ? kHeaderRowHeight : kItemRowHeight;
}

std::shared_ptr<ui::View> OVMusicPlayerController::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                              int row) {
    // Headers have to be sorted out first, since itemIndexForRow gives no usable index for them.
    if (isHeaderRow(row)) {
        auto cell = std::dynamic_pointer_cast<OVMusicHeaderCell>(
            table.makeViewWithIdentifier(OVMusicHeaderCell::kIdentifier, this));
        if (cell) {
            configureHeaderCell(*cell, row);
        }
        return cell;
    }
    const int64_t index = itemIndexForRow(row);
    // The queue may have no item at this index, for instance when it shrank since the table last
    // counted its rows. The row then gets no view instead of a cell without an item.
    auto item = musicPlayerQueue_->itemAtQueueIndex(index);
    if (!item) {
        return nullptr;
    }
    auto cell =
        std::dynamic_pointer_cast<OVMusicQueueCell>(table.makeViewWithIdentifier(OVMusicQueueCell::kIdentifier, this));
    if (!cell) {
        return nullptr;
    }
    // Item indexes run through both sections, user items first, so comparing with the user count
    // is enough to tell the section.
    cell->section = index < userCount() ? OVQueueSectionType::ovUserUpNext : OVQueueSectionType::ovUpNext;
    configureQueueCell(*cell, item);
    if (cell->removeButton) {
        // This tag is the cell's link to the queue. removeButtonClick, removeSelectedItem and
        // itemOfSelection all look the item up by it, so it must be an item index, not a table
        // row, and must be rewritten when the order changes.
        cell->removeButton->setTag(static_cast<int>(index));
    }
    return cell;
}

bool OVMusicPlayerController::tableViewIsGroupRow(ui::TableView&, int row) {
    return isHeaderRow(row);
}

bool OVMusicPlayerController::tableViewShouldSelectRow(ui::TableView&, int row) {
    return !isHeaderRow(row);
}

// ---- Cells.

std::string OVMusicPlayerController::descriptionOfItem(const OVMediaItem& item) {
    const std::string album = item.albumName().value_or("");
    const std::string artist = item.artistName().value_or("");
    // The two read as one word when glued; a dash keeps them apart, and a lone one stands alone.
    std::string description = album.empty() || artist.empty() ? album + artist : album + kAlbumArtistSeparator + artist;
    // With neither album nor artist known, the line shows a localized placeholder instead of
    // staying blank.
    return description.empty() ? localized(kNoDescription) : description;
}

void OVMusicPlayerController::configureHeaderCell(OVMusicHeaderCell& cell, int row) {
    const ui::TextAttributes plain = titleAttributes(0.8);
    style(cell.textField(), white(0.8), OVFont::defaultLightFontWithSize(kTitleFontSize));
    if (cell.clearAll) {
        cell.clearAll->setAttributedTitle(ui::AttributedString(localized("Clear"), plain));
    }
    if (cell.separator) {
        cell.separator->setLineColor(white(0.15));
    }
    int tag = kUpNextTag;
    // Tells the two headers apart by row. With 2 user items, row 0 is below the count and is the
    // user section, while row 3 is not and is the other one. With no user items, row 0 already
    // passes the test, so the only header is the collection's.
    if (row >= userCount()) {
        if (const auto& collection = musicPlayerQueue_->activeCollection()) {
            const std::string prefix = localized(kNextFromTitle);
            const std::string name = localized(collection->name());
            const std::string whole = prefix + name;
            // The whole title starts in the plain style, which supplies the font; the two calls
            // below then change just the colour of the prefix and of the collection name.
            ui::AttributedString title(whole, plain);
            auto colour = [&](const std::string& part, double alpha) {
                const size_t at = whole.find(part);
                // An empty part would be found at position 0 and yield an empty range, so it is
                // skipped along with a part that is not found.
                if (at == std::string::npos || part.empty()) {
                    return;
                }
                ui::TextAttributes attributes;
                attributes.foregroundColor = white(alpha);
                // find counts bytes of UTF-8 while attributed text counts UTF-16 units, so both
                // ends are converted. A prefix of "é " is 3 bytes but 2 units, and raw byte
                // offsets would shift the colours for such text.
                title.addAttributes(attributes, {ui::AttributedString::utf16Index(whole, at),
                                                 ui::AttributedString::utf16Length(part)});
            };
            colour(prefix, 0.8);
            colour(name, 0.3);
            if (cell.titleField) {
                cell.titleField->setAttributedStringValue(title);
            }
        }
    } else {
        if (cell.titleField) {
            cell.titleField->setAttributedStringValue(ui::AttributedString(localized(kUpNextTitle), plain));
        }
        tag = kUserUpNextTag;
    }
    if (cell.clearAll) {
        // clearItems has nothing but the button to go by, so the tag tells it which section to
        // empty.
        cell.clearAll->setTag(tag);
        cell.clearAll->setTarget(this);
        cell.clearAll->setAction(ui::Action("clearItems:", &OVMusicPlayerController::clearItems));
    }
}

void OVMusicPlayerController::configureQueueCell(OVMusicQueueCell& cell, const std::shared_ptr<OVMediaItem>& item) {
    if (cell.textField()) {
        cell.textField()->setStringValue(item->name());
    }
    if (cell.duration) {
        cell.duration->setHidden(true);
    }
    if (cell.descriptionField) {
        cell.descriptionField->setStringValue(descriptionOfItem(*item));
    }
    if (cell.playPauseButton) {
        // The button carries the item itself, so playPauseItem plays what the cell showed when it
        // was filled, without going through an index.
        cell.playPauseButton->cell()->setRepresentedObject(item);
        cell.playPauseButton->setAppearance(ui::Appearance::kVibrantDark);
        if (auto image = ui::Image::named(kPlayImage)) {
            cell.playPauseButton->setImage(image);
        }
        // Tag 0 means a click starts the item and tag 1 means a click pauses it; playPauseItem
        // switches between them. Resetting it here keeps a reused cell from inheriting the state
        // of another row.
        cell.playPauseButton->setTag(0);
        cell.playPauseButton->setTarget(this);
        cell.playPauseButton->setAction(ui::Action("playPauseItem:", &OVMusicPlayerController::playPauseItem));
    }
    if (cell.removeButton) {
        // Even while hidden, the button holds the item index in its tag, which the keyboard and
        // menu actions read.
        cell.removeButton->setHidden(true);
        cell.removeButton->setTarget(this);
        cell.removeButton->setAction(ui::Action("removeButtonClick:", &OVMusicPlayerController::removeButtonClick));
    }
    if (cell.moreButton) {
        cell.moreButton->setTarget(this);
        cell.moreButton->setAction(ui::Action("moreButtonClicked:", &OVMusicPlayerController::moreButtonClicked));
    }
    if (auto* rounded = dynamic_cast<OVRoundedImageView*>(cell.imageView().get())) {
        rounded->setCornerRadius(2);
        rounded->setNeedsDisplay(true);
        // The default picture goes in before the artwork is asked for, so a reused cell does not
        // go on showing the previous item's cover while waiting, or for good when no image
        // arrives.
        rounded->setImage(ui::Image::named(kDefaultArtwork));
    }
    // A reused cell asks again; an answer meant for the item it showed before finds another request and is dropped.
    const uint64_t request = ++artworkRequests_;
    cell.artworkRequest = request;
    // The weak reference lets the cell go away while the artwork is still being fetched; the
    // answer then finds nothing to update.
    std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
    item->requestArtwork([weakCell, request](std::shared_ptr<ui::Image> image) {
        if (!image) {
            return;
        }
        fnd::DispatchQueue::main()->async([weakCell, request, image] {
            auto view = std::dynamic_pointer_cast<OVMusicQueueCell>(weakCell.lock());
            // Checked here on the main queue rather than when the answer arrives, because the cell
            // may be given to another item in between. If it asked as request 7 and was refilled
            // as request 8, the image for 7 is dropped.
            if (view && view->artworkRequest == request && view->imageView()) {
                view->imageView()->setImage(image);
            }
        });
    });
    cell.bgColor = kPanelBackground;
    cell.highLightColor = kHighlight;
    cell.selectionColor = kSelection;
    cell.textNormalColor = white(1);
    cell.textSelectionColor = white(1);
    // A reused cell may still be marked active from an earlier selection.
    cell.state = OVRowViewState::ovRowViewStateNormal;
}

// ---- Selection.

void OVMusicPlayerController::clearSelectionStates() {
    if (auto list = table()) {
        for (int row : selectedIndices_) {
            // Passing false asks just for cells that already exist. A row scrolled out of view
            // needs no repainting, as its cell is set to normal when it is next filled.
            if (auto* cell = dynamic_cast<OVMusicQueueCell*>(list->viewAtColumn(0, row, false))) {
                cell->state = OVRowViewState::ovRowViewStateNormal;
                cell->setNeedsDisplay(true);
            }
        }
    }
    // Emptied even when there is no table, so that stale row numbers cannot affect the next menu
    // or selection.
    selectedIndices_.clear();
}

void OVMusicPlayerController::tableViewSelectionDidChange(const Notification& notification) {
    clearSelectionStates();
    auto list = table();
    // The notification carries an untyped pointer, so the table is first converted to its
    // TableView base: the address of a base part can differ from that of the derived object.
    if (!list || notification.object != static_cast<const void*>(static_cast<ui::TableView*>(list.get()))) {
        return;
    }
    const ui::IndexSet rows = list->selectedRowIndexes();
    for (size_t row = rows.firstIndex(); row != ui::IndexSet::kNotFound; row = rows.indexGreaterThan(row)) {
        // Headers are not queue cells, so the cast skips them and selectedIndices_ holds song rows
        // only. Here the cell is made if needed, so that a selected row outside the visible area
        // is recorded too.
        if (auto* cell = dynamic_cast<OVMusicQueueCell*>(list->viewAtColumn(0, static_cast<int>(row), true))) {
            cell->state = OVRowViewState::ovRowViewStateActive;
            cell->setNeedsDisplay(true);
            selectedIndices_.insert(static_cast<int>(row));
        }
    }
}

OVMusicQueueCell* OVMusicPlayerController::selectedQueueCell() const {
    auto list = table();
    // selectedRow is negative when nothing is selected. A selected header, or a row whose cell
    // does not exist at the moment, also gives null from the cast below.
    if (!list || list->selectedRow() < 0) {
        return nullptr;
    }
    return dynamic_cast<OVMusicQueueCell*>(list->viewAtColumn(0, list->selectedRow(), false));
}

std::shared_ptr<OVMediaItem> OVMusicPlayerController::itemOfSelection() const {
    auto* cell = selectedQueueCell();
    if (!cell || !cell->removeButton) {
        return nullptr;
    }
    // Goes from the selected cell to the item by the tag written in tableViewViewForTableColumn,
    // so it is right as long as the table was reloaded after the last change of order.
    return musicPlayerQueue_->itemAtQueueIndex(cell->removeButton->tag());
}

// ---- Playing.

void OVMusicPlayerController::registerClass() {
    registerNib();
    ui::ClassRegistry::registerClass(kClassName, [] { return std::make_shared<OVMusicPlayerController>(); });
}

// The router's player bar, when the program has one (a panel on its own shows nothing more).
void OVMusicPlayerController::showActiveItemInPlayer() {
    // A callback that has been set replaces the router altogether, which lets the panel work
    // without the main window.
    if (showActiveItem_) {
        showActiveItem_(true);
        return;
    }
    auto* router = dynamic_cast<OVRouter*>(&OVRouterBase::shared());
    if (!router) {
        return;
    }
    if (auto* bar = dynamic_cast<OVPlayerViewController*>(router->playerViewController().get())) {
        bar->showActiveItem(true);
    }
}

void OVMusicPlayerController::playItem(const std::shared_ptr<OVMediaItem>& item) {
    musicPlayerQueue_->playQueuedItem(item);
    showActiveItemInPlayer();
}

void OVMusicPlayerController::playSelectedItem() {
    selectedIndices_.clear();
    // The item is fetched before anything plays, since starting it may change the queue and the
    // reload afterwards replaces the cells it is found through.
    if (auto item = itemOfSelection()) {
        playItem(item);
        updateQueueViews(true);
    }
}

void OVMusicPlayerController::playSelectedFromMenu() {
    if (auto list = table()) {
        activeItemIndex_ = list->selectedRow();
    }
    selectedIndices_.clear();
    if (auto item = itemOfSelection()) {
        playItem(item);
    }
    // Reloads even when no item was found: selectedIndices_ was emptied without touching the
    // cells, and refilling them sets their state back to normal.
    updateQueueViews(true);
}

void OVMusicPlayerController::playPauseItem(ui::Button* sender) {
    if (!sender) {
        return;
    }
    // The branch depends on the button's own tag, not on the player's state, unlike
    // playPauseButtonClick. Tags other than 0 and 1 do nothing.
    if (sender->tag() == 0) {
        auto item = mediaItemOf(sender->cell()->representedObject());
        if (!item) {
            return;
        }
        playItem(item);
        sender->setTag(1);
        clearSelectionStates();
        updateQueueViews(true);
        if (auto list = table(); list && list->numberOfRows() > 0) {
            list->selectRowIndexes(ui::IndexSet{0}, false);
        }
    } else if (sender->tag() == 1) {
        // The media player is paused directly when there is one; without it the request goes to
        // the player control.
        if (auto player = playerVM_->mediaPlayer()) {
            player->pausePlayback();
        } else {
            playerVM_->pausePlayback();
        }
        sender->setTag(0);
        if (auto image = ui::Image::named(kPlayImage)) {
            sender->setImage(image);
        }
        updateQueueViews(true);
    }
}

void OVMusicPlayerController::playPauseButtonClick(ui::Button* sender) {
    if (sender) {
        activeItemIndex_ = sender->tag();
    }
    // Decides by the player's status, so every state other than playing, such as paused or
    // stopped, leads to a start.
    if (playerVM_->playerStatus() != OVPlayerControl::Status::playing) {
        playerVM_->startPlayback();
    } else if (auto player = playerVM_->mediaPlayer()) {
        player->pausePlayback();
    } else {
        playerVM_->pausePlayback();
    }
}

// ---- Removing and clearing.

void OVMusicPlayerController::removeItemAtIndex(int64_t itemIndex, bool clearSelection) {
    // The user count is taken before the removal and handed on to finishRowRemoval, because the
    // table still shows the old layout when the answer comes. If item 1 of 2 user items is
    // removed, it sits in row 2; working with the new count of 1 would give row 3.
    const int64_t u = userCount();
    const bool inUserList = itemIndex >= 0 && itemIndex < u;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The table is left alone until the queue reports success, so a refused removal leaves the row
    // in place. The panel is held weakly, as it may be closed before the answer arrives.
    musicPlayerQueue_->removeUpNextRow(itemIndex, inUserList, [weak, itemIndex, u, clearSelection](bool removed) {
        if (!removed) {
            return;
        }
        // The row is taken out on the main queue, wherever the queue's answer came from, because
        // it changes views.
        fnd::DispatchQueue::main()->async([weak, itemIndex, u, clearSelection] {
            if (auto panel = std::dynamic_pointer_cast<OVMusicPlayerController>(weak.lock())) {
                panel->finishRowRemoval(itemIndex, u, clearSelection);
            }
        });
    });
}

void OVMusicPlayerController::removeButtonClick(ui::Button* sender) {
    if (sender) {
        removeItemAtIndex(sender->tag(), false);
    }
}

void OVMusicPlayerController::removeSelectedItem() {
    auto* cell = selectedQueueCell();
    // Checks that the tag still leads to an item, so pressing delete with a header selected or
    // with an outdated index asks for no removal.
    if (!cell || !cell->removeButton || !musicPlayerQueue_->itemAtQueueIndex(cell->removeButton->tag())) {
        return;
    }
    removeItemAtIndex(cell->removeButton->tag(), true);
}

void OVMusicPlayerController::finishRowRemoval(int64_t itemIndex, int64_t userCount, bool clearSelection) {
    if (clearSelection) {
        selectedIndices_.clear();
    }
    auto list = table();
    if (!list) {
        return;
    }
    const int row = rowForItemIndex(itemIndex, userCount);
    // The table may have been reloaded with fewer rows while the answer was on its way, in which
    // case the row no longer exists and the reload below is enough.
    if (row < list->numberOfRows()) {
        list->removeRowsAtIndexes(ui::IndexSet{static_cast<size_t>(row)}, ui::TableView::kAnimationSlideRight);
    }
    // Besides settling the empty state, the reload renumbers the tags: once item 1 is gone, the
    // cell of item 2 is now item 1 but would still be tagged 2. It also drops the extra header
    // when the last user item has left.
    updateQueueViews(true);
}

void OVMusicPlayerController::clearItems(ui::Button* sender) {
    if (!sender) {
        return;
    }
    switch (sender->tag()) {
    case kUpNextTag:
    case kActiveItemTag: {
        // The items are collected before the removal starts, so the list handed over is a snapshot
        // of the section. The user's own items are not part of this case; their header has its own
        // tag.
        const OVMusicPlayerQueue::Items items = musicPlayerQueue_->orderedUpNextItems();
        musicPlayerQueue_->removeUpNextItems(items);
        break;
    }
    case kUserUpNextTag: {
        const OVMusicPlayerQueue::Items items = musicPlayerQueue_->orderedUserUpNextItems();
        musicPlayerQueue_->removeUserUpNextItems(items);
        break;
    }
    default:
        // An unknown tag leaves the queue untouched, so the table is not reloaded either.
        return;
    }
    updateQueueViews(true);
}

// ---- The context menu and keys.

void OVMusicPlayerController::selectRowAtEvent(const ui::Event& event) {
    auto list = table();
    if (!list) {
        return;
    }
    // The event gives its position in window coordinates, which the null view stands for, while
    // rowAtPoint expects the table's own.
    const int row = list->rowAtPoint(list->convertPointFromView(event.locationInWindow(), nullptr));
    // A point outside the rows gives a negative row and changes nothing. A click on a row that is
    // already selected keeps the whole selection, so the menu can be opened without losing it.
    if (row >= 0 && selectedIndices_.count(row) == 0) {
        list->selectRowIndexes(ui::IndexSet{static_cast<size_t>(row)}, false);
    }
}

void OVMusicPlayerController::presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& event,
                                          ui::View& anchor) {
    // A presenter that has been set takes over showing the menu, so the pop-up call below is not
    // reached.
    if (menuPresenter_) {
        menuPresenter_(menu, event, anchor);
        return;
    }
    menu->popUpMenuPositioningItem(nullptr, anchor.convertPointFromView(event.locationInWindow(), nullptr), &anchor);
}

void OVMusicPlayerController::moreButtonClicked(ui::Button* sender) {
    const ui::Event* event = ui::Application::shared().currentEvent();
    if (!event || !sender) {
        return;
    }
    // The clicked row is selected before the menu is shown, because the menu's actions work on the
    // selection and not on the button.
    selectRowAtEvent(*event);
    menuVC_->buildPlaylistMenu();
    if (menuVC_->rightClickMenu) {
        presentMenu(menuVC_->rightClickMenu, *event, *sender);
    }
}

std::shared_ptr<ui::Menu> OVMusicPlayerController::contextMenuForEvent(const ui::Event& event) {
    selectRowAtEvent(event);
    // selectRowAtEvent does not fill this set itself; tableViewSelectionDidChange does so when the
    // selection changes. Without a recorded song row there is nothing to act on and no menu.
    if (selectedIndices_.empty()) {
        return nullptr;
    }
    menuVC_->buildPlaylistMenu();
    return menuVC_->rightClickMenu;
}

void OVMusicPlayerController::keyDown(const ui::Event& event) {
    switch (event.keyCode()) {
    case ui::KeyCodes::kDelete:
    case ui::KeyCodes::kForwardDelete:
        removeSelectedItem();
        break;
    case ui::KeyCodes::kReturn:
        playSelectedItem();
        break;
    default:
        break;
    }
}

sys::UrlOpener& OVMusicPlayerController::urlOpener() {
    // Made on first use, unless one has been set already.
    if (!urlOpener_) {
        urlOpener_ = std::make_shared<sys::UrlOpener>();
    }
    return *urlOpener_;
}

void OVMusicPlayerController::showSelectedInFinder() {
    auto item = itemOfSelection();
    if (!item) {
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    item->requestPlayURL([weak](std::optional<fnd::Url> url) {
        fnd::DispatchQueue::main()->async([weak, url] {
            auto panel = std::dynamic_pointer_cast<OVMusicPlayerController>(weak.lock());
            // An item may be played from a remote address, which cannot be shown in Finder, so
            // anything but a file URL is ignored, as is a missing one.
            if (panel && url && url->isFileURL()) {
                panel->urlOpener().revealFile(url->path());
            }
        });
    });
}

void OVMusicPlayerController::addSelectedItemToPlaylist(ui::MenuItem& menuItem) {
    // The menu item must hold exactly a shared_ptr<OVDataStoreItem> for any_cast to match, so the
    // collection type is found in a second step. Null results end the method before the queue is
    // touched.
    const auto* stored = std::any_cast<std::shared_ptr<OVDataStoreItem>>(&menuItem.representedObject());
    auto playlist = stored ? std::dynamic_pointer_cast<OVDataStoreItemCollection>(*stored) : nullptr;
    if (!playlist || !selectedQueueCell()) {
        return;
    }
    OVMusicPlayerQueue::Items items;
    if (auto item = itemOfSelection()) {
        items.push_back(item);
    }
    musicPlayerQueue_->addItemsToPlaylist(items, playlist);
}

// ---- Dragging rows.

std::shared_ptr<ui::PasteboardItem> OVMusicPlayerController::tableViewPasteboardWriterForRow(ui::TableView&, int row) {
    auto item = std::make_shared<ui::PasteboardItem>();
    // The text is the table row, not the item index. Accepting the drop does not read it back; the
    // source row comes from sourceDragIndex_.
    item->setString(std::to_string(row), kRowPasteboardType);
    return item;
}

void OVMusicPlayerController::tableViewDraggingSessionWillBeginAtPoint(ui::TableView&, ui::DraggingSession&, ui::Point,
                                                                       const ui::IndexSet& rows) {
    if (rows.firstIndex() != ui::IndexSet::kNotFound) {
        // If several rows are dragged, the first one alone is remembered and moved.
        sourceDragIndex_ = static_cast<int64_t>(rows.firstIndex());
    }
}

ui::DragOperation OVMusicPlayerController::tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                                                 ui::TableViewDropOperation) {
    // The index is set only when a drag starts in this table, so -1 means the drag came from
    // elsewhere and is refused.
    return sourceDragIndex_ != -1 ? ui::kDragOperationMove : ui::kDragOperationNone;
}

bool OVMusicPlayerController::tableViewAcceptDrop(ui::TableView& table, ui::DraggingInfo&, int row,
                                                  ui::TableViewDropOperation) {
    const int64_t source = sourceDragIndex_;
    if (source == -1) {
        return false;
    }
    // The table reports the gap to drop into, counted while the dragged row is still in place.
    // Moving down, the row's own removal shifts the target up by one: row 1 dropped at gap 3 ends
    // in row 2. Moving up needs no correction: row 5 dropped at gap 4 ends in row 4.
    const int64_t dest = source < row ? row - 1 : row;
    destDragIndex_ = dest;
    const int64_t u = userCount();
    // The target may not be a header's row or the row's present place. With 2 user items, targets
    // 0 and 3 are refused; without user items there is no second header to avoid.
    if (dest == 0 || dest == source || (u > 0 && dest == u + 1)) {
        return false;
    }
    const bool sourceInUserList = itemIndexForRow(static_cast<int>(source)) < u;
    const bool destInUserList = itemIndexForRow(static_cast<int>(dest)) < u;
    // Rows move within their own section only. With 2 user items, row 1 may go to row 2, but not
    // to row 4, which belongs to the other section.
    if (sourceInUserList != destInUserList) {
        return false;
    }
    const int64_t rows = table.numberOfRows();
    if (destDragIndex_ < 0) {
        destDragIndex_ = 0;
    } else if (destDragIndex_ > rows) {
        destDragIndex_ = rows - 1;
    }
    table.beginUpdates();
    performRowMove(static_cast<int>(source), static_cast<int>(destDragIndex_));
    table.endUpdates();
    return true;
}

void OVMusicPlayerController::performRowMove(int sourceRow, int destRow) {
    // Read before the move so that the section is judged by the same layout as the two rows.
    const int64_t u = userCount();
    if (auto list = table()) {
        list->moveRowAtIndex(sourceRow, destRow);
    }
    // From here on both fields hold item indexes instead of table rows, until the end of the
    // session resets them. With 2 user items, moving row 4 to row 6 becomes item 2 to item 4,
    // outside the user section.
    sourceDragIndex_ = itemIndexForRow(sourceRow);
    destDragIndex_ = itemIndexForRow(destRow);
    musicPlayerQueue_->moveQueueRow(sourceDragIndex_, destDragIndex_, sourceDragIndex_ < u);
    // refreshQueueList listens to this and reloads the table, which rewrites the item indexes in
    // the tags; the moved cells would otherwise keep their old ones.
    fnd::NotificationCenter::defaultCenter().post(kReloadPlayerQueueListNotification, this);
}

void OVMusicPlayerController::tableViewDraggingSessionEndedAtPoint(ui::TableView&, ui::DraggingSession&, ui::Point,
                                                                   ui::DragOperation) {
    // Runs when the session ends, whether or not the drop was accepted. Back at -1, the source
    // index makes tableViewValidateDrop refuse foreign drags again.
    sourceDragIndex_ = -1;
    destDragIndex_ = -1;
    objectRange_ = std::pair<int64_t, int64_t>{0, 0};
    currentDraggedObject_.reset();
}

// ---- The views.

void OVMusicPlayerController::updateQueueViews(bool reload) {
    shouldIgnoreSelectionChange_ = reload;
    auto list = table();
    if (!list) {
        return;
    }
    // With reload set, the rows are read again and the list jumps to the top. Without it, only the
    // choice between list and empty state is renewed and the scroll position stays.
    if (reload) {
        list->reloadData();
        list->scrollRowToVisible(0);
    }
    // The scroll view is what has to be shown or hidden; a table without one stands in for it.
    ui::View* shown = ui::ScrollView::enclosingScrollView(*list);
    if (!shown) {
        shown = list.get();
    }
    if (musicPlayerQueue_->numberOfQueueRows() <= 0) {
        showEmptyState();
        return;
    }
    shown->setHidden(false);
    // showEmptyState hides the table as well as its scroll view, so both must be brought back here
    // or the list would stay invisible.
    list->setHidden(false);
    if (XASLaunchView) {
        XASLaunchView->setHidden(true);
    }
    if (emptySongView) {
        emptySongView->setHidden(true);
    }
}

void OVMusicPlayerController::showEmptyState() {
    if (auto list = table()) {
        list->setHidden(true);
        if (auto* scroll = ui::ScrollView::enclosingScrollView(*list)) {
            scroll->setHidden(true);
        }
    }
    if (XASLaunchView) {
        XASLaunchView->setHidden(true);
    }
    // The launch view is hidden, and its texts are blanked as well, so no old wording is left in
    // them.
    for (const auto& field : {xasGetStarted, xasorvoText, xasPickASongText1, xasPickASongText2, xasPickASongText3}) {
        if (field) {
            field->setStringValue({});
        }
    }
    if (emptySongView) {
        emptySongView->setHidden(false);
    }
}

void OVMusicPlayerController::refreshQueueList() {
    // Keeps the scroll position and does not touch the empty state, unlike updateQueueViews(true).
    if (auto list = table()) {
        list->reloadData();
    }
}

void OVMusicPlayerController::refreshTableViewCell(const Notification& notification) {
    const fnd::Value* source = notification.userInfo.find(kSourceIndexKey);
    const fnd::Value* dest = notification.userInfo.find(kDestIndexKey);
    auto list = table();
    // The row numbers come from a loosely typed dictionary, so both must be present and be
    // integers; otherwise nothing is reloaded.
    if (!list || !source || !dest || !source->isInteger() || !dest->isInteger()) {
        return;
    }
    ui::IndexSet rows;
    for (int64_t row : {source->intValue(), dest->intValue()}) {
        // Rows the table does not have are left out one by one: with 5 rows, a source of 4 and a
        // destination of 7 reload row 4 alone. Equal numbers end up as one row in the set.
        if (row >= 0 && row < list->numberOfRows()) {
            rows.add(static_cast<size_t>(row));
        }
    }
    list->reloadDataForRowIndexes(rows, ui::IndexSet{0});
}

void OVMusicPlayerController::setUpViews() {
    auto list = table();
    if (list) {
        list->setAppearance(ui::Appearance::kVibrantDark);
        list->setTarget(this);
        list->setDoubleAction(ui::Action("playSelectedItem", &OVMusicPlayerController::playSelectedItem));
        if (auto* scroll = ui::ScrollView::enclosingScrollView(*list)) {
            scroll->setAppearance(ui::Appearance::kVibrantDark);
        }
    }
    updateQueueViews(false);
    if (list) {
        list->setStyle(ui::TableView::Style::Plain);
        // tableViewPasteboardWriterForRow writes this same type; without registering it, the table
        // would not be offered its own rows as a drop.
        list->registerForDraggedTypes({kRowPasteboardType});
    }
    if (auto* root = dynamic_cast<OVCustomBackgroundView*>(view().get())) {
        root->setBackgroundColor(kPanelBackground);
        root->setNeedsDisplay(true);
    }
    if (noSongLabel1) {
        noSongLabel1->setStringValue(localized(kNoSongsText));
    }
    style(noSongLabel1, white(0.7), OVFont::defaultLightFontWithSize(17));
    style(xasGetStarted, white(0.7), OVFont::defaultLightItalicFontWithSize(17));
    style(xasorvoText, kBlueText, OVFont::defaultRegularFontWithSize(17));
    for (const auto& field : {xasPickASongText1, xasPickASongText2, xasPickASongText3}) {
        style(field, white(0.4), OVFont::defaultLightFontWithSize(14));
    }
    // shared_from_this needs the panel to be owned by a shared_ptr already, which is why the menu
    // is connected here and not in the constructor.
    auto self = std::dynamic_pointer_cast<OVMusicPlayerController>(shared_from_this());
    menuVC_->setDataSource(std::static_pointer_cast<OVLocalMusicMenuViewDatasource>(self));
    menuVC_->setDelegate(std::static_pointer_cast<OVLocalMusicMenuViewDelegate>(self));
}

void OVMusicPlayerController::registerObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The handlers below use a plain pointer to the panel. The weak token expires together with
    // the panel's own, and a notification arriving after that is ignored instead of reaching a
    // destroyed object.
    std::weak_ptr<bool> alive = alive_;
    auto on = [this, alive](std::function<void(const Notification&)> handler) {
        return [alive, handler = std::move(handler)](const Notification& notification) {
            if (alive.lock()) {
                handler(notification);
            }
        };
    };
    // Renews just the choice between list and empty state; the rows are not read again for this
    // notification.
    observations_.push_back(center.addObserver(kShouldUpdatePlayerUINotification, nullptr, nullptr,
                                               on([this](const Notification&) { updateQueueViews(false); })));
    observations_.push_back(center.addObserver(
        kMusicQueuePlaybackCompletedNotification, nullptr, nullptr,
        on([this](const Notification& notification) { refreshTableViewCell(notification); })));
    for (const char* name : {kReloadPlayerQueueListNotification, kPlaybackDidCompletedNotification}) {
        observations_.push_back(
            center.addObserver(name, nullptr, nullptr, on([this](const Notification&) { refreshQueueList(); })));
    }
}

void OVMusicPlayerController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The views are set up before the observers, so a notification finds the table and the menu
    // already configured.
    setUpViews();
    registerObservers();
}

void OVMusicPlayerController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    if (auto list = table()) {
        list->scrollRowToVisible(0);
    }
}
