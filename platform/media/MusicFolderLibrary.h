#pragma once

#include "platform/media/MusicLibrary.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace media {

// The user's music folder read in place as a music library. Every regular file of the folder tree (hidden entries
// skipped, folder symlinks not followed) that `accept` takes becomes a song:
//   persistentID  a non-zero 64-bit hash of the file's absolute path (stable across reloads and runs),
//   title         the title tag, else the file name; albumTitle and artistName from the tags (else empty); all
//                 valid UTF-8, with U+FFFD for bytes that are not (the location keeps the path's own bytes),
//   mediaKind 2, the file URL as location, totalTime in milliseconds, never cloud or protected, no artwork read.
// One playlist, "Music" (distinguished kind 3), holds every item in walk order. Nothing in the folder is written.
// Reading the tags opens every file: open and reload block, and belong on a background queue; openScanning reads on
// a thread of its own and lists the rows as they are read. Thread-safe.
class MusicFolderLibrary : public MusicLibrary {
public:
    // Called with a file's absolute path; the caller's rule for media files (by extension, without opening it).
    using Accept = std::function<bool(const std::string& path)>;

    static constexpr const char* kMusicPlaylistName = "Music";
    static constexpr int64_t kMusicPlaylistDistinguishedKind = 3;

    // Told on the scanning thread how many rows are listed whenever a batch more is, and once with `finished` when
    // the scan has ended (then the count is the whole folder's). It must not destroy the library.
    using RowsListener = std::function<void(size_t rows, bool finished)>;

    // kErrorNoLibrary when the folder is empty text or not a folder. With a `cacheFile` (a MusicFolderCache), the
    // rows it keeps for the folder are the library's at once, files unchanged since it was written are not opened,
    // and every walk that read something writes it again.
    static fnd::Expected<std::shared_ptr<MusicFolderLibrary>> open(const std::string& folder, Accept accept,
                                                                   std::string cacheFile = {});
    // Answers once the folder is found to be one and the cache's rows are read: those and the Music playlist (empty
    // without them) are the library's at once. The first walk and its tags are read on a thread of the library's
    // own, which lists the rows in walk order as they are read (the cache's rows instead stay until the walk has
    // ended). Destroying the library stops that scan.
    static fnd::Expected<std::shared_ptr<MusicFolderLibrary>>
    openScanning(const std::string& folder, Accept accept, RowsListener listener, std::string cacheFile = {});
    ~MusicFolderLibrary() override;
    MusicFolderLibrary(const MusicFolderLibrary&) = delete;
    MusicFolderLibrary& operator=(const MusicFolderLibrary&) = delete;

    // Until the first scan of openScanning has ended; a reload waits for it.
    bool isScanning() const;
    void waitUntilScanned() const;

    // The identifiers the library gives, for callers that must name an item or the list without opening it.
    static uint64_t persistentIDForPath(std::string_view absolutePath);
    static uint64_t playlistIDForFolder(std::string_view folder);

    const std::string& folder() const { return folder_; }
    // True when the last successful walk stopped at a limit (depth or entry count).
    bool isTruncated() const;

    // What the last walk that ended had to do: the files it looked at (size and time) and those it opened.
    struct WalkCounts {
        size_t filesChecked = 0;
        size_t filesRead = 0;

        bool operator==(const WalkCounts&) const = default;
    };
    WalkCounts lastWalk() const;

    // Walks the folder again; files unchanged since the last walk (size and modification time) keep their tags
    // without being opened, and the files of a folder whose modification time is as it was (no entry added, removed
    // or renamed) keep theirs without a look at each. A file rewritten in place in such a folder is seen by the next
    // openScanning, whose walk looks at every file. When the folder cannot be walked the earlier contents stay.
    fnd::Status reloadData() override;
    std::vector<LibraryMediaItem> allMediaItems() const override;
    std::vector<LibraryPlaylist> allPlaylists() const override;

private:
    struct KnownFile {
        int64_t size = 0;
        int64_t modified = 0; // nanoseconds
        size_t row = 0;       // in items_
    };

    MusicFolderLibrary(std::string folder, Accept accept, std::string cacheFile)
        : folder_(std::move(folder)), accept_(std::move(accept)), cacheFile_(std::move(cacheFile)) {}
    static std::string canonicalFolder(const std::string& folder);
    void readCache();
    void writeCache() const;
    // A walk and the reading of what changed; `listener` set lists the rows as they are read (the first scan).
    // `checkEveryFile`: no folder's unchanged time stands for its files'.
    fnd::Status reload(const RowsListener* listener, bool checkEveryFile);
    void publish(std::vector<LibraryMediaItem>& items, size_t from, size_t to);
    LibraryPlaylist emptyMusicPlaylist() const;

    const std::string folder_;
    const Accept accept_;
    const std::string cacheFile_;
    std::mutex reloadMutex_; // one walk at a time; readers never wait for it
    mutable std::mutex mutex_;
    std::vector<LibraryMediaItem> items_;
    std::vector<LibraryPlaylist> playlists_;
    std::unordered_map<std::string, KnownFile> known_;      // under reloadMutex_
    std::unordered_map<std::string, int64_t> knownFolders_; // path to modification time; under reloadMutex_
    WalkCounts lastWalk_;                                   // under mutex_
    bool truncated_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::condition_variable scanned_;
    bool scanning_ = false;
    std::thread scan_;
};

} // namespace media
