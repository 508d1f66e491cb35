// The search pop-over's results table: rows, cells, selection, playing from a row and the rows' play state.

#include "app/search/OVSearchController.h"

#include "app/browser/OVStationColumnCell.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/radio/Radio.h"
#include "app/search/OVRadioLoginCell.h"
#include "app/search/OVRecentSearchTableCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <any>

namespace {

// The components are fractions of 256 rather than 255, so the full white below comes out as 255 /
// 256 = 0.996, a hair under 1.0.
constexpr ui::Color kMusicBackground = ui::Color::rgb(26 / 256.0, 27 / 256.0, 30 / 256.0);
constexpr ui::Color kStationBackground = ui::Color::rgb(30 / 256.0, 32 / 256.0, 35 / 256.0);
constexpr ui::Color kHighlight = ui::Color::rgb(0, 0, 0, 0.2);
constexpr ui::Color kSelection = ui::Color::rgb(40 / 256.0, 89 / 256.0, 169 / 256.0);
constexpr ui::Color kWhite = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0);
constexpr ui::Color kActiveText = ui::Color::rgb(91 / 256.0, 154 / 256.0, 255 / 256.0);
constexpr double kArtworkCornerRadius = 2;

// The key doubles as the fallback text, here when there is no main bundle and as the second
// argument of the lookup, so keys must be wording fit to show to a user.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

void setImageNamed(ui::Button& button, const char* name) {
    // A name that resolves to no image leaves the button with the image it already had.
    if (auto image = ui::Image::named(name)) {
        button.setImage(image);
    }
}

std::shared_ptr<OVDataStoreItem> representedItem(const ui::Button* button) {
    if (!button) {
        return nullptr;
    }
    const std::any& object = button->cell()->representedObject();
    // The pointer form of any_cast matches the exact stored type and knows nothing of inheritance.
    // A shared_ptr to the derived OVMediaItem, which the cell configuration stores, would not be
    // found by asking for the base type alone, so both are tried. An empty object or any other
    // type yields null.
    if (const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object)) {
        return *item;
    }
    if (const auto* item = std::any_cast<std::shared_ptr<OVDataStoreItem>>(&object)) {
        return *item;
    }
    return nullptr;
}

// The row's play/pause button, whichever kind of result cell it is.
ui::Button* playButtonOf(ui::View* cell) {
    if (auto* music = dynamic_cast<OVMusicListTableCell*>(cell)) {
        return music->playPauseButton.get();
    }
    if (auto* station = dynamic_cast<OVStationColumnCell*>(cell)) {
        return station->playPauseButton.get();
    }
    return nullptr;
}

// The cell while it still shows the item: late answers for a reused cell are dropped.
template <typename Cell>
std::shared_ptr<Cell> cellStillShowing(const std::weak_ptr<ui::View>& weak, const std::string& identifier) {
    // The lock gives null once the cell is gone, and the cast gives null for another kind of cell.
    auto cell = std::dynamic_pointer_cast<Cell>(weak.lock());
    if (!cell) {
        return nullptr;
    }
    // The play button's represented object tells which item the cell shows now. If the request was
    // made for "1" and the cell has since been configured for "2", the identifiers differ and the
    // caller gets null. This works only while cell configuration keeps that object current.
    auto shown = representedItem(cell->playPauseButton.get());
    return shown && shown->identifier() == identifier ? cell : nullptr;
}

} // namespace

// ---- Rows.

int OVSearchController::numberOfRowsInTableView(ui::TableView&) {
    // Asking for the row count has this side effect: the top button is brought up to date whenever
    // the table counts its rows.
    updateTopButton();
    if (activeTab_ == OVSearchTab::radio && !isRadioAvailable()) {
        // The login row has no entry behind it in dataContents_, so code that handles a row has to
        // test for this state before it indexes the contents.
        return 1;
    }
    return static_cast<int>(dataContents_.size());
}

std::optional<double> OVSearchController::tableViewHeightOfRow(ui::TableView&, int) {
    // This condition must stay the same as in the row count and the cell creation; otherwise the
    // login cell would get the height of a recent or result row.
    if (activeTab_ == OVSearchTab::radio && !isRadioAvailable()) {
        return kLoginRowHeight;
    }
    return hasRecentSearchMode_ ? kRecentRowHeight : kResultRowHeight;
}

bool OVSearchController::tableViewShouldSelectRow(ui::TableView&, int) {
    // While radio is unavailable its single row is the login cell, which is used through its
    // button and not by selecting it.
    return activeTab_ == OVSearchTab::library || isRadioAvailable();
}

std::shared_ptr<OVDataStoreItem> OVSearchController::itemAtRow(int64_t row) const {
    // The row is signed and 64 bits wide, so a selectedIndex_ of -1 can be passed in and simply
    // finds nothing.
    if (row < 0 || row >= static_cast<int64_t>(dataContents_.size())) {
        return nullptr;
    }
    // Entries are variants: recent searches are held as strings and results as items. A string row
    // therefore gives null, just like a row out of range.
    const auto* item = std::get_if<std::shared_ptr<OVDataStoreItem>>(&dataContents_[static_cast<size_t>(row)]);
    return item ? *item : nullptr;
}

std::shared_ptr<ui::View> OVSearchController::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                          int row) {
    // This comes before the bounds check because the login row is row 0 even when dataContents_ is
    // empty; checked the other way round, it would get no cell.
    if (activeTab_ == OVSearchTab::radio && !isRadioAvailable()) {
        auto cell =
            std::dynamic_pointer_cast<OVRadioLoginCell>(table.makeViewWithIdentifier(kRadioLoginCellIdentifier, this));
        if (cell) {
            if (cell->loginDescription) {
                cell->loginDescription->setStringValue(localized(kLoginDescription));
            }
            if (cell->loginButton) {
                cell->loginButton->setTitle(localized(kSignUpTitle));
                cell->loginButton->setTarget(this);
                cell->loginButton->setAction(ui::Action("showLoginPage:", &OVSearchController::showLoginPage));
            }
        }
        return cell;
    }
    if (row < 0 || row >= static_cast<int>(dataContents_.size())) {
        return nullptr;
    }
    if (hasRecentSearchMode_) {
        auto cell = std::dynamic_pointer_cast<OVRecentSearchTableCell>(
            table.makeViewWithIdentifier(kRecentSearchCellIdentifier, this));
        if (cell) {
            const auto* text = std::get_if<std::string>(&dataContents_[static_cast<size_t>(row)]);
            if (text && cell->itemName) {
                cell->itemName->setStringValue(*text);
            }
            // A reused cell may still carry the active state of the row it showed before.
            cell->state = OVRowViewState::ovRowViewStateNormal;
        }
        return cell;
    }
    // In result mode an entry that is a string or a null item gets no cell, so the two configure
    // methods below start from a row with an item.
    if (!itemAtRow(row)) {
        return nullptr;
    }
    if (activeTab_ == OVSearchTab::library) {
        auto cell =
            std::dynamic_pointer_cast<OVMusicListTableCell>(table.makeViewWithIdentifier(kMusicCellIdentifier, this));
        if (cell) {
            configureMusicCell(*cell, row);
        }
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<OVStationColumnCell>(table.makeViewWithIdentifier(kStationCellIdentifier, this));
    if (cell) {
        configureStationCell(*cell, row);
    }
    return cell;
}

// ---- Cells.

std::string OVSearchController::descriptionOfItem(const OVMediaItem& item) {
    // A missing name and an empty one are folded together here, so the tests below need to check
    // for emptiness alone.
    const std::string album = item.albumName().value_or("");
    const std::string artist = item.artistName().value_or("");
    // Glued together the two read as one word; a dash keeps them apart, and a lone one stands alone.
    std::string description = album.empty() || artist.empty() ? album + artist : album + kAlbumArtistSeparator + artist;
    return description.empty() ? localized(kNoDescription) : description;
}

void OVSearchController::configureMusicCell(OVMusicListTableCell& cell, int row) {
    // The look of the selection is derived from selectedIndex_ each time, so a cell that is reused
    // or rebuilt for the selected row comes back active and one reused for another row does not.
    cell.state = row == selectedIndex_ ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateNormal;
    cell.setNeedsDisplay(true);
    const auto entry = itemAtRow(row);
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(entry)) {
        const std::string identifier = item->identifier();
        if (cell.textField()) {
            cell.textField()->setStringValue(item->name());
        }
        if (cell.descriptionField) {
            cell.descriptionField->setStringValue(descriptionOfItem(*item));
        }
        if (cell.duration) {
            // The duration arrives later, if at all; clearing the field keeps the previous song's
            // time from standing beside this one's name.
            cell.duration->setStringValue({});
        }
        if (cell.playPauseButton) {
            cell.playPauseButton->setHidden(true);
            // This must name the new item on each reuse: cellStillShowing compares late answers
            // with it, and clicks and double clicks read from it what to play.
            cell.playPauseButton->cell()->setRepresentedObject(item);
            cell.playPauseButton->setTarget(this);
            cell.playPauseButton->setAction(
                ui::Action("pausePlayButtonClicked:", &OVSearchController::pausePlayButtonClicked));
        }
        // The callbacks hold the cell and the song weakly, so a slow answer keeps neither alive.
        // The identifier is copied so that the later comparison does not need the song.
        const std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
        const std::weak_ptr<OVMediaItem> weakItem = item;
        // The URL itself is ignored; its arrival is the signal to ask for the duration, which is
        // therefore requested second and not alongside it.
        item->requestPlayURL([weakCell, weakItem, identifier](std::optional<fnd::Url>) {
            auto song = weakItem.lock();
            if (!song) {
                return;
            }
            song->requestDuration([weakCell, identifier](double seconds) {
                // The label is changed on the main queue, and the check that the cell still shows
                // the song runs there too, right before the change, so the cell cannot be reused
                // in between.
                fnd::DispatchQueue::main()->async([weakCell, identifier, seconds] {
                    auto shown = cellStillShowing<OVMusicListTableCell>(weakCell, identifier);
                    if (shown && shown->duration) {
                        shown->duration->setStringValue(OVPlayerVC::formatDurationClock(seconds));
                    }
                });
            });
        });
        if (auto* rounded = dynamic_cast<OVRoundedImageView*>(cell.imageView().get())) {
            rounded->setCornerRadius(kArtworkCornerRadius);
            rounded->setNeedsDisplay(true);
            // The default artwork replaces the reused cell's old picture at once and stays if the
            // request below answers with no image.
            rounded->setImage(ui::Image::named(kDefaultArtwork));
        }
        item->requestArtwork([weakCell, identifier](std::shared_ptr<ui::Image> image) {
            if (!image) {
                return;
            }
            fnd::DispatchQueue::main()->async([weakCell, identifier, image] {
                auto shown = cellStillShowing<OVMusicListTableCell>(weakCell, identifier);
                if (shown && shown->imageView()) {
                    shown->imageView()->setImage(image);
                }
            });
        });
        const auto current = services_.currentPlayingItem();
        const bool playing = current && current->identifier() == identifier && services_.isPlaying();
        if (cell.playPauseButton) {
            setImageNamed(*cell.playPauseButton, playing ? kPauseNormalImage : kPlayNormalImage);
            // The tag is what pausePlayButtonClicked acts on: 1 makes the next click pause, 0
            // makes it play. It has to agree with the image set just above.
            cell.playPauseButton->setTag(playing ? 1 : 0);
        }
    }
    cell.bgColor = kMusicBackground;
    cell.highLightColor = kHighlight;
    cell.selectionColor = kSelection;
    cell.textNormalColor = kWhite;
    cell.textSelectionColor = kActiveText;
    if (cell.moreButton) {
        cell.moreButton->setHidden(false);
        cell.moreButton->setTarget(this);
        cell.moreButton->setAction(ui::Action("moreButtonClicked:", &OVSearchController::moreButtonClicked));
    }
}

void OVSearchController::configureStationCell(OVStationColumnCell& cell, int row) {
    cell.state = row == selectedIndex_ ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateNormal;
    cell.setNeedsDisplay(true);
    // An entry that is not a media item becomes null here, and the steps below allow for that.
    auto item = std::dynamic_pointer_cast<OVMediaItem>(itemAtRow(row));
    if (cell.playPauseButton) {
        // The object is stored even when it is null, so a reused button cannot go on to play the
        // station it held before.
        cell.playPauseButton->cell()->setRepresentedObject(item);
        cell.playPauseButton->setTarget(this);
        cell.playPauseButton->setAction(
            ui::Action("pausePlayButtonClicked:", &OVSearchController::pausePlayButtonClicked));
    }
    if (cell.imageView()) {
        // The reused cell's old logo never stands beside another station's name.
        cell.imageView()->setImage(ui::Image::named(OVStationColumnCell::kPlaceholderImage));
    }
    std::string description;
    // Only a Radio has a description and a logo to offer. A song listed among the stations falls
    // through with an empty description, gets the localized fallback text and keeps the
    // placeholder image.
    if (auto station = std::dynamic_pointer_cast<Radio>(item)) {
        description = station->radioDescription();
        const std::string identifier = station->identifier();
        const std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
        // A station without a logo address makes no request and keeps the placeholder set above.
        if (!station->logo().empty()) {
            services_.loadLogo(station->logo(), [weakCell, identifier](std::shared_ptr<ui::Image> image) {
                auto shown = cellStillShowing<OVStationColumnCell>(weakCell, identifier);
                if (image && shown && shown->imageView()) {
                    shown->imageView()->setImage(image);
                }
            });
        }
    }
    if (cell.descriptionField) {
        cell.descriptionField->setStringValue(description.empty() ? localized(kNoDescription) : description);
    }
    if (cell.textField() && item) {
        cell.textField()->setStringValue(item->name());
    }
    if (auto* rounded = dynamic_cast<OVRoundedImageView*>(cell.imageView().get())) {
        rounded->setCornerRadius(kArtworkCornerRadius);
        rounded->setNeedsDisplay(true);
    }
    cell.bgColor = kStationBackground;
    cell.highLightColor = kHighlight;
    cell.selectionColor = kSelection;
    cell.textNormalColor = kWhite;
    cell.textSelectionColor = kWhite;
    // This has to come last: applyPlayState reads the cell's state and its textNormalColor, and
    // run any earlier it could paint the title with what the reused cell had before.
    if (item) {
        applyPlayState(cell, item);
    }
}

// ---- Selection.

void OVSearchController::clearSelection() {
    auto table = tableView.lock();
    // The index may be older than the rows: if row 7 was selected and the new results have 3 rows,
    // 7 < 3 fails and no cell is looked up. Recent rows are left as they are.
    if (table && !hasRecentSearchMode_ && selectedIndex_ != -1 && selectedIndex_ < table->numberOfRows()) {
        if (auto* cell =
                dynamic_cast<OVColumnTableCellView*>(table->viewAtColumn(0, static_cast<int>(selectedIndex_), false))) {
            cell->state = OVRowViewState::ovRowViewStateNormal;
            cell->setNeedsDisplay(true);
        }
    }
    // The index is dropped even when there was no table or no cell to restore, so -1 reliably
    // means that nothing is selected.
    selectedIndex_ = -1;
}

void OVSearchController::tableViewSelectionDidChange(const Notification&) {
    // The old row goes back to normal first, since the loop below overwrites selectedIndex_ and
    // the old row could not be found afterwards.
    clearSelection();
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    // Being set at all, and not being non-empty, is what starts a search: a recent cell without a
    // name field still leads to one, with empty text.
    std::optional<std::string> recentText;
    for (size_t row : table->selectedRowIndexes()) {
        const int r = static_cast<int>(row);
        auto* cell =
            dynamic_cast<OVColumnTableCellView*>(table->viewAtColumn(0, r, r < static_cast<int>(dataContents_.size())));
        if (!cell) {
            continue;
        }
        if (auto* recent = dynamic_cast<OVRecentSearchTableCell*>(cell)) {
            recentText = recent->itemName ? recent->itemName->stringValue() : std::string();
        } else if (cell->textField()) {
            // Selecting a result records its shown name as a recent search. A recent row takes the
            // branch above and is not recorded here.
            addRecent(cell->textField()->stringValue());
        }
        cell->state = OVRowViewState::ovRowViewStateActive;
        cell->setNeedsDisplay(true);
        // If several rows are selected, the last one visited ends up as the index.
        selectedIndex_ = r;
    }
    // Searching replaces the rows, so it comes after the selection's bookkeeping.
    if (recentText) {
        setFieldText(*recentText);
        // An empty recent text hides the cancel button, as the field then has nothing to cancel.
        showCancelButton(!recentText->empty());
        runSearch();
    }
}

void OVSearchController::handleKeyFocusNotification(const Notification& notification) {
    auto table = tableView.lock();
    if (!table || !table->window()) {
        return;
    }
    // Focus moves to the table whatever the notification carries; the event is looked at
    // afterwards and decides only about selecting a row.
    table->window()->makeKeyWindow();
    table->window()->makeFirstResponder(table.get());
    // The cast is unchecked, so whoever posts this notification must pass a ui::Event, or null, as
    // its object.
    const auto* event = static_cast<const ui::Event*>(notification.object);
    if (!event || event->type() != ui::Event::Type::KeyDown) {
        return;
    }
    const uint16_t key = event->keyCode();
    // Either arrow key leads to the first row. With selectedIndex_ at -1 or 3 row 0 gets selected;
    // at 0 it already is, and nothing is done.
    if ((key == ui::KeyCodes::kUpArrow || key == ui::KeyCodes::kDownArrow) && selectedIndex_ != 0 &&
        table->numberOfRows() > 0) {
        table->selectRowIndexes(ui::IndexSet{0}, false);
    }
}

void OVSearchController::selectRow(const std::shared_ptr<OVDataStoreItem>& item) {
    if (!item) {
        return;
    }
    for (size_t row = 0; row < dataContents_.size(); ++row) {
        auto entry = itemAtRow(static_cast<int64_t>(row));
        // Items are matched by identifier and not by pointer, so a fresh object for the same song
        // still finds its row. The first match ends the search.
        if (entry && entry->identifier() == item->identifier()) {
            // Selecting a row goes on to tableViewSelectionDidChange, which records the name as a
            // recent search; a row that is already selected is left alone to avoid repeating that.
            if (static_cast<int64_t>(row) != selectedIndex_) {
                if (auto table = tableView.lock()) {
                    table->selectRowIndexes(ui::IndexSet{row}, false);
                }
            }
            return;
        }
    }
}

// ---- Playing.

void OVSearchController::didDoubleClick(ui::ActionTarget*) {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    // What counts is the table's selected row, not where the click landed, so the selection has to
    // be in place before this runs.
    const int row = table->selectedRow();
    if (row == ui::TableView::kNoRow) {
        return;
    }
    // The item is taken from the cell's play button. Recent and login cells have none that
    // playButtonOf knows, so a double click on them plays nothing.
    auto item = representedItem(playButtonOf(table->viewAtColumn(0, row, false)));
    if (item) {
        selectRow(item);
        playResult(item);
    }
}

void OVSearchController::pausePlayButtonClicked(ui::Button* sender) {
    if (!sender) {
        return;
    }
    auto item = representedItem(sender);
    // The tag, not the player, decides what the click means: 0 plays the item and 1 pauses.
    // Pausing works without an item, playing does not.
    if (sender->tag() == 0) {
        if (!item) {
            return;
        }
        addRecent(item->name());
        playResult(item);
        sender->setTag(1);
    } else {
        services_.pausePlayback();
        sender->setTag(0);
        setImageNamed(*sender, kPlayNormalImage);
    }
    // Both branches select the row, so pressing the button on an unselected row moves the
    // selection there as well, after the playback call has been made.
    if (item) {
        selectRow(item);
    }
}

void OVSearchController::playResult(const std::shared_ptr<OVDataStoreItem>& entry) {
    auto item = std::dynamic_pointer_cast<OVMediaItem>(entry);
    if (!item) {
        return;
    }
    // The item's own kind decides the queue: whichever tab showed it, a song never reaches the radio queue.
    if (item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeRadio) {
        services_.playStation(item);
        return;
    }
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    // The item is captured strongly so that it survives until the answer, the controller weakly:
    // if it is gone by then, the song is not played and no alert appears.
    item->requestAvailability([weak, item](bool available) {
        fnd::DispatchQueue::main()->async([weak, item, available] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!available) {
                self->services_.showFileDeletedAlert();
                return;
            }
            self->services_.playSong(item);
        });
    });
}

// ---- Play state.

void OVSearchController::applyPlayState(ui::View& view, const std::shared_ptr<OVDataStoreItem>& item) {
    auto* cell = dynamic_cast<OVColumnTableCellView*>(&view);
    ui::Button* button = playButtonOf(&view);
    // Recent and login cells end here, as they have no play button to update.
    if (!cell || !button) {
        return;
    }
    // Active and playing are separate things: a paused item is still the active one, so its row
    // keeps its visible buttons and shows the play image.
    const auto active = services_.activeMediaItem();
    const bool isActive = active && active->identifier() == item->identifier();
    const bool selected = cell->state == OVRowViewState::ovRowViewStateActive;
    // Selection alone does not reveal the buttons. A row needs to be the active item's or in the
    // highlight state, and a selected row is in the active state instead.
    const bool showButtons = isActive || cell->state == OVRowViewState::ovRowViewStateHighlight;
    button->setHidden(!showButtons);
    if (auto* music = dynamic_cast<OVMusicListTableCell*>(cell); music && music->moreButton) {
        music->moreButton->setHidden(!showButtons);
    }
    if (cell->textField()) {
        // Selection wins over playing: a selected row has white text even when its item is active.
        // An unselected active row gets the accent colour, and the rest get the cell's own.
        cell->textField()->setTextColor(selected ? kWhite : isActive ? kActiveText : cell->textNormalColor);
    }
    // For example, a selected row whose item is playing gets the selected pause image and tag 1;
    // once paused, the same row gets the selected play image and tag 0.
    if (isActive && services_.isPlaying()) {
        setImageNamed(*button, selected ? kPauseSelectedImage : kPauseNormalImage);
        button->setTag(1);
    } else {
        button->setTag(0);
        setImageNamed(*button, selected ? kPlaySelectedImage : kPlayNormalImage);
    }
}

void OVSearchController::refreshPlayState(const std::shared_ptr<OVDataStoreItem>& item) {
    if (item) {
        refreshPlayState(item->identifier());
    }
}

void OVSearchController::refreshPlayState(const std::string& identifier) {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    for (size_t row = 0; row < dataContents_.size(); ++row) {
        auto entry = itemAtRow(static_cast<int64_t>(row));
        // In recent mode the entries are strings, so each one is skipped here and nothing is
        // refreshed.
        if (!entry || entry->identifier() != identifier) {
            continue;
        }
        // The contents can be ahead of what the table has loaded, so the row is checked against
        // the table's own count before its cell is asked for.
        if (static_cast<int>(row) < table->numberOfRows()) {
            if (ui::View* cell = table->viewAtColumn(0, static_cast<int>(row), false)) {
                applyPlayState(*cell, entry);
            }
        }
        // Only the first row with this identifier is refreshed, and the search ends there even if
        // that row has no cell at the moment.
        return;
    }
}

void OVSearchController::updatePlayPauseControl(const Notification& notification) {
    // A notification without user info is ignored. Its content is not read otherwise: the state
    // comes from the services.
    if (notification.userInfo.isNull()) {
        return;
    }
    refreshPlayState(services_.activeMediaItem());
}

void OVSearchController::updateUI(const Notification& notification) {
    if (notification.userInfo.isNull()) {
        return;
    }
    // The player names the item that changed by its identifier.
    if (const auto* info = notification.userInfo.asDictionary()) {
        if (auto found = info->find(kPlayerItemKey); found != info->end()) {
            if (const auto* identifier = found->second.asString()) {
                refreshPlayState(*identifier);
            }
        }
    }
    // Two rows may need repainting. If the message names "1" while "2" is now active, the call
    // above returns row "1" to its idle look and this one marks row "2".
    refreshPlayState(services_.activeMediaItem());
}

// ---- Sign-in.

void OVSearchController::showLoginPage(ui::ActionTarget*) {
    hidePopover();
    // The sign-in can outlast the pop-over, so its completion holds the controller weakly.
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    services_.showLogin([weak] {
        auto self = weak.lock();
        // The tab is checked when the sign-in completes, not when it starts, because the user may
        // have moved to the library by then. The field's text is read at that point for the same
        // reason.
        if (self && self->activeTab_ == OVSearchTab::radio) {
            self->searchRadio(self->fieldText());
        }
    });
}
