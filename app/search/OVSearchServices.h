#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/media/OVDataStoreItem.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVStoreFetchRequest;

namespace ui {
class Image;
class Window;
} // namespace ui

// What the search pop-over asks of the stores, the radio catalogue, the player, the router and the sign-in. An
// entry left empty is filled from `standard()` (the program's shared objects) when the controller is made; tests
// put fakes here. Completions run on the main thread. Main thread only.
struct OVSearchServices {
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;
    using MediaItems = std::vector<std::shared_ptr<OVMediaItem>>;
    using Collections = std::vector<std::shared_ptr<OVDataStoreItemCollection>>;
    using ItemsCompletion = std::function<void(std::optional<Items>)>;
    using CollectionsCompletion = std::function<void(std::optional<Collections>)>;
    using ImageCompletion = std::function<void(std::shared_ptr<ui::Image>)>;

    // ---- Radio.
    // Whether internet radio is offered (a signed-in account).
    std::function<bool()> radioAvailable;
    // One page of catalogue entries for the text; none when the search failed. Answers (possibly before returning,
    // when offline) or never, once cancelled. The handle identifies the request for `cancelRadioSearch`; none when
    // nothing was sent.
    std::function<std::shared_ptr<void>(const std::string& text, ItemsCompletion completion)> searchRadios;
    std::function<void(const std::shared_ptr<void>& handle)> cancelRadioSearch;
    // A station's logo: exactly one answer (none on any failure), on the main thread, after the call returns.
    std::function<void(const std::string& address, ImageCompletion completion)> loadLogo;
    // Brings up the account sign-in over the main window; `signedIn` runs after a completed sign-in.
    std::function<void(std::function<void()> signedIn)> showLogin;

    // ---- Library.
    // Whether the Music library opened; without it the library tab searches nothing.
    std::function<bool()> hasMusicLibrary;
    // Music-library songs whose name contains the text in any letter case.
    std::function<void(const std::string& text, ItemsCompletion completion)> searchLibrarySongs;
    // Stored media items whose name contains the text in any letter case; the request can be cancelled.
    std::function<std::shared_ptr<OVStoreFetchRequest>(const std::string& text, ItemsCompletion completion)>
        searchStoreItems;
    std::function<void(CollectionsCompletion completion)> fetchUserPlaylists;
    // Local playlists holding the stored item; Music-library playlists holding the library song.
    std::function<void(const std::string& identifier, CollectionsCompletion completion)> storePlaylistsContaining;
    std::function<void(const std::string& identifier, CollectionsCompletion completion)> libraryPlaylistsContaining;
    // Adds the items to the local playlist; `done` runs once the store has them.
    std::function<void(Items items, std::shared_ptr<OVDataStoreItemCollection> playlist, std::function<void()> done)>
        addItemsToPlaylist;

    // ---- The player.
    // The player's current source (3: radio).
    std::function<int16_t()> currentSourceType;
    // The media player's active item, and whether it plays (status 2).
    std::function<std::shared_ptr<OVMediaItem>()> activeMediaItem;
    std::function<bool()> isPlaying;
    // The music queue's current item.
    std::function<std::shared_ptr<OVMediaItem>()> currentPlayingItem;
    std::function<void()> pausePlayback;
    // Plays a song through the music queue (auto-play on), or a station through the radio queue.
    std::function<void(std::shared_ptr<OVMediaItem> song)> playSong;
    std::function<void(std::shared_ptr<OVMediaItem> station)> playStation;
    // At the front, or at the end, of the user's up-next list.
    std::function<void(MediaItems items)> insertUserUpNext;
    std::function<void(MediaItems items)> appendUserUpNext;
    std::function<void()> showFileDeletedAlert;

    // ---- The router and the system.
    std::function<std::shared_ptr<ui::Window>()> mainWindow;
    std::function<void()> refreshLocalPlaylists;
    // Opens the library browser on the collection, with the item to show in it.
    std::function<void(const std::string& identifier, int16_t type, const std::optional<OVMediaItemRef>& item)>
        showLibraryCollection;
    // major × 100 + minor.
    std::function<int64_t()> osVersionCode;

    // Every entry left empty here takes `defaults`' entry.
    void fillFrom(const OVSearchServices& defaults);
    // The program's own: the shared stores, catalogue, queues, player, router and sign-in gate.
    static OVSearchServices standard();
};
