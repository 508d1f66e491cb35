#pragma once

#include "platform/media/MusicLibrary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Where the Music library comes from, opened on first use rather than when chosen: opening reads a whole export or
// the folder's kept rows, which belongs on the import service's read queue, never on the thread that first asks for
// the library. An export that opens wins; one that does not falls back to the folder; when neither opens the library
// lists nothing. The folder is scanned on a thread of its own: its rows grow while it is, and the rows handler hears
// of it on the main queue. Thread-safe.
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

    // On the main queue while the folder is scanned: how many rows are listed, and once `finished` (all of them).
    // Notices that come faster than the main queue takes them are merged into the latest.
    using RowsChanged = std::function<void(size_t rows, bool finished)>;

    // What the user default names (when it names a file) and the user's music folder (when there is one, with its
    // cache in the program's caches folder); none when neither is there. Cheap: nothing is opened.
    static std::optional<Choice> choose(const std::string& exportPathKey);

    OViTunesLibrarySource(Choice choice, Accept accept);

    // Set before the first use; the folder's scan tells it.
    void setRowsChanged(RowsChanged handler);
    // The library that opened; null before the first use and when neither opened.
    std::shared_ptr<media::MusicLibrary> opened() const;
    // While the folder's first scan runs.
    bool isScanning() const;

    // A reload during the folder's first scan reads nothing: the scan's own walk ends with the folder as it is.

    fnd::Status reloadData() override;
    std::vector<media::LibraryMediaItem> allMediaItems() const override;
    std::vector<media::LibraryPlaylist> allPlaylists() const override;

private:
    struct RowsNotice;

    // Opens on the first call; false when neither source opened (and both are tried again next time).
    std::shared_ptr<media::MusicLibrary> open() const;

    const Choice choice_;
    const Accept accept_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<media::MusicLibrary> library_;
    // Shared with the scan's listener, which must not keep the source.
    const std::shared_ptr<RowsNotice> rowsNotice_;
};
