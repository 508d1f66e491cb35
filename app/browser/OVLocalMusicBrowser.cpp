/*
 * Runs the editing side of the local library: it turns requests from the playlist outline and the
 * song list into view model calls, then turns the view model's reports into alerts and row
 * changes. Outcomes come back through a callback or a report method, so rename and deletion park
 * their completion in completionHandler_, a single slot they share. A deletion also gathers its
 * result in deletedPlaylists_ and failedDeletions_, which finishPlaylistDeletion reads and clears
 * on a later turn of the main queue. Work that runs later holds weak pointers and looks the
 * columns up afresh, because the browser may be gone by then.
 */
#include "app/browser/OVLocalMusicBrowser.h"

#include "app/alerts/OVAlerts.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OViTunesMediaItem.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

namespace {

// The header lists the four fixed collections before the user's playlists.
constexpr int64_t kFixedCollections = 4;
constexpr int64_t kEmptyNameCode = 304;
constexpr int64_t kDuplicateNameCode = 305;

// The view model takes library item pointers, so the list is rebuilt with that type; order and
// null entries are kept, and the items themselves are shared, not copied.
OVLibraryItems libraryItems(const OVMusicLocalLibraryAction::MediaItems& items) {
    return OVLibraryItems(items.begin(), items.end());
}

// A do-not-ask switch, written as off when it was never set.
bool questionSwitchedOff(const char* key) {
    return OVDefaults::sharedDefaults()->objectForKeyRegisteringDefault(key, fnd::Value(false)).boolValue();
}

// A null playlist stands for the whole library here, so alerts can name it with kAllSongs instead
// of reading through a null pointer.
std::string nameOf(const OVLibraryItem& playlist) {
    return playlist ? playlist->name() : std::string(OVLocalLibraryVM::kAllSongs);
}

} // namespace

OVLocalMusicBrowser::OVLocalMusicBrowser(Services services) : services_(std::move(services)) {}

OVLocalMusicBrowser::~OVLocalMusicBrowser() = default;

// Needs the browser to be owned by a shared_ptr already, so it can't be called from the
// constructor. The static cast holds because the object calling it is an OVLocalMusicBrowser.
std::weak_ptr<OVLocalMusicBrowser> OVLocalMusicBrowser::weakSelf() {
    return std::static_pointer_cast<OVLocalMusicBrowser>(shared_from_this());
}

std::shared_ptr<OVLocalMusicBrowserRootColumn> OVLocalMusicBrowser::rootColumn() const {
    return columns().empty() ? nullptr : std::dynamic_pointer_cast<OVLocalMusicBrowserRootColumn>(columns().front());
}

OVMusicBrowser::Column OVLocalMusicBrowser::songListColumn() const {
    return columns().size() < 2 ? nullptr : columns()[1];
}

std::shared_ptr<OVLocalLibraryVM> OVLocalMusicBrowser::localLibraryVM() const {
    return std::dynamic_pointer_cast<OVLocalLibraryVM>(libraryVM());
}

// Counts the header's children and takes off the fixed collections: 4 children give 0 and the
// plain "Playlist", 6 give 2 and "Playlist2". A missing column or header counts as 0 children, so
// the difference is -4 and the plain name is used again.
std::string OVLocalMusicBrowser::defaultPlaylistName() const {
    auto root = rootColumn();
    const int64_t children =
        root && root->playlistsParentNode ? static_cast<int64_t>(root->playlistsParentNode->childNodes.size()) : 0;
    const int64_t playlists = children - kFixedCollections;
    return playlists > 0 ? kDefaultPlaylistName + std::to_string(playlists) : std::string(kDefaultPlaylistName);
}

// ---- The browser's operations.

std::shared_ptr<OVMusicLibraryVM> OVLocalMusicBrowser::makeLibraryVM() {
    return std::make_shared<OVLocalLibraryVM>(services_.libraryVM);
}

OVMusicBrowser::Column OVLocalMusicBrowser::makeRootColumn() {
    auto column = std::make_shared<OVLocalMusicBrowserRootColumn>();
    placeRootColumn(*column);
    // The column reaches back through a weak pointer; an owning one would form a cycle, since the
    // browser holds its columns.
    column->libraryActions = weakEditor();
    return column;
}

OVMusicBrowser::Column OVLocalMusicBrowser::makeColumn(const OVLibraryItem& item) {
    return makeSongList(item, services_.makeSongList);
}

std::optional<std::string> OVLocalMusicBrowser::columnKey(const OVLibraryItem& item) {
    return item ? std::optional<std::string>(item->identifier()) : std::nullopt;
}

void OVLocalMusicBrowser::didDropItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    if (auto vm = localLibraryVM(); vm && !items.empty()) {
        vm->addSongsToSelectedPlaylist(libraryItems(items));
    }
}

void OVLocalMusicBrowser::selectRoot(const std::string& identifier, const OVLibraryItem& item) {
    selectCollection(identifier, item);
}

void OVLocalMusicBrowser::selectCollection(const std::string& identifier, const OVLibraryItem& item) {
    // A null item leaves the browser's selected item as it was and just moves the outline's
    // selection.
    if (item) {
        setSelectedItem(item);
    }
    auto root = rootColumn();
    if (!root) {
        return;
    }
    // Comes before selectPlaylist, so that selecting is switched on by the time the row is chosen.
    if (root->outlineView) {
        root->outlineView->setSelectable(true);
    }
    root->selectPlaylist(identifier);
}

// ---- The columns' editing requests.

void OVLocalMusicBrowser::addNewPlaylist() {
    createPlaylist(nullptr);
}

void OVLocalMusicBrowser::createPlaylist(std::function<void(Playlist)> completion) {
    auto vm = localLibraryVM();
    if (!vm) {
        if (completion) {
            completion(nullptr);
        }
        return;
    }
    // Set before the request goes out, so that keys typed while the store works are kept for the
    // new name. The answer below has to end this wait: insertPlaylist replays or drops the keys,
    // and a failure cancels them.
    if (auto root = rootColumn()) {
        root->pendingName.expect();
    }
    vm->createPlaylist(defaultPlaylistName(),
                       [weak = weakSelf(), completion](Playlist playlist, std::optional<fnd::Error> error) {
                           // If the browser has gone, no row is added and no alert is shown, but
                           // the caller still gets its completion, with null when no playlist was
                           // made. A failure that carries no error passes without an alert.
                           auto self = weak.lock();
                           auto root = self ? self->rootColumn() : nullptr;
                           if (root && playlist) {
                               root->insertPlaylist(playlist);
                           } else if (root) {
                               root->pendingName.cancel();
                           }
                           if (self && !playlist && error) {
                               OVAlerts::OVShowPlaylistCreationError(*error);
                           }
                           if (completion) {
                               completion(playlist);
                           }
                       });
}

void OVLocalMusicBrowser::renamePlaylist(const Playlist& playlist, const std::string& name,
                                         std::function<void()> completion) {
    // A missing view model or playlist ends the request without storing or running the completion.
    // Otherwise the completion is stored before the call, so that a report made during the call
    // would already find it.
    auto vm = localLibraryVM();
    if (!vm || !playlist) {
        return;
    }
    completionHandler_ = std::move(completion);
    vm->renamePlaylist(playlist, name);
}

void OVLocalMusicBrowser::deleteSelectedPlaylists(std::function<void()> completion) {
    auto vm = localLibraryVM();
    auto root = rootColumn();
    if (!vm || !root) {
        return;
    }
    // Fixed collections in the selection are left out of this list; if nothing else is selected,
    // the request ends and a completion that is already waiting stays in place.
    const OVLibraryItems playlists = root->selectedUserPlaylists();
    if (playlists.empty()) {
        return;
    }
    completionHandler_ = std::move(completion);
    // Results of an earlier deletion are cleared before the request: a leftover failed identifier
    // would make finishPlaylistDeletion take a full success for a partial one.
    deletedPlaylists_.reset();
    failedDeletions_.clear();
    vm->deletePlaylists(playlists);
}

// The answer is borrowed from the view model's empty placeholder flag, so a change to when that
// placeholder shows also changes this answer. Without a view model it is false.
bool OVLocalMusicBrowser::canEditSelectedCollection() {
    auto vm = localLibraryVM();
    return vm && vm->showsEmptyPlaceholder();
}

// Reordering stands in for the question: a collection the view model lets the user reorder counts
// as a user playlist here.
bool OVLocalMusicBrowser::isUserPlaylistSelected() {
    auto vm = localLibraryVM();
    return vm && vm->allowsReordering();
}

void OVLocalMusicBrowser::addFiles(const MediaItems& items) {
    if (auto vm = localLibraryVM(); vm && !items.empty()) {
        vm->addSongsToSelectedPlaylist(libraryItems(items));
    }
}

void OVLocalMusicBrowser::importDroppedFiles(const MediaItems& items, int64_t /*row*/) {
    if (auto vm = localLibraryVM(); vm && !items.empty()) {
        vm->addDroppedSongs(libraryItems(items));
    }
}

void OVLocalMusicBrowser::addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) {
    auto vm = localLibraryVM();
    if (!vm) {
        return;
    }
    OVLibraryItems songs;
    // Builds one list, so that the songs go in with a single call. For a plain file A, a library
    // song B with a local file and a library song C without one, the list is A and then B's file.
    // Null entries are skipped.
    for (const std::shared_ptr<OVMediaItem>& item : items) {
        auto librarySong = std::dynamic_pointer_cast<OViTunesMediaItem>(item);
        if (!librarySong) {
            if (item) {
                songs.push_back(item);
            }
            continue;
        }
        // A Music-library song goes in as its file; one without a file on this computer is left out.
        const std::optional<fnd::Url>& location = librarySong->iTunesMediaItem().location;
        if (location && location->isFileURL() && !location->path().empty()) {
            songs.push_back(OVFinderMediaItem::make(location->path()));
        }
    }
    if (!songs.empty()) {
        vm->addSongs(songs, playlist);
    }
}

void OVLocalMusicBrowser::addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                                         const Playlist& playlist) {
    auto vm = localLibraryVM();
    if (!vm || identifiers.empty() || !vm->storeCoordinator()) {
        return;
    }
    // The store may answer after the view model has gone; the weak pointer lets the callback drop
    // the answer instead of keeping the model alive.
    std::weak_ptr<OVLocalLibraryVM> weakVM = vm;
    vm->storeCoordinator()->fetchMediaItemsInOrder(
        identifiers, [weakVM, identifiers, playlist](std::optional<OVMusicLocalStoreCoordinator::MediaItems> songs,
                                                     std::optional<fnd::Error> error) {
            auto model = weakVM.lock();
            if (!model) {
                return;
            }
            // No list and an empty list are kept apart: nullopt means the read gave no result, and
            // addSongsOrReport also gets the identifiers and the error to judge by.
            std::optional<OVLibraryItems> found;
            if (songs) {
                found = OVLibraryItems(songs->begin(), songs->end());
            }
            model->addSongsOrReport(identifiers, std::move(found), std::move(error), playlist);
        });
}

OVLibraryItems OVLocalMusicBrowser::selectedSongs() const {
    // The cast gives null when there is no second column or when makeSongList supplied another
    // kind of column. Both count as nothing selected, which makes the remove and delete requests
    // do nothing.
    auto songs = std::dynamic_pointer_cast<OVMusicListColumn>(songListColumn());
    return songs ? songs->selectedItems() : OVLibraryItems{};
}

void OVLocalMusicBrowser::removeSelectedSongs() {
    const OVLibraryItems songs = selectedSongs();
    if (auto vm = localLibraryVM(); vm && !songs.empty()) {
        vm->removeSongs(songs);
    }
}

void OVLocalMusicBrowser::deleteSelectedSongs() {
    const OVLibraryItems songs = selectedSongs();
    if (auto vm = localLibraryVM(); vm && !songs.empty()) {
        vm->deleteSongs(songs);
    }
}

void OVLocalMusicBrowser::moveItem(int64_t from, int64_t to) {
    if (auto vm = localLibraryVM()) {
        vm->moveSong(from, to);
    }
}

// ---- Confirmations.

int64_t OVLocalMusicBrowser::confirmPlaylistDeletion(const OVLibraryItems& playlists) {
    // With the question switched off, 0 is returned in place of the alert's own answer.
    if (questionSwitchedOff(OVAlerts::kShownPlayListDeleteAlertKey)) {
        return 0;
    }
    // The alert gets a name when exactly one playlist is going; for two it gets no name and true
    // for the plural wording. A single null entry also goes without a name.
    const std::optional<std::string> name = playlists.size() == 1 && playlists.front()
                                                ? std::optional<std::string>(playlists.front()->name())
                                                : std::nullopt;
    return OVAlerts::OVShowPlaylistDeleteConfirmationAlert(name, playlists.size() > 1);
}

int64_t OVLocalMusicBrowser::confirmSongDeletion(const OVLibraryItems& songs) {
    if (questionSwitchedOff(OVAlerts::kShownMusicDeleteAlertKey)) {
        return 0;
    }
    return OVAlerts::OVShowMusicItemDeleteConfirmationAlert(std::nullopt, songs.size() > 1);
}

// Removal from a playlist has its own switch: ticking it must not also silence deleting songs from the library.
int64_t OVLocalMusicBrowser::confirmSongRemoval(const std::string& playlistName, const OVLibraryItems& songs) {
    if (questionSwitchedOff(OVAlerts::kShownMusicRemoveAlertKey)) {
        return 0;
    }
    return OVAlerts::OVShowMusicItemRemoveConfirmationAlert(playlistName, songs.size() > 1);
}

// ---- Deleting playlists.

// The view model reports the playlists it sent, then (right after, in the same turn) the failures: the rows are
// changed once both are known, so that a playlist the store kept keeps its row.
void OVLocalMusicBrowser::playlistsDeleted(const OVLibraryItems& playlists) {
    deletedPlaylists_ = playlists;
    // Queued rather than called directly: playlistDeletionFailed has to fill failedDeletions_
    // before finishPlaylistDeletion reads it.
    fnd::DispatchQueue::main()->async([weak = weakSelf()] {
        if (auto self = weak.lock()) {
            self->finishPlaylistDeletion();
        }
    });
}

void OVLocalMusicBrowser::playlistDeletionFailed(const OVLibraryItems& /*playlists*/, const fnd::Error& error) {
    // The user info is a dictionary keyed by playlist identifier. Its keys join failedDeletions_,
    // a set, so a playlist reported twice counts once; the values are not read here.
    const fnd::Value& table = error.userInfo();
    if (table.isDictionary()) {
        for (const auto& [identifier, why] : *table.asDictionary()) {
            failedDeletions_.insert(identifier);
        }
    }
    // An error that lists no playlists is not passed on, and the alert is shown without one.
    const bool named = table.isDictionary() && !table.asDictionary()->empty();
    OVAlerts::OVShowPlaylistDeletionError(named ? std::optional<fnd::Error>(error) : std::nullopt);
}

void OVLocalMusicBrowser::finishPlaylistDeletion() {
    // The list is already gone when an earlier queued run has dealt with it.
    if (!deletedPlaylists_) {
        return;
    }
    // Keeps the playlists that did not fail: with A, B and C sent and B in failedDeletions_, the
    // rows of A and C are to go and B stays.
    OVLibraryItems deleted;
    for (const OVLibraryItem& playlist : *deletedPlaylists_) {
        if (playlist && !failedDeletions_.contains(playlist->identifier())) {
            deleted.push_back(playlist);
        }
    }
    // Read before the set is cleared below. Both members are reset before the completion runs, so
    // a completion that starts another deletion does not have its new state wiped here.
    const bool allDeleted = failedDeletions_.empty();
    deletedPlaylists_.reset();
    failedDeletions_.clear();
    // After a full success the row removal is left to the completion, as the one from the root
    // column's deletePlaylist does. With no completion waiting, the rows are removed below from
    // the list instead.
    if (allDeleted && completionHandler_) {
        // Moved out and the slot emptied before the call, so that a completion which stores a new
        // handler does not lose it afterwards.
        auto completion = std::move(completionHandler_);
        completionHandler_ = nullptr;
        completion();
        return;
    }
    completionHandler_ = nullptr;
    if (auto root = rootColumn()) {
        root->removePlaylistNodes(deleted);
    }
}

// ---- Renaming.

void OVLocalMusicBrowser::playlistRenamed(const OVLibraryItem& /*playlist*/) {
    fnd::Log::debug("OVLocalMusicBrowser", kPlaylistRenamedLog);
    // The slot is emptied before the call here too, as in finishPlaylistDeletion. The completion
    // is what puts the new name on the row.
    if (completionHandler_) {
        auto completion = std::move(completionHandler_);
        completionHandler_ = nullptr;
        completion();
    }
}

void OVLocalMusicBrowser::renameFailed(const OVLibraryItem& playlist, const fnd::Error& error) {
    const int64_t code = error.code();
    // The user can correct an empty (304) or duplicate (305) name, so editing starts again on the
    // same playlist. Other codes go on to the general alert below.
    if (code == kEmptyNameCode || code == kDuplicateNameCode) {
        if (code == kEmptyNameCode) {
            OVAlerts::OVShowPlaylistCreationEmptyNameError();
        } else {
            OVAlerts::OVShowPlaylistRenameDuplicateNameError();
        }
        // The name is edited again once the alert has gone.
        fnd::DispatchQueue::main()->async([weak = weakSelf(), playlist] {
            auto self = weak.lock();
            auto root = self ? self->rootColumn() : nullptr;
            if (root) {
                root->beginRenaming(playlist);
            }
        });
        return;
    }
    // Typing again would not mend other failures, so the row goes back to the name held by the
    // playlist item.
    OVAlerts::OVShowPlaylistRenameError(error);
    if (auto root = rootColumn()) {
        root->updateName(playlist);
    }
}

// ---- Adding and removing songs.

void OVLocalMusicBrowser::songsAdded(const OVLibraryItems& songs, const OVLibraryItem& /*playlist*/) {
    if (auto list = std::dynamic_pointer_cast<OVMusicListColumn>(songListColumn())) {
        list->itemsAdded(songs);
    }
}

void OVLocalMusicBrowser::addingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                                            const fnd::Error& error) {
    // The user info is keyed by song identifier. With songs A, B and C and B in the table, one
    // song failed and the alert names it; with two or more it names just the playlist. An error
    // without such a table, or one that matches none of the songs, shows no alert.
    const fnd::Value& table = error.userInfo();
    if (!table.isDictionary()) {
        return;
    }
    OVLibraryItems failed;
    for (const OVLibraryItem& song : songs) {
        if (song && table.contains(song->identifier())) {
            failed.push_back(song);
        }
    }
    if (failed.empty()) {
        return;
    }
    if (failed.size() == 1) {
        OVAlerts::OVShowMediaItemAddError(nameOf(playlist), failed.front()->name(), error);
    } else {
        OVAlerts::OVShowMediaItemsAddError(nameOf(playlist), error);
    }
}

void OVLocalMusicBrowser::songsReadFailed(const std::vector<std::string>& /*identifiers*/,
                                          const OVLibraryItem& playlist, const fnd::Error& error) {
    // The read gave no songs to name, so the message speaks of the playlist alone.
    OVAlerts::OVShowMediaItemsAddError(nameOf(playlist), error);
}

void OVLocalMusicBrowser::songsRemoved(const OVLibraryItems& songs, const OVLibraryItem& /*playlist*/) {
    if (auto list = std::dynamic_pointer_cast<OVMusicListColumn>(songListColumn())) {
        list->removeItems(songs);
    }
}
