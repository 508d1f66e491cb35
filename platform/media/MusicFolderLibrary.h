#pragma once

#include "platform/media/MusicLibrary.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace media {

// The user's music folder read in place as a music library. Every regular file of the folder tree (hidden entries
// skipped, folder symlinks not followed) that `accept` takes becomes a song:
//   persistentID  a non-zero 64-bit hash of the file's absolute path (stable across reloads and runs),
//   title         the title tag, else the file name; albumTitle and artistName from the tags (else empty); all
//                 valid UTF-8, with U+FFFD for bytes that are not (the location keeps the path's own bytes),
//   mediaKind 2, the file URL as location, totalTime in milliseconds, never cloud or protected, no artwork read.
// One playlist, "Music" (distinguished kind 3), holds every item in walk order. Nothing in the folder is written.
// Reading the tags opens every file: open and reload block, and belong on a background queue. Thread-safe.
class MusicFolderLibrary : public MusicLibrary {
public:
    // Called with a file's absolute path; the caller's rule for media files (by extension, without opening it).
    using Accept = std::function<bool(const std::string& path)>;

    static constexpr const char* kMusicPlaylistName = "Music";
    static constexpr int64_t kMusicPlaylistDistinguishedKind = 3;

    // kErrorNoLibrary when the folder is empty text or not a folder.
    static fnd::Expected<std::shared_ptr<MusicFolderLibrary>> open(const std::string& folder, Accept accept);

    // The identifiers the library gives, for callers that must name an item or the list without opening it.
    static uint64_t persistentIDForPath(std::string_view absolutePath);
    static uint64_t playlistIDForFolder(std::string_view folder);

    const std::string& folder() const { return folder_; }
    // True when the last successful walk stopped at a limit (depth or entry count).
    bool isTruncated() const;

    // Walks the folder again; files unchanged since the last walk (size and modification time) keep their tags
    // without being opened. When the folder cannot be walked the earlier contents stay.
    fnd::Status reloadData() override;
    std::vector<LibraryMediaItem> allMediaItems() const override;
    std::vector<LibraryPlaylist> allPlaylists() const override;

private:
    struct KnownFile {
        int64_t size = 0;
        int64_t modified = 0; // nanoseconds
        LibraryMediaItem item;
    };

    MusicFolderLibrary(std::string folder, Accept accept) : folder_(std::move(folder)), accept_(std::move(accept)) {}

    const std::string folder_;
    const Accept accept_;
    std::mutex reloadMutex_; // one walk at a time; readers never wait for it
    mutable std::mutex mutex_;
    std::vector<LibraryMediaItem> items_;
    std::vector<LibraryPlaylist> playlists_;
    std::unordered_map<std::string, KnownFile> known_;
    bool truncated_ = false;
};

} // namespace media
