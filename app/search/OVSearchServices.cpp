/*
 * Connects the search's table of functions to the program's shared objects. standard() makes a
 * complete table, and fillFrom() takes from such a table just the entries its own lacks, so a
 * caller can replace a single service and keep the rest. The functions look up their shared object
 * at the moment of the call and capture none, so making the table does not create or touch them.
 * Most of the code in between adapts completions: error values are dropped, and a missing list is
 * what tells the search about a failure.
 */
#include "app/search/OVSearchServices.h"

#include "app/alerts/OVAlerts.h"
#include "app/browser/OVRadioLogoCache.h"
#include "app/browser/OVRadioValidator.h"
#include "app/core/SystemInformation.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/OVRadioStoreCoordinator.h"

#include "platform/foundation/DispatchQueue.h"

namespace {

// An entry that is already set is never overwritten. With only searchRadios set, for instance,
// that one stays and the others come from the fallback.
template <typename Entry> void fill(Entry& entry, const Entry& fallback) {
    if (!entry) {
        entry = fallback;
    }
}

// Null when there is no view model or it has no player, so callers check the result before using
// it.
std::shared_ptr<OrvoMediaPlayer> mediaPlayer() {
    const auto viewModel = OVPlayerVM::shared();
    return viewModel ? viewModel->mediaPlayer() : nullptr;
}

// A vector of playlist pointers does not convert to a vector of base-class pointers, but each
// pointer does. The copies share ownership with the originals.
OVSearchServices::Collections collectionsOf(const std::vector<std::shared_ptr<OViTunesPlaylistCollection>>& lists) {
    return {lists.begin(), lists.end()};
}

} // namespace

// Lists the entries by hand: a new member needs a line here as well as a function in standard().
// Left out, it stays empty, and calling it throws std::bad_function_call.
void OVSearchServices::fillFrom(const OVSearchServices& d) {
    fill(radioAvailable, d.radioAvailable);
    fill(searchRadios, d.searchRadios);
    fill(cancelRadioSearch, d.cancelRadioSearch);
    fill(loadLogo, d.loadLogo);
    fill(showLogin, d.showLogin);
    fill(hasMusicLibrary, d.hasMusicLibrary);
    fill(searchLibrarySongs, d.searchLibrarySongs);
    fill(searchStoreItems, d.searchStoreItems);
    fill(fetchUserPlaylists, d.fetchUserPlaylists);
    fill(storePlaylistsContaining, d.storePlaylistsContaining);
    fill(libraryPlaylistsContaining, d.libraryPlaylistsContaining);
    fill(addItemsToPlaylist, d.addItemsToPlaylist);
    fill(currentSourceType, d.currentSourceType);
    fill(activeMediaItem, d.activeMediaItem);
    fill(isPlaying, d.isPlaying);
    fill(currentPlayingItem, d.currentPlayingItem);
    fill(pausePlayback, d.pausePlayback);
    fill(playSong, d.playSong);
    fill(playStation, d.playStation);
    fill(insertUserUpNext, d.insertUserUpNext);
    fill(appendUserUpNext, d.appendUserUpNext);
    fill(showFileDeletedAlert, d.showFileDeletedAlert);
    fill(mainWindow, d.mainWindow);
    fill(refreshLocalPlaylists, d.refreshLocalPlaylists);
    fill(showLibraryCollection, d.showLibraryCollection);
    fill(osVersionCode, d.osVersionCode);
}

OVSearchServices OVSearchServices::standard() {
    OVSearchServices s;
    s.radioAvailable = [] { return shouldEnableRadioService(); };
    // The request is returned as an untyped handle, so users of the table need not know the radio
    // request class.
    s.searchRadios = [](const std::string& text, ItemsCompletion completion) -> std::shared_ptr<void> {
        return OVRadioStoreCoordinator::shared()->searchRadios(
            text, [completion = std::move(completion)](std::shared_ptr<OVRadioItemCollection> collection,
                                                       std::optional<fnd::Error>, std::shared_ptr<OVRadioRequest>) {
                // The error is ignored because the missing value says enough: no collection, or
                // one without items, both reach the caller as no answer list. An empty list
                // remains a successful search.
                completion(collection ? collection->addItems() : std::nullopt);
            });
    };
    s.cancelRadioSearch = [](const std::shared_ptr<void>& handle) {
        // The cast is unchecked, so the handle must be one that searchRadios returned.
        OVRadioStoreCoordinator::shared()->cancelRequest(std::static_pointer_cast<OVRadioRequest>(handle));
    };
    s.loadLogo = [](const std::string& address, ImageCompletion completion) {
        // Held by a shared pointer, so the cache's callback and the later block use one completion
        // and copy only the pointer.
        auto answer = std::make_shared<ImageCompletion>(std::move(completion));
        OVRadioLogoCache::shared()->load(address, [answer](std::shared_ptr<ui::Image> image) {
            // A kept logo comes on the caller's stack; the cells expect it on a later turn, like the others.
            fnd::DispatchQueue::main()->async([answer, image] { (*answer)(image); });
        });
    };
    s.showLogin = [](std::function<void()> signedIn) {
        // The pop-over (and with it the search) may be gone by the time the user has signed in; the gate stays.
        static std::shared_ptr<OVRadioValidator> gate;
        // Made at the first sign-in and then kept for the rest of the program's run, so later
        // sign-ins use the same gate.
        if (!gate) {
            gate = OVRadioValidator::make();
        }
        gate->validate([signedIn = std::move(signedIn)](bool loggedIn) {
            // A sign-in that was not completed ends silently: the caller gets no call and must not
            // wait for one.
            if (loggedIn && signedIn) {
                signedIn();
            }
        });
    };
    s.hasMusicLibrary = [] { return OViTunesLibrary::shared()->hasLibrary(); };
    s.searchLibrarySongs = [](const std::string& text, ItemsCompletion completion) {
        OViTunesLibrary::shared()->searchSongs(text, std::move(completion));
    };
    s.searchStoreItems = [](const std::string& text, ItemsCompletion completion) {
        // The store's request is passed back so that an overtaken search can cancel it.
        return OVMusicLocalStoreCoordinator::shared()->searchItems(
            nullptr, true, text,
            [completion = std::move(completion)](std::optional<Items> items, std::optional<fnd::Error>) {
                completion(std::move(items));
            });
    };
    s.fetchUserPlaylists = [](CollectionsCompletion completion) {
        OVMusicLocalStoreCoordinator::shared()->fetchUserPlaylists(
            [completion = std::move(completion)](std::optional<Collections> lists, std::optional<fnd::Error>) {
                completion(std::move(lists));
            });
    };
    s.storePlaylistsContaining = [](const std::string& identifier, CollectionsCompletion completion) {
        OVMusicLocalStoreCoordinator::shared()->fetchPlaylistsContainingItem(
            identifier,
            [completion = std::move(completion)](std::optional<Collections> lists, std::optional<fnd::Error>) {
                completion(std::move(lists));
            });
    };
    s.libraryPlaylistsContaining = [](const std::string& identifier, CollectionsCompletion completion) {
        const auto library = OViTunesLibrary::shared();
        if (!library->hasLibrary()) {
            // Answers before returning, so the caller must be ready for the completion on its own
            // stack. The early return keeps it from being answered a second time.
            completion(std::nullopt);
            return;
        }
        library->loadCollectionForSearch(identifier, [completion = std::move(completion)](auto lists) {
            // A missing list stays missing and does not become an empty one, so the caller can
            // tell a failure from a song that is in no playlist.
            completion(lists ? std::optional<Collections>(collectionsOf(*lists)) : std::nullopt);
        });
    };
    s.addItemsToPlaylist = [](Items items, std::shared_ptr<OVDataStoreItemCollection> playlist,
                              std::function<void()> done) {
        OVMusicLocalStoreCoordinator::shared()->addItems(std::move(items), std::move(playlist), false,
                                                         [done = std::move(done)](std::optional<fnd::Error>) {
                                                             // A caller that wants no notice may pass an empty
                                                             // function, which would throw if it were called
                                                             // unchecked.
                                                             if (done) {
                                                                 done();
                                                             }
                                                         });
    };
    s.currentSourceType = [] {
        const auto viewModel = OVPlayerVM::shared();
        // Without a view model the source is 0, a value for which the search opens on the library
        // tab.
        return viewModel ? viewModel->currentSourceType() : int16_t{0};
    };
    s.activeMediaItem = [] {
        const auto player = mediaPlayer();
        return player ? player->activeMediaItem() : nullptr;
    };
    s.isPlaying = [] {
        const auto player = mediaPlayer();
        // Without a player the answer is simply that nothing plays.
        return player && player->playerStatus() == OrvoPlayerStatus::playing;
    };
    s.currentPlayingItem = [] { return OVMusicPlayerQueue::sharedQueue()->currentPlayingItem(); };
    s.pausePlayback = [] {
        if (const auto player = mediaPlayer()) {
            player->pausePlayback();
        }
    };
    s.playSong = [](std::shared_ptr<OVMediaItem> song) {
        const auto& queue = OVMusicPlayerQueue::sharedQueue();
        // Set before the item is handed over, so the queue already knows to start playing when the
        // item arrives.
        queue->setShouldAutoPlay(true);
        queue->playItem(std::move(song));
    };
    s.playStation = [](std::shared_ptr<OVMediaItem> station) {
        const auto& queue = OVRadioMusicQueue::shared();
        queue->setShouldAutoPlay(true);
        // The station is needed twice: this call gets a copy of the pointer, and only the last one
        // may move it away.
        queue->setActiveRadioItem(station);
        queue->setActiveRadio(std::move(station));
    };
    s.insertUserUpNext = [](MediaItems items) { OVMusicPlayerQueue::sharedQueue()->insertUserUpNextItems(items); };
    s.appendUserUpNext = [](MediaItems items) { OVMusicPlayerQueue::sharedQueue()->appendToUserUpNext(items); };
    s.showFileDeletedAlert = [] { OVAlerts::showFileDeletedAlert(); };
    s.mainWindow = []() -> std::shared_ptr<ui::Window> {
        const auto& controller = OVRouter::sharedRouter().mainWindowController();
        // Null until there is a main window controller, so callers must allow for no window.
        return controller ? controller->window() : nullptr;
    };
    s.refreshLocalPlaylists = [] {
        // Without a browser there is no list on show to refresh, and the request is dropped.
        if (const auto& browser = OVRouter::sharedRouter().browserViewController()) {
            browser->refreshLocalPlaylists();
        }
    };
    s.showLibraryCollection = [](const std::string& identifier, int16_t type,
                                 const std::optional<OVMediaItemRef>& item) {
        OVRouter::sharedRouter().showLibraryCollection(true, identifier, type, item);
    };
    s.osVersionCode = [] { return currentOSVersionCode(); };
    return s;
}
