// The row menu of a library result: play next, add to up next, add to a playlist, and "view in" a collection
// that holds the song. Radio results have none.

#include "app/search/OVSearchController.h"

#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/media/OVDefaultItemCollection.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <any>

namespace {

// Where a submenu entry points: the row selected when the menu was built and the collection.
struct MenuTarget {
    // Row numbers are positions in the result list, not items, so the actions look the row up
    // again with itemAtRow before using it.
    int64_t row = -1;
    // Shared ownership keeps the collection alive for as long as the menu entry exists, even after
    // the service has dropped its answer.
    std::shared_ptr<OVDataStoreItemCollection> playlist;
};

// Without a main bundle the key itself comes back, so a title is never lost; the keys are the
// English titles.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Returns a copy, so the action's row and collection stay valid even if the menu is rebuilt while
// it runs. The pointer form of any_cast gives null for an entry holding no MenuTarget, such as the
// "view in" header, where the reference form would throw.
std::optional<MenuTarget> targetOf(const ui::MenuItem* sender) {
    if (!sender) {
        return std::nullopt;
    }
    const auto* target = std::any_cast<MenuTarget>(&sender->representedObject());
    if (!target || !target->playlist) {
        return std::nullopt;
    }
    return *target;
}

} // namespace

// The plain title is set on every system, and below 1014 an attributed one is laid over it: 1013
// gets both, 1014 only the plain one. So alpha has an effect only below 1014.
void OVSearchController::applyTitle(ui::MenuItem& item, const std::string& title, double alpha) const {
    item.setTitle(title);
    if (services_.osVersionCode() < 1014) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, alpha);
        attributes.font = OVFont::defaultRegularFontWithSize(14);
        item.setAttributedTitle(ui::AttributedString(title, attributes));
    }
}

// The current title serves as the lookup key, so this expects titles that are still untranslated.
// Only the top level of mainMenu is covered; submenu entries get their titles when they are built.
void OVSearchController::localizeMenuTitles() {
    if (!mainMenu) {
        return;
    }
    for (const auto& item : mainMenu->items()) {
        if (!item->isSeparatorItem()) {
            applyTitle(*item, localized(item->title()));
        }
    }
}

// ---- Opening.

void OVSearchController::selectRowAtEvent(const ui::Event& event) {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    // The event's location is in window coordinates, which the null view stands for; rowAtPoint
    // needs the table's own.
    const int row = table->rowAtPoint(table->convertPointFromView(event.locationInWindow(), nullptr));
    // A click below the last row keeps the earlier selection, and the row already selected is not
    // selected a second time.
    if (row != ui::TableView::kNoRow && row != selectedIndex_) {
        table->selectRowIndexes(ui::IndexSet{static_cast<size_t>(row)}, false);
    }
}

// The selection has to move before the menus are rebuilt, because rebuildMenus takes
// selectedIndex_ as the row its entries act on. The same mainMenu object is returned at each
// opening; its submenus fill when the playlists answer arrives.
std::shared_ptr<ui::Menu> OVSearchController::customTableMenu(const ui::Event& event) {
    if (activeTab_ == OVSearchTab::radio || hasRecentSearchMode_) {
        return nullptr;
    }
    selectRowAtEvent(event);
    rebuildMenus();
    return selectedIndex_ == -1 ? nullptr : mainMenu;
}

void OVSearchController::customTableKeyDown(const ui::Event& event) {
    // Return plays the selected result, as a double click does.
    if (event.keyCode() == ui::KeyCodes::kReturn && !hasRecentSearchMode_) {
        didDoubleClick(nullptr);
    }
}

// A button action carries only its sender, so the row is found from the event the application is
// handling. From there on the steps are those of customTableMenu.
void OVSearchController::moreButtonClicked(ui::Button* sender) {
    const ui::Event* event = ui::Application::shared().currentEvent();
    if (!sender || !event || activeTab_ == OVSearchTab::radio) {
        return;
    }
    selectRowAtEvent(*event);
    rebuildMenus();
    if (!mainMenu || selectedIndex_ == -1) {
        return;
    }
    if (menuPresenter_) {
        menuPresenter_(mainMenu, *event, *sender);
        return;
    }
    // The menu opens at the click point, converted from window coordinates into the button's own.
    mainMenu->popUpMenuPositioningItem(nullptr, sender->convertPointFromView(event->locationInWindow(), nullptr),
                                       sender);
}

// ---- Building.

std::shared_ptr<ui::MenuItem>
OVSearchController::makePlaylistEntry(const std::shared_ptr<OVDataStoreItemCollection>& playlist, int64_t row,
                                      ui::Action action) {
    auto entry = std::make_shared<ui::MenuItem>(playlist->name(), std::move(action));
    entry->setTarget(this);
    // The row is fixed here, at building time, so a later change of selection does not redirect
    // the entry.
    entry->setRepresentedObject(MenuTarget{row, playlist});
    applyTitle(*entry, playlist->name());
    return entry;
}

// Both submenus are emptied at once, so entries of the previous song cannot be clicked while the
// new playlists are being fetched. Filling happens in the answer, which may come after the menu is
// open.
void OVSearchController::rebuildMenus() {
    if (playlistMenu) {
        playlistMenu->removeAllItems();
    }
    if (viewInMenu) {
        viewInMenu->removeAllItems();
    }
    const int64_t row = selectedIndex_;
    // Counting up before the request is what makes older answers recognisable: if the first
    // opening took 1 and the second 2, the answer for 1 finds 2 and is dropped.
    const uint64_t generation = ++menuGeneration_;
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    services_.fetchUserPlaylists([weak, row, generation](std::optional<OVSearchServices::Collections> playlists) {
        auto self = weak.lock();
        // A later opening rebuilds both submenus itself.
        if (!self || generation != self->menuGeneration_) {
            return;
        }
        if (self->playlistMenu) {
            // A failed fetch counts as an empty list, so the "view in" submenu below is still
            // built.
            for (const auto& playlist : playlists.value_or(OVSearchServices::Collections{})) {
                if (playlist) {
                    self->playlistMenu->addItem(self->makePlaylistEntry(
                        playlist, row, ui::Action("addItemToPlaylist:", &OVSearchController::addItemToPlaylist)));
                }
            }
        }
        if (!self->viewInMenu) {
            return;
        }
        self->viewInMenu->removeAllItems();
        self->viewInMenu->addItem(self->makeViewInHeader());
        self->viewInMenu->addItem(ui::MenuItem::separatorItem());
        // With no song at the selected row the submenu keeps just its header and separator.
        if (auto item = std::dynamic_pointer_cast<OVMediaItem>(self->itemAtRow(self->selectedIndex_))) {
            // A stored song gets "All Songs" ahead of the playlists that hold it; a song of the
            // Music library gets only the playlists.
            if (item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
                self->viewInMenu->addItem(self->makeAllSongsEntry());
            }
            self->addContainingPlaylists(item);
        }
    });
}

std::shared_ptr<ui::MenuItem> OVSearchController::makeViewInHeader() const {
    auto header = std::make_shared<ui::MenuItem>();
    header->setTag(kViewInHeaderTag);
    // The method is const but a menu target is not, hence the cast.
    header->setTarget(const_cast<OVSearchController*>(this));
    header->setEnabled(false);
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(itemAtRow(selectedIndex_))) {
        std::string title = kMyMusicTitle;
        if (item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
            // Here 1014 still belongs to the older side: it shows "iTunes Music", and only a
            // higher version shows "Music". In applyTitle the same 1014 already counts as new.
            title = services_.osVersionCode() > 1014 ? kMusicTitle : kITunesMusicTitle;
        }
        applyTitle(*header, localized(title), 0.4);
    }
    return header;
}

// "All Songs" is a collection made up on the spot. Its identifier stays the untranslated constant,
// which showItemInLibrary hands on, so it does not vary with the language.
std::shared_ptr<ui::MenuItem> OVSearchController::makeAllSongsEntry() {
    auto allSongs = std::make_shared<OVDefaultItemCollection>();
    allSongs->setIdentifier(kAllSongs);
    allSongs->setItemName(kAllSongs);
    auto entry = makePlaylistEntry(allSongs, selectedIndex_,
                                   ui::Action("showItemInCollection:", &OVSearchController::showItemInCollection));
    // Replaces the untranslated name that makePlaylistEntry has just set as the title.
    applyTitle(*entry, localized(kAllSongs));
    return entry;
}

// Reads the menu generation without raising it, so the second request belongs to the same opening
// as the playlists answer it is called from. Raising it here would mark that opening as outdated.
void OVSearchController::addContainingPlaylists(const std::shared_ptr<OVMediaItem>& item) {
    const int64_t row = selectedIndex_;
    const uint64_t generation = menuGeneration_;
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    auto add = [weak, row, generation](std::optional<OVSearchServices::Collections> playlists) {
        auto self = weak.lock();
        if (!self || generation != self->menuGeneration_ || !self->viewInMenu || !playlists) {
            return;
        }
        for (const auto& playlist : *playlists) {
            if (playlist) {
                self->viewInMenu->addItem(self->makePlaylistEntry(
                    playlist, row, ui::Action("showItemInCollection:", &OVSearchController::showItemInCollection)));
            }
        }
    };
    // The song's identifier is looked up where the song comes from: the Music library for its own
    // songs, the store for the others.
    if (item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
        services_.libraryPlaylistsContaining(item->identifier(), std::move(add));
    } else {
        services_.storePlaylistsContaining(item->identifier(), std::move(add));
    }
}

// ---- Entries.

void OVSearchController::playNextAction(ui::ActionTarget*) {
    // Unlike the submenu entries, this acts on the row selected at the moment of the click. A row
    // without a song fails the cast and queues nothing.
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(itemAtRow(selectedIndex_))) {
        services_.insertUserUpNext({item});
    }
}

void OVSearchController::addToUpNext(ui::ActionTarget*) {
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(itemAtRow(selectedIndex_))) {
        services_.appendUserUpNext({item});
    }
}

void OVSearchController::addItemToPlaylist(ui::MenuItem* sender) {
    const auto target = targetOf(sender);
    if (!target) {
        return;
    }
    // A row of a list that has changed since the menu was built is gone: nothing is added.
    if (auto item = itemAtRow(target->row)) {
        addItemsToPlaylist({item}, target->playlist);
    }
}

void OVSearchController::addItemsToPlaylist(OVSearchServices::Items items,
                                            std::shared_ptr<OVDataStoreItemCollection> playlist) {
    // The browser's refresh does not need the pop-over, which may have closed by then.
    auto refresh = services_.refreshLocalPlaylists;
    // The completion holds only the copied callback, not the controller.
    services_.addItemsToPlaylist(std::move(items), std::move(playlist), [refresh] {
        // Calling an empty std::function throws, so an unset refresh is skipped.
        if (refresh) {
            refresh();
        }
    });
}

void OVSearchController::showItemInCollection(ui::MenuItem* sender) {
    const auto target = targetOf(sender);
    // The row is checked before showItemInLibrary, which begins by closing the pop-over; a row
    // that is gone therefore leaves it open.
    if (!target || !itemAtRow(target->row)) {
        return;
    }
    showItemInLibrary(target->playlist, target->row);
}

void OVSearchController::showItemInLibrary(const std::shared_ptr<OVDataStoreItemCollection>& collection, int64_t row) {
    hidePopover();
    auto item = std::dynamic_pointer_cast<OVMediaItem>(itemAtRow(row));
    if (!item) {
        return;
    }
    // The song's source doubles as the collection's type, so "All Songs" of a stored song is asked
    // for with that song's own source.
    services_.showLibraryCollection(collection->identifier(), static_cast<int16_t>(item->mediaSource()),
                                    OVMediaItemRef{item->identifier(), {}});
}
