/*
 * Builds the song list's two context menus and carries out what is picked in them. A right click
 * or a more button first settles the table's selection, then prepareAddToPlaylistMenu stamps the
 * selected rows on the items of the fitting menu and requests the playlists. As a menu opens,
 * menuWillOpen corrects the play title and shows or hides remove and delete. A click comes back
 * through rightClicked, which dispatches on the tag, or through addItemToPlaylistAction for a
 * listed playlist. Work that finishes later holds the column weakly and finds the menus again
 * through it.
 */
#include "app/browser/OVMusicListMenus.h"

#include "app/browser/OVMusicListColumn.h"
#include "app/controls/OVCustomTableView.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "platform/foundation/Url.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <any>
#include <utility>

namespace {

// The key doubles as the fallback text, so without a main bundle the plain title is shown.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

// The media items of the rows, in ascending order; rows no longer listed are skipped.
OVMusicPlayerQueue::Items mediaItemsAt(OVMusicListColumn& column, const ui::IndexSet& rows) {
    // The result can be shorter than the row set, or empty, so callers can't match items to rows
    // by position.
    OVMusicPlayerQueue::Items items;
    for (size_t row : rows) {
        if (auto item = column.mediaItemAtRow(static_cast<int64_t>(row))) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

// A missing parent counts as "not All Songs", so callers may pass a null item.
bool isAllSongs(const OVLibraryItem& parent) {
    return parent && parent->identifier() == OVMusicLocalStoreCoordinator::kAllSongs;
}

} // namespace

OVMusicListMenus::OVMusicListMenus(OVMusicListColumn& column) : column_(column) {}

// The menus are shared pointers and may outlive this object, so each one that still names it as
// delegate is released from it. A menu that has since been given another delegate is left alone.
OVMusicListMenus::~OVMusicListMenus() {
    for (const auto& menu : {singleSelectionMenu, multipleSelectionMenu}) {
        if (menu && menu->delegate() == this) {
            menu->setDelegate(nullptr);
        }
    }
}

// Fills both menus from one table of titles and tags, so the two always start with the same items.
// "New Playlist" isn't in the table because prepareAddToPlaylistMenu makes it anew in the submenu
// each time.
void OVMusicListMenus::buildMenus() {
    struct Entry {
        const char* title;
        int tag;
    };
    const ui::Action click("rightClicked:", &OVMusicListMenus::rightClicked);
    // The members are passed by reference: the lambda replaces the menu and submenu this object
    // holds, so pointers taken from an earlier build no longer match them.
    auto build = [&](std::shared_ptr<ui::Menu>& menu, std::shared_ptr<ui::Menu>& submenu) {
        menu = std::make_shared<ui::Menu>();
        menu->setAutoenablesItems(false);
        menu->setDelegate(this);
        submenu = std::make_shared<ui::Menu>(kAddToPlaylistTitle);
        submenu->setAutoenablesItems(false);
        for (const Entry& entry : {Entry{kPlayTitle, kPlayPauseTag}, Entry{kPlayNextTitle, kPlayNextTag},
                                   Entry{kPlayLaterTitle, kPlayLaterTag}, Entry{kAddToPlaylistTitle, kAddToPlaylistTag},
                                   Entry{kRevealTitle, kRevealTag}, Entry{kRemoveTitle, kRemoveTag},
                                   Entry{kDeleteTitle, kDeleteTag}}) {
            auto item = std::make_shared<ui::MenuItem>(entry.title);
            item->setTag(entry.tag);
            // This item only opens its submenu. It gets neither action nor target, and
            // performMenuAction has no case for its tag.
            if (entry.tag == kAddToPlaylistTag) {
                item->setSubmenu(submenu);
            } else {
                item->setAction(click);
                item->setTarget(this);
            }
            menu->addItem(item);
        }
    };
    build(singleSelectionMenu, addToPlayListSingleItemMenu);
    build(multipleSelectionMenu, addToPlayListMultipleItemMenu);
}

// The opener is made on the first reveal and kept for later ones. Setting a null opener brings
// this default back on the next call.
sys::UrlOpener& OVMusicListMenus::urlOpener() {
    if (!urlOpener_) {
        urlOpener_ = std::make_shared<sys::UrlOpener>();
    }
    return *urlOpener_;
}

// The shared queue is looked up on each call rather than stored, so a queue set later takes effect
// at once.
std::shared_ptr<OVMusicPlayerQueue> OVMusicListMenus::playerQueue() const {
    return playerQueue_ ? playerQueue_ : OVMusicPlayerQueue::sharedQueue();
}

std::shared_ptr<ui::Menu> OVMusicListMenus::menuForEvent(const ui::Event& event) {
    auto& table = column_.tableView;
    if (!table) {
        return nullptr;
    }
    // The event carries window coordinates; a null source view means "from the window", which
    // gives the point in the table's own coordinates.
    const int row = table->rowAtPoint(table->convertPointFromView(event.locationInWindow(), nullptr));
    // The row is checked against the data as well as for -1. With five songs, rows 0 to 4 pass,
    // while -1 and 5 get no menu and leave the selection untouched.
    if (row < 0 || row >= static_cast<int>(column_.dataContents().size())) {
        return nullptr;
    }
    // This must run before the rows are counted because it can change the selection. With rows 0
    // to 2 selected, a click on row 4 leaves one row and so the single menu, while a click on row
    // 1 keeps three and gives the multiple menu.
    column_.selectRowForMenu(row);
    const int selected = table->numberOfSelectedRows();
    if (selected == 1) {
        prepareAddToPlaylistMenu(true);
        return singleSelectionMenu;
    }
    if (selected >= 2) {
        prepareAddToPlaylistMenu(false);
        return multipleSelectionMenu;
    }
    return nullptr;
}

// Unlike menuForEvent, this still presents a menu when no valid row is found; the selection then
// stays as it was.
void OVMusicListMenus::moreButtonClicked(ui::Button* sender) {
    auto& table = column_.tableView;
    if (!sender || !table) {
        return;
    }
    // The button's own row: the pointer may already be over the next row when the click arrives.
    int row = table->rowForView(sender);
    const ui::Event* event = ui::Application::shared().currentEvent();
    // The pointer's position is used only when the table can't place the button in a row.
    if (row < 0 && event) {
        row = table->rowAtPoint(table->convertPointFromView(event->locationInWindow(), nullptr));
    }
    if (row >= 0 && row < static_cast<int>(column_.dataContents().size())) {
        column_.selectRowForMenu(row);
    }
    // No selection counts as single here, so 0 or 1 selected rows give the single menu and 2 or
    // more the multiple one.
    const bool single = table->numberOfSelectedRows() < 2;
    prepareAddToPlaylistMenu(single);
    present(single ? singleSelectionMenu : multipleSelectionMenu, *sender);
}

void OVMusicListMenus::present(const std::shared_ptr<ui::Menu>& menu, ui::View& anchor) {
    if (!menu) {
        return;
    }
    // A presenter that was set replaces the real pop-up entirely.
    if (presenter_) {
        presenter_(menu, anchor);
        return;
    }
    // Without a current event the menu is placed at the anchor's left edge, at a y equal to its
    // height. With one, the pointer's position replaces that, converted to the anchor's
    // coordinates because the pop-up is positioned relative to the anchor.
    ui::Point location{0, anchor.bounds().size.height};
    if (const ui::Event* event = ui::Application::shared().currentEvent()) {
        location = anchor.convertPointFromView(event->locationInWindow(), nullptr);
    }
    menu->popUpMenuPositioningItem(nullptr, location, &anchor);
}

// Runs in two stages: the submenu is reset and the rows are stamped at once, then the playlists
// are appended when the source answers. The menu is therefore usable before, or without, an
// answer.
void OVMusicListMenus::prepareAddToPlaylistMenu(bool single) {
    auto& submenu = single ? addToPlayListSingleItemMenu : addToPlayListMultipleItemMenu;
    auto& menu = single ? singleSelectionMenu : multipleSelectionMenu;
    if (!submenu || !menu) {
        return;
    }
    // A copy, not a reference: the items and the callback must keep these rows even if the
    // selection changes while the menu is open.
    const ui::IndexSet selected = column_.selectedIndices();
    submenu->removeAllItems();
    auto newPlaylist = std::make_shared<ui::MenuItem>(localized(kNewPlaylistTitle),
                                                      ui::Action("rightClicked:", &OVMusicListMenus::rightClicked));
    newPlaylist->setTarget(this);
    newPlaylist->setTag(kNewPlaylistTag);
    submenu->addItem(newPlaylist);
    if (single) {
        submenu->addItem(ui::MenuItem::separatorItem());
    }
    // Only the top-level items are stamped. Play Next and Play Later read their rows from here, so
    // without this step they would find none and do nothing.
    for (const auto& item : menu->items()) {
        item->setRepresentedObject(selected);
    }

    // Each kind has its own counter, so preparing one menu doesn't discard playlists still on
    // their way to the other. It is bumped before the source is checked, so an older request is
    // outdated even if no new one can be sent.
    uint64_t& build = single ? singleBuild_ : multipleBuild_;
    const uint64_t thisBuild = ++build;
    auto source = column_.actionSource.lock();
    if (!source) {
        return;
    }
    std::weak_ptr<OVMusicListColumn> weakColumn = column_.weak_from_this();
    // The callback may run before fetchPlaylists returns or long after, so the submenu must
    // already hold its first items here. It captures the column weakly and no pointer to this
    // object, which the column owns.
    source->fetchPlaylists([weakColumn, single, thisBuild, selected](
                               std::optional<OVMusicColumnActionSource::Playlists> playlists,
                               std::optional<fnd::Error> /*error*/) {
        auto column = weakColumn.lock();
        // A failed fetch brings no playlists and leaves the submenu with "New Playlist" alone.
        if (!column || !playlists) {
            return;
        }
        OVMusicListMenus& self = column->menus();
        // A newer right click rebuilt the submenu: these playlists belong to a menu that is gone.
        if ((single ? self.singleBuild_ : self.multipleBuild_) != thisBuild) {
            return;
        }
        auto& target = single ? self.addToPlayListSingleItemMenu : self.addToPlayListMultipleItemMenu;
        for (const auto& playlist : *playlists) {
            if (!playlist) {
                continue;
            }
            auto item = std::make_shared<ui::MenuItem>(
                playlist->name(), ui::Action("addItemToPlaylistAction:", &OVMusicListMenus::addItemToPlaylistAction));
            item->setTarget(&self);
            // Each item carries its own rows and playlist, so addItemToPlaylistAction needs
            // nothing from the current selection.
            item->setRepresentedObject(PlaylistChoice{selected, playlist});
            target->addItem(item);
        }
    });
}

// Translates the items of the two menus themselves, not those of the submenus: "New Playlist" is
// localized when it is made, and playlist names are shown as they are.
void OVMusicListMenus::localizeMenuTitles() {
    for (const auto& menu : {singleSelectionMenu, multipleSelectionMenu}) {
        if (!menu) {
            continue;
        }
        for (const auto& item : menu->items()) {
            if (!item->isSeparatorItem()) {
                item->setTitle(localized(item->title()));
            }
        }
    }
}

// For delete this step only ever shows the item and never hides it, so updateDeleteItemForSource
// has to run first. In a collection that is neither editable nor "All Songs", the state set there
// stands.
void OVMusicListMenus::updateRemoveDeleteItems() {
    const OVLibraryItem& parent = column_.parent;
    if (!parent) {
        return;
    }
    auto editor = column_.libraryActionDelegate.lock();
    // A missing editor counts as not editable, which hides remove.
    const bool editable = editor && editor->canEditSelectedCollection();
    const bool allSongs = isAllSongs(parent);
    for (const auto& menu : {singleSelectionMenu, multipleSelectionMenu}) {
        if (!menu) {
            continue;
        }
        if (ui::MenuItem* remove = menu->itemWithTag(kRemoveTag)) {
            remove->setHidden(allSongs || !editable);
        }
        if (ui::MenuItem* erase = menu->itemWithTag(kDeleteTag); erase && (allSongs || editable)) {
            erase->setHidden(false);
        }
    }
}

// Only the single menu's title is touched; the multiple menu's play item keeps its own.
void OVMusicListMenus::updatePlayPauseTitle() {
    ui::MenuItem* item = singleSelectionMenu ? singleSelectionMenu->itemWithTag(kPlayPauseTag) : nullptr;
    auto song = column_.tableView ? column_.mediaItemAtRow(column_.tableView->selectedRow()) : nullptr;
    if (!item || !song) {
        return;
    }
    const auto player = OVMusicListTableCell::playerState();
    // The song must be the active one and the player must be running: a paused active song reads
    // "Play", as does a song selected while another one plays. Songs are compared by identifier,
    // not by pointer.
    const bool pausing = player.playing && player.activeItem && player.activeItem->identifier() == song->identifier();
    item->setTitle(localized(pausing ? kPauseTitle : kPlayTitle));
}

// Judges by the table's one selectedRow and applies the result to both menus, even when several
// rows are selected.
void OVMusicListMenus::updateDeleteItemForSource() {
    auto song = column_.tableView ? column_.mediaItemAtRow(column_.tableView->selectedRow()) : nullptr;
    if (!song) {
        return;
    }
    // A Music-library song belongs to that library: it can be removed from a list here, never deleted.
    const bool hidden = song->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeITunes;
    for (const auto& menu : {singleSelectionMenu, multipleSelectionMenu}) {
        if (ui::MenuItem* item = menu ? menu->itemWithTag(kDeleteTag) : nullptr) {
            item->setHidden(hidden);
        }
    }
}

// The order matters: the song's source sets delete first, then the collection may show it again.
// Swapped, the source would have the last word in editable collections too.
void OVMusicListMenus::menuWillOpen(ui::Menu& menu) {
    if (&menu == singleSelectionMenu.get()) {
        updatePlayPauseTitle();
    }
    if (menu.itemWithTag(kDeleteTag)) {
        updateDeleteItemForSource();
    }
    updateRemoveDeleteItems();
}

void OVMusicListMenus::rightClicked(ui::MenuItem* sender) {
    if (sender) {
        performMenuAction(sender->tag(), sender);
    }
}

// The sender matters only to Play Next and Play Later, which read the rows stamped on it; the
// other tags work with a null sender.
void OVMusicListMenus::performMenuAction(int tag, const ui::MenuItem* sender) {
    auto editor = column_.libraryActionDelegate.lock();
    switch (tag) {
    case kPlayPauseTag:
        togglePlaySelected();
        break;
    case kPlayNextTag:
    case kPlayLaterTag: {
        // The pointer form of any_cast yields null when the item holds no row set, so an
        // unprepared item does nothing instead of throwing.
        const auto* rows = sender ? std::any_cast<ui::IndexSet>(&sender->representedObject()) : nullptr;
        auto queue = playerQueue();
        // Rows become songs only now, at the click, so a row that no longer has an item drops out
        // here.
        const auto items = rows ? mediaItemsAt(column_, *rows) : OVMusicPlayerQueue::Items{};
        if (!queue || items.empty()) {
            break;
        }
        if (tag == kPlayNextTag) {
            queue->insertUserUpNextItems(items);
        } else {
            queue->appendToUserUpNext(items, OVMusicPlayerQueue::UserUpNextCompletion::plain);
        }
        break;
    }
    case kRevealTag:
        revealFirstSelected();
        break;
    case kNewPlaylistTag:
        addSelectedItemsToNewPlaylist();
        break;
    case kRemoveTag:
        if (editor) {
            editor->removeSelectedSongs();
        }
        break;
    case kDeleteTag:
        if (editor) {
            editor->deleteSelectedSongs();
        }
        break;
    // Covers kNothingTag, kAddToPlaylistTag and unknown tags, which do nothing.
    default:
        break;
    }
}

// Works out the play state again instead of reading the item's title, since the player may have
// changed while the menu was open.
void OVMusicListMenus::togglePlaySelected() {
    auto song = column_.tableView ? column_.mediaItemAtRow(column_.tableView->selectedRow()) : nullptr;
    if (!song) {
        return;
    }
    const auto player = OVMusicListTableCell::playerState();
    const bool pausing = player.playing && player.activeItem && player.activeItem->identifier() == song->identifier();
    // The second argument is true to play and false to pause.
    column_.playOrPause(song, !pausing);
}

void OVMusicListMenus::revealFirstSelected() {
    const ui::IndexSet& selected = column_.selectedIndices();
    // The empty check comes first so that firstIndex is asked only of a set that has one. The
    // lowest selected row is used, not the one last clicked.
    auto song = selected.isEmpty() ? nullptr : column_.mediaItemAtRow(static_cast<int64_t>(selected.firstIndex()));
    if (!song) {
        return;
    }
    std::weak_ptr<OVMusicListColumn> weakColumn = column_.weak_from_this();
    // The URL may be delivered on another thread, so the work moves to the main queue, and the
    // column is locked only there. If the list has gone by then, nothing is shown.
    song->requestPlayURL([weakColumn](std::optional<fnd::Url> url) {
        fnd::DispatchQueue::main()->async([weakColumn, url] {
            auto column = weakColumn.lock();
            // Only a local file can be shown; a stream or a missing location shows nothing.
            if (column && url && url->isFileURL()) {
                column->menus().urlOpener().revealFile(url->path());
            }
        });
    });
}

void OVMusicListMenus::addSelectedItemsToNewPlaylist() {
    auto editor = column_.libraryActionDelegate.lock();
    if (!editor) {
        return;
    }
    std::weak_ptr<OVMusicListColumn> weakColumn = column_.weak_from_this();
    // Both the column and its editor are looked up again when the playlist arrives, since either
    // may have gone in the meantime. A null playlist adds nothing.
    editor->createPlaylist([weakColumn](OVMusicLocalLibraryAction::Playlist playlist) {
        auto column = weakColumn.lock();
        auto target = column ? column->libraryActionDelegate.lock() : nullptr;
        if (!playlist || !target) {
            return;
        }
        target->addItemsToPlaylist(mediaItemsAt(*column, column->selectedIndices()), playlist);
    });
}

void OVMusicListMenus::addItemToPlaylistAction(ui::MenuItem* sender) {
    // Null for a sender whose represented object isn't a PlaylistChoice, such as a top-level item,
    // which carries a plain row set.
    const auto* choice = sender ? std::any_cast<PlaylistChoice>(&sender->representedObject()) : nullptr;
    auto editor = column_.libraryActionDelegate.lock();
    if (!choice || !choice->selectedPlaylist || !editor) {
        return;
    }
    editor->addItemsToPlaylist(mediaItemsAt(column_, choice->selectedItem), choice->selectedPlaylist);
}
