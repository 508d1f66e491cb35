#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {
class MusicLibrary;
}
class OVDataStoreItem;
class OViTunesItemCollection;
class OViTunesPlaylistCollection;

// The one reader of the Music library's whole song and playlist lists. Reads run on one serial queue, never on the
// main thread; requests that come while a read of the same list is in flight share it; the songs are kept until
// clearSongsCache. Every answer arrives on the main queue: the caller that started a read first, then the ones that
// joined it, in the order they asked. Any thread may call.
class OViTunesFactoryService : public std::enable_shared_from_this<OViTunesFactoryService> {
public:
    using Playlists = std::vector<std::shared_ptr<OViTunesPlaylistCollection>>;
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;
    using SongsCompletion = std::function<void(std::shared_ptr<OViTunesItemCollection>)>;
    using PlaylistsCompletion = std::function<void(std::optional<Playlists>)>;
    using SearchCompletion = std::function<void(std::optional<Items>)>;
    using PlaylistCompletion = std::function<void(std::shared_ptr<OViTunesPlaylistCollection>)>;

    static constexpr const char* kAllPlaylistsQueueLabel = "com.lumentide.Orvo3D.iTunesFactory.allPlaylists";
    static constexpr const char* kAllSongsQueueLabel = "com.lumentide.Orvo3D.iTunesFactory.allSongs";
    static constexpr const char* kXPCWorkQueueLabel = "com.lumentide.Orvo3D.iTunesFactory.xpcWork";
    static constexpr const char* kSongsCollectionName = "Songs Collection";
    // The library's own playlist of all its music.
    static constexpr int64_t kMusicPlaylistKind = 3;

    // `library` may be null: songs then answer none, playlists an empty list.
    static std::shared_ptr<OViTunesFactoryService> make(std::shared_ptr<media::MusicLibrary> library);
    ~OViTunesFactoryService();
    OViTunesFactoryService(const OViTunesFactoryService&) = delete;
    OViTunesFactoryService& operator=(const OViTunesFactoryService&) = delete;

    const std::shared_ptr<media::MusicLibrary>& iTunesLibrary() const { return library_; }

    // Every playable song as one collection, in the library's order; none without a library.
    void fetchAllSongs(SongsCompletion completion);
    // The music playlists (plain ones and the library's Music, 90's Music and Classical Music lists), in the
    // library's order; never cached.
    void fetchPlaylists(PlaylistsCompletion completion);
    // The next songs request reads again. A read in flight still answers the callers it has, but its result is
    // not kept.
    void clearSongsCache();
    // Reads the library's source again on the read queue (a failed read keeps its contents), then lets no later
    // request take an answer read before it: the songs cache is cleared and the reads in flight keep only the
    // callers they have.
    void reloadLibrary();
    // The songs as kept now, without reading; nullptr when nothing is kept. Never waits for a read.
    std::shared_ptr<OViTunesItemCollection> cachedSongs() const;
    // The songs whose name contains `text` in any letter case; none without a library.
    void searchSongs(std::string text, SearchCompletion completion);
    // The library's Music playlist; none when it has none.
    void findMusicPlaylist(PlaylistCompletion completion);
    // Runs `block` on the playlist request queue.
    void runOnPlaylistQueue(std::function<void()> block);

    const std::shared_ptr<fnd::DispatchQueue>& allPlaylistQueue() const { return allPlaylistQueue_; }
    const std::shared_ptr<fnd::DispatchQueue>& allSongsQueue() const { return allSongsQueue_; }
    const std::shared_ptr<fnd::DispatchQueue>& iTunesXPCQueue() const { return iTunesXPCQueue_; }

private:
    struct SongsRead;
    struct PlaylistsRead;

    explicit OViTunesFactoryService(std::shared_ptr<media::MusicLibrary> library);

    void startSongsRead(std::shared_ptr<SongsRead> read);
    void startPlaylistsRead(std::shared_ptr<PlaylistsRead> read);
    std::shared_ptr<OViTunesItemCollection> readSongs() const;
    Playlists readPlaylists() const;

    const std::shared_ptr<media::MusicLibrary> library_;
    // On allSongsQueue_ only.
    std::shared_ptr<OViTunesItemCollection> fetchedSongsList_;
    std::shared_ptr<SongsRead> songsReadInFlight_;
    uint64_t songsGeneration_ = 0;
    // On allPlaylistQueue_ only.
    std::shared_ptr<PlaylistsRead> playlistsReadInFlight_;
    const std::shared_ptr<fnd::DispatchQueue> allPlaylistQueue_;
    const std::shared_ptr<fnd::DispatchQueue> allSongsQueue_;
    const std::shared_ptr<fnd::DispatchQueue> iTunesXPCQueue_;
};
