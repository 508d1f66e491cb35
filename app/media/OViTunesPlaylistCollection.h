#pragma once

#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesMediaItem.h"
#include "platform/media/MusicLibrary.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

// One playlist of the Music library. Its items are the playlist's playable songs (OViTunesMediaItem's filter), in
// the playlist's order; its order list still names every entry of the playlist.
// Its identifier is the playlist's persistent ID in decimal; the library's own "Music" playlist is shown as "Songs".
class OViTunesPlaylistCollection : public OViTunesItemCollection {
public:
    static constexpr const char* kCollectionName = "Playlist Collection";
    static constexpr const char* kMusicPlaylistName = "Music";
    static constexpr const char* kSongsName = "Songs";

    // The library's playable songs by persistent ID, made once per read and shared by all its playlists.
    using PlayableSongs = std::unordered_map<uint64_t, std::shared_ptr<OViTunesMediaItem>>;
    static PlayableSongs playableSongs(const std::vector<media::LibraryMediaItem>& libraryItems);

    OViTunesPlaylistCollection(media::LibraryPlaylist playlist, const PlayableSongs& songs);
    static std::shared_ptr<OViTunesPlaylistCollection> make(media::LibraryPlaylist playlist,
                                                            const PlayableSongs& songs);

    const media::LibraryPlaylist& playlistCollection() const { return playlist_; }

    std::string uniqueIdentifier() const override;
    std::string collectionName() const override;
    // Every entry of the playlist, filtered or not.
    std::optional<std::vector<std::string>> orderList() const override;

private:
    const media::LibraryPlaylist playlist_;
};
