/*
 * Builds a playlist collection in two steps: playableSongs turns the library's records into one
 * table of items, then each playlist picks its songs from that table by persistent ID. Playlists
 * made from the same table share the item objects. The full record is kept beside the picked
 * songs, because orderList reports every entry.
 */
#include "app/media/OViTunesPlaylistCollection.h"

namespace {

// Keeps the playlist's order and its repeats. An ID missing from the table, such as a film's, is
// skipped.
OViTunesItemCollection::Items playableItems(const media::LibraryPlaylist& playlist,
                                            const OViTunesPlaylistCollection::PlayableSongs& songs) {
    OViTunesItemCollection::Items items;
    items.reserve(playlist.items.size());
    for (uint64_t persistentID : playlist.items) {
        if (auto song = songs.find(persistentID); song != songs.end()) {
            items.push_back(song->second);
        }
    }
    return items;
}

} // namespace

OViTunesPlaylistCollection::PlayableSongs
OViTunesPlaylistCollection::playableSongs(const std::vector<media::LibraryMediaItem>& libraryItems) {
    PlayableSongs songs;
    songs.reserve(libraryItems.size());
    for (const media::LibraryMediaItem& item : libraryItems) {
        if (OViTunesMediaItem::isPlayableSong(item)) {
            // When two records share an ID, the first one stays.
            songs.try_emplace(item.persistentID, OViTunesMediaItem::make(item));
        }
    }
    return songs;
}

// The base is initialised before playlist_, so the playlist is read here before it is moved from.
OViTunesPlaylistCollection::OViTunesPlaylistCollection(media::LibraryPlaylist playlist, const PlayableSongs& songs)
    : OViTunesItemCollection(kCollectionName, playableItems(playlist, songs)), playlist_(std::move(playlist)) {}

std::shared_ptr<OViTunesPlaylistCollection> OViTunesPlaylistCollection::make(media::LibraryPlaylist playlist,
                                                                             const PlayableSongs& songs) {
    return std::make_shared<OViTunesPlaylistCollection>(std::move(playlist), songs);
}

std::string OViTunesPlaylistCollection::uniqueIdentifier() const {
    return std::to_string(playlist_.persistentID);
}

std::string OViTunesPlaylistCollection::collectionName() const {
    return playlist_.name == kMusicPlaylistName ? kSongsName : playlist_.name;
}

// Unfiltered: a playlist of song 2 and film 4 gives "2" and "4", though its items hold only song
// 2. An empty playlist gives an empty list, not none.
std::optional<std::vector<std::string>> OViTunesPlaylistCollection::orderList() const {
    std::vector<std::string> identifiers;
    identifiers.reserve(playlist_.items.size());
    for (uint64_t persistentID : playlist_.items) {
        identifiers.push_back(std::to_string(persistentID));
    }
    return identifiers;
}
