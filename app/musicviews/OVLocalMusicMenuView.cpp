/*
 * Builds a context menu in code under a nib name, and loads it with the new object as owner, which
 * fills the two menu outlets. A click on a plain entry goes to didRightClick, which picks the
 * delegate call from the tag; a click on a playlist goes to addItemToPlaylist, which passes the
 * entry itself on. The playlist submenu starts empty: buildPlaylistMenu clears it and the store's
 * answer fills it later.
 */
#include "app/musicviews/OVLocalMusicMenuView.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"

#include <any>

namespace {

// Without a main bundle the key itself is the text, so an entry still has a title.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The interface: the entries by tag, the playlist entry carrying the submenu.
bool buildMenuNib(ui::ActionTarget& owner) {
    // This runs inside the owner's constructor. The cast works there because the constructor body
    // has begun, so the object already counts as this class; another kind of owner makes the load
    // fail.
    auto* view = dynamic_cast<OVLocalMusicMenuView*>(&owner);
    if (!view) {
        return false;
    }
    auto menu = std::make_shared<ui::Menu>();
    auto submenu = std::make_shared<ui::Menu>("Add to Playlist");
    const ui::Action click("didRightClick:", &OVLocalMusicMenuView::didRightClick);
    struct Entry {
        const char* title;
        int tag;
    };
    for (const Entry& entry : {Entry{"Play", OVLocalMusicMenuView::kPlayTag},
                               Entry{"Add to Playlist", OVLocalMusicMenuView::kPlaylistTag},
                               Entry{"Show in Folder", OVLocalMusicMenuView::kRevealTag},
                               Entry{"Remove from Up Next", OVLocalMusicMenuView::kRemoveTag}}) {
        auto item = std::make_shared<ui::MenuItem>(entry.title);
        item->setTag(entry.tag);
        if (entry.tag == OVLocalMusicMenuView::kPlaylistTag) {
            // The playlist entry gets a submenu in place of an action, so a click on it does not
            // reach didRightClick.
            item->setSubmenu(submenu);
        } else {
            item->setAction(click);
            item->setTarget(view);
        }
        menu->addItem(item);
    }
    view->rightClickMenu = menu;
    view->collectionListMenu = submenu;
    return true;
}

} // namespace

void OVLocalMusicMenuView::registerNib() {
    // Every constructor call comes through here; a builder already registered under the name is
    // kept.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildMenuNib);
    }
}

OVLocalMusicMenuView::OVLocalMusicMenuView() {
    registerNib();
    // Nothing called from here may start the playlist fetch: weak_from_this is still empty during
    // construction, so the answer would be dropped.
    if (ui::Nib::loadNibNamed(kNibName, *this)) {
        restyleEntries();
    }
}

OVLocalMusicMenuView::~OVLocalMusicMenuView() = default;

// The interface's titles are keys; this desktop takes the plain translated title.
void OVLocalMusicMenuView::restyleEntries() {
    if (!rightClickMenu) {
        return;
    }
    for (const auto& item : rightClickMenu->items()) {
        // The title is read as a key and then overwritten with its translation, so a second run
        // would look up translated text. Submenu entries are not visited, and playlist names stay
        // as the user wrote them.
        item->setTitle(localized(item->title()));
    }
}

// The pointer returned does not keep the data source alive; it is null when none is set or it is
// gone.
OVLocalMusicMenuViewDatasource* OVLocalMusicMenuView::dataSource() const {
    return dataSource_.lock().get();
}

std::shared_ptr<OVMusicLocalStoreCoordinator> OVLocalMusicMenuView::storeCoordinator() const {
    if (storeCoordinator_) {
        return storeCoordinator_;
    }
    return OVMusicPlayerQueue::sharedQueue()->localStoreCoordinator();
}

void OVLocalMusicMenuView::buildPlaylistMenu() {
    // Emptying comes before the early returns, so a missing data source or store leaves an empty
    // submenu and not an old list.
    if (collectionListMenu && collectionListMenu->numberOfItems() > 0) {
        collectionListMenu->removeAllItems();
    }
    if (dataSource_.expired()) {
        return;
    }
    auto coordinator = storeCoordinator();
    if (!coordinator) {
        return;
    }
    // The answer may arrive after the menu view is gone. The weak pointer lets the view go, and
    // locking it in the callback keeps it alive while the entries are added.
    std::weak_ptr<OVLocalMusicMenuView> weak = weak_from_this();
    coordinator->fetchUserPlaylists([weak](std::optional<OVMusicLocalStoreCoordinator::Collections> playlists,
                                           std::optional<fnd::Error>) {
        auto self = weak.lock();
        if (!self || !playlists || playlists->empty() || !self->collectionListMenu) {
            return;
        }
        for (const auto& playlist : *playlists) {
            auto item = std::make_shared<ui::MenuItem>(playlist->name());
            item->setAction(ui::Action("addItemToPlaylist:", &OVLocalMusicMenuView::addItemToPlaylist));
            item->setTarget(self.get());
            // The conversion to the base pointer matters: std::any gives its value back only for
            // the exact type stored, so a reader has to ask for std::shared_ptr<OVDataStoreItem>.
            item->setRepresentedObject(std::shared_ptr<OVDataStoreItem>(playlist));
            self->collectionListMenu->addItem(item);
        }
    });
}

void OVLocalMusicMenuView::didRightClick(ui::MenuItem* sender) {
    // The locked pointer keeps the delegate alive until the call returns.
    auto delegate = delegate_.lock();
    if (!delegate || !sender) {
        return;
    }
    switch (sender->tag()) {
    case kPlayTag:
        delegate->playSelectedFromMenu();
        break;
    case kRevealTag:
        delegate->showSelectedInFinder();
        break;
    case kRemoveTag:
        delegate->removeSelectedItem();
        break;
    default:
        break;
    }
}

void OVLocalMusicMenuView::addItemToPlaylist(ui::MenuItem* sender) {
    auto delegate = delegate_.lock();
    if (!delegate || !sender) {
        return;
    }
    delegate->addSelectedItemToPlaylist(*sender);
}
