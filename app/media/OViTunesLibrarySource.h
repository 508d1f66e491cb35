#pragma once

#include "platform/media/MusicLibrary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Where the Music library comes from, opened on first use rather than when chosen: opening reads a whole export or
// walks the music folder and reads its tags, which belongs on the import service's read queue, never on the thread
// that first asks for the library. An export that opens wins; one that does not falls back to the folder; when
// neither opens the library lists nothing. Thread-safe.
class OViTunesLibrarySource : public media::MusicLibrary {
public:
    // Called with a file's absolute path: whether the folder's file is a song.
    using Accept = std::function<bool(const std::string& path)>;

    struct Choice {
        std::optional<std::string> exportPath; // an existing file
        std::optional<std::string> musicFolder;
        // Where the folder's rows are kept between runs; empty: not kept.
        std::string musicFolderCache;
    };

    static constexpr const char* kMusicFolderCacheName = "MusicFolder.cache";

    // What the user default names (when it names a file) and the user's music folder (when there is one, with its
    // cache in the program's caches folder); none when neither is there. Cheap: nothing is opened.
    static std::optional<Choice> choose(const std::string& exportPathKey);

    OViTunesLibrarySource(Choice choice, Accept accept);

    // The library that opened; null before the first use and when neither opened.
    std::shared_ptr<media::MusicLibrary> opened() const;

    fnd::Status reloadData() override;
    std::vector<media::LibraryMediaItem> allMediaItems() const override;
    std::vector<media::LibraryPlaylist> allPlaylists() const override;

private:
    // Opens on the first call; false when neither source opened (and both are tried again next time).
    std::shared_ptr<media::MusicLibrary> open() const;

    const Choice choice_;
    const Accept accept_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<media::MusicLibrary> library_;
};
