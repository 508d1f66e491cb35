#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class OVDataStoreItem;
class OVDataStoreItemCollection;
class OVMediaItem;

// What the queue and the play extension need from the folders above them (the player's view model and the router,
// in app/musicviews and app/mainwindow). The running program fills it at start-up (OVMusicViewsStartup::install);
// an empty entry does nothing. Main thread only.
struct OVMusicEnvironment {
    // The player view model starts playback of the current item (the queue's same-item and opened-file paths).
    std::function<void()> startPlayback;
    // The player view model's active item changed to this one (nullptr: none).
    std::function<void(std::shared_ptr<OVMediaItem>)> setActiveItem;
    // After radio playback left the effects off: switches them on again as the effects switch would (telling the
    // remote); false when that failed. Empty: the effects are left as they are.
    std::function<bool()> switchEffectsOn;
    // The main window shows the effects in their on look (true: the main panels) or their off look (false).
    std::function<void(bool effectsOn)> showEffectsState;
    // The volume-boost panel asks to switch system-wide enhancement on (the capture permission or the driver prompt);
    // false when the router has no such panel, so nothing was offered. Empty: nothing is offered.
    std::function<bool()> enableSystemwidePlayback;
    // The library browser shows its local playlists again (after the queue changed one).
    std::function<void()> refreshLocalPlaylists;
    // The Music library's songs as read so far, without waiting for a read (empty until the first read is done).
    std::function<std::vector<std::shared_ptr<OVMediaItem>>()> musicLibrarySongs;

    // The Music library's lookups (source 4), answering on the main queue. Left empty when the program has no Music
    // library: the queue then asks nothing, and its Music-library entries stay unresolved (and stored).
    using MusicLibrarySongs = std::unordered_map<std::string, std::shared_ptr<OVMediaItem>>;
    using MusicLibraryItems = std::vector<std::shared_ptr<OVDataStoreItem>>;
    // The songs among the identifiers that the library has.
    std::function<void(std::vector<std::string> identifiers, std::function<void(MusicLibrarySongs)>)>
        musicLibrarySongsWithIdentifiers;
    // The playlist with that identifier; nullptr when there is none.
    std::function<void(std::string identifier, std::function<void(std::shared_ptr<OVDataStoreItemCollection>)>)>
        musicLibraryCollection;
    // The playable songs of the playlist with that identifier; none when there is no such playlist.
    std::function<void(std::string identifier, std::function<void(std::optional<MusicLibraryItems>)>)>
        musicLibraryCollectionItems;

    // Whether a Music library is there to ask.
    bool hasMusicLibrary() const { return musicLibrarySongsWithIdentifiers || musicLibrarySongs; }
    // The songs among `identifiers`, through the asynchronous lookup when it is set, else from the songs read so far;
    // `done` runs on the main queue, with an empty table when there is no library.
    void findMusicLibrarySongs(std::vector<std::string> identifiers, std::function<void(MusicLibrarySongs)> done) const;

    static OVMusicEnvironment& shared();
};
