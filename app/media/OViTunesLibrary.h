#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace media {
class MusicLibrary;
}
class OVDataStoreItem;
class OVMediaItem;
class OViTunesFactoryService;
class OViTunesPlaylistCollection;

// The program's view of the user's Music library (source 4): an exported library when "MusicLibraryExportPath"
// names one that opens, else the user's music folder read in place, else none. It owns the import service and
// keeps the playlists once fetched; it answers the queue's, the search's and the browser's lookups.
//
// Without a library nothing answers: the song lookups and the playlist lookups that would have to read never call
// their completions, so callers ask hasLibrary() first where they must go on. Answers that had to read arrive on the
// main queue; those the playlist cache can give arrive at once on the calling thread. Any thread may call.
class OViTunesLibrary : public std::enable_shared_from_this<OViTunesLibrary> {
public:
    using Playlists = std::vector<std::shared_ptr<OViTunesPlaylistCollection>>;
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;
    using SongsByIdentifier = std::unordered_map<std::string, std::shared_ptr<OVMediaItem>>;

    // A user default: the path of an exported library (XML property list) to read instead of the music folder.
    static constexpr const char* kMusicLibraryExportPathKey = "MusicLibraryExportPath";
    // Posted on the main thread, with the library as object, when the rows of a music folder being scanned grew or
    // its scan ended: userInfo {kRowsKey: rows listed, kFinishedKey: whether the scan ended}.
    static constexpr const char* kRowsDidChangeNotification = "OViTunesLibraryRowsDidChangeNotification";
    static constexpr const char* kRowsKey = "rows";
    static constexpr const char* kFinishedKey = "finished";

    // Made on first use, from any thread, and kept to the end.
    static std::shared_ptr<OViTunesLibrary> shared();
    // Opens the library as the user's settings and folders say now.
    static std::shared_ptr<OViTunesLibrary> make();
    // Over a library given (null: none); for tests and tools.
    static std::shared_ptr<OViTunesLibrary> make(std::shared_ptr<media::MusicLibrary> library);
    // The export the user default names when it opens, else the music folder when there is one, else null.
    static std::shared_ptr<media::MusicLibrary> openLibrary();

    bool hasLibrary() const { return iTunesFactory_ != nullptr; }
    const std::shared_ptr<OViTunesFactoryService>& iTunesFactory() const { return iTunesFactory_; }
    const std::shared_ptr<media::MusicLibrary>& iTunesLibrary() const { return iTunesLibrary_; }
    // The playlists as last fetched; none before the first fetch and after reload.
    std::optional<Playlists> iTunesPlaylist() const;

    // Reads the library's source again (a failed read keeps the old contents) and forgets the songs and playlists
    // kept, so the next lookups read afresh.
    void reload();
    // Main thread: the source's rows changed. The songs and playlists kept are forgotten (without reading the source
    // again) and kRowsDidChangeNotification is posted. Lookups that need the whole folder (a song or list by
    // identifier, a restored list's items) wait for the scan's end; the browser's playlists do not.
    void rowsDidChange(size_t rows, bool finished);

    void fetchPlaylists(std::function<void(std::optional<Playlists>)> completion);
    // The playlist with that identifier; nullptr when there is none.
    void loadCollectionForRestore(std::string identifier,
                                  std::function<void(std::shared_ptr<OViTunesPlaylistCollection>)> completion);
    // The items of the playlist with that identifier; none when there is none or no identifier is given.
    void loadCollectionItems(std::optional<std::string> identifier,
                             std::function<void(std::optional<Items>)> completion);
    // The playlists holding a song with that identifier, in library order; none (never empty) when none does.
    void loadCollectionForSearch(std::string itemIdentifier, std::function<void(std::optional<Playlists>)> completion);
    // The song with that identifier; nullptr when the library has none.
    void mediaItemWithIdentifier(std::string identifier, std::function<void(std::shared_ptr<OVMediaItem>)> completion);
    // The songs whose words match `text`; while the music folder is still being read and nothing matches yet, the
    // answer comes once the scan has ended. None when there is no library.
    void searchSongs(std::string text, std::function<void(std::optional<Items>)> completion);
    // The songs among `identifiers` that the library has, by identifier.
    void filterItemsByIdentifiers(std::vector<std::string> identifiers,
                                  std::function<void(SongsByIdentifier)> completion);

private:
    explicit OViTunesLibrary(std::shared_ptr<media::MusicLibrary> library);

    // The playlist source of the lookups above.
    void withPlaylists(std::function<void(const std::optional<Playlists>&)> next);
    // Main thread: whether the music folder's first scan is still listing rows; `retry` then runs at its end.
    bool waitsForScan(std::function<void()> retry);

    const std::shared_ptr<media::MusicLibrary> iTunesLibrary_;
    const std::shared_ptr<OViTunesFactoryService> iTunesFactory_;
    // The playlist cache is written on the main queue and read on any thread.
    mutable std::mutex playlistMutex_;
    std::optional<Playlists> iTunesPlaylist_;
    // Counts reloads, so that a list read before one is not kept.
    uint64_t playlistGeneration_ = 0;
    // Main thread only.
    bool scanEnded_ = false;
    std::vector<std::function<void()>> afterScan_;
};
