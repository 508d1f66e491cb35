#pragma once

#include "platform/media/MusicLibrary.h"

#include <mutex>

namespace media {

// The music library as its exported property list (XML) describes it. Field mapping:
//   item      "Persistent ID" (16 hex digits) -> persistentID, "Name" -> title, "Album" -> albumTitle,
//             "Artist" -> artistName, "Movie" true -> kind 3, "Music Video" true -> kind 7, else kind 2 (song),
//             "Track Type" "Remote" or "Apple Music" true -> isCloud, "Protected" true -> isDRMProtected,
//             "Location" (only a file: URL) -> location, "Total Time" (ms) -> totalTime,
//             "Artwork Count" > 0 -> hasArtworkAvailable (the export carries no pictures: artworkData stays empty);
//   playlist  "Playlist Persistent ID" -> persistentID, "Parent Persistent ID" -> parentID, "Name" -> name,
//             "Distinguished Kind" (any number, 0 when absent) -> distinguishedKind,
//             "Playlist Items" [{"Track ID": n}] -> the persistent IDs of those tracks, in order.
// Entries of the wrong type are skipped one by one; a file that is not such a list, or too large, is refused whole.
class ExportedMusicLibrary : public MusicLibrary {
public:
    // kErrorNoLibrary when there is no file; kErrorMalformed when it is not an export or breaks the bounds.
    static fnd::Expected<std::shared_ptr<ExportedMusicLibrary>> open(const std::string& path);

    fnd::Status reloadData() override;
    std::vector<LibraryMediaItem> allMediaItems() const override;
    std::vector<LibraryPlaylist> allPlaylists() const override;

private:
    explicit ExportedMusicLibrary(std::string path) : path_(std::move(path)) {}

    const std::string path_;
    mutable std::mutex mutex_;
    std::vector<LibraryMediaItem> items_;
    std::vector<LibraryPlaylist> playlists_;
};

} // namespace media
