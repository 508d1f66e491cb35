#include "platform/media/MusicFolderLibrary.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/media/Asset.h"
#include "platform/media/MusicFolderCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace media {

namespace {

fnd::Error noLibrary(const std::string& folder) {
    return fnd::Error(MusicLibrary::kErrorDomain, MusicLibrary::kErrorNoLibrary,
                      fnd::Dictionary{{fnd::Error::kLocalizedDescriptionKey, "There is no music folder."},
                                      {fnd::Error::kFilePathKey, folder}});
}

// FNV-1a: fixed across runs and builds, so identifiers saved with the play queue find their files again.
uint64_t hashOf(std::string_view salt, std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&](std::string_view part) {
        for (unsigned char c : part) {
            hash = (hash ^ c) * 1099511628211ull;
        }
    };
    mix(salt);
    mix(text);
    return hash == 0 ? 1 : hash;
}

// Text as the list shows it: bytes that are not UTF-8 (a file name from another system's encoding, a Latin-1 INFO
// tag) each become U+FFFD, so that every title is valid text while the path itself keeps its bytes.
std::string displayText(std::string_view bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            // The second byte also rules out overlong forms, surrogates and code points past U+10FFFF.
            const unsigned char low = k > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = k > 1 ? 0xBF : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            valid = next >= low && next <= high;
        }
        if (valid) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += kReplacement;
            ++i;
        }
    }
    return text;
}

LibraryMediaItem itemFor(const std::string& path) {
    LibraryMediaItem item;
    item.persistentID = MusicFolderLibrary::persistentIDForPath(path);
    item.mediaKind = kLibraryMediaKindSong;
    item.location = fnd::Url::fileURLWithPath(path);
    return item;
}

// Reads one file's tags and length; what cannot be read leaves the file name as its title and no length.
LibraryMediaItem readItem(const std::string& path) {
    LibraryMediaItem item = itemFor(path);
    std::shared_ptr<Asset> asset = Asset::assetWithURL(*item.location);
    if (asset->loadMetadataNow().ok()) {
        item.title = displayText(asset->title().value_or(""));
        item.albumTitle = displayText(asset->albumName().value_or(""));
        item.artistName = displayText(asset->artist().value_or(""));
        const double seconds = asset->durationSeconds();
        if (std::isfinite(seconds) && seconds > 0 && seconds < 1e12) {
            item.totalTime = static_cast<uint64_t>(std::llround(seconds * 1000));
        }
    }
    if (item.title.empty()) {
        item.title = displayText(fnd::Paths::lastComponent(path));
    }
    return item;
}

// A folder changed this recently may still change within the same tick of the file system's clock.
constexpr int64_t kRecentFolderNanoseconds = 2'000'000'000;

int64_t nanosecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The modification time of a file of that type (S_IFDIR, S_IFREG); none for anything else.
std::optional<int64_t> modifiedTime(const std::string& path, mode_t type) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type) {
        return std::nullopt;
    }
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// How many files a reader takes at a time; also how often rows are listed during a first scan, so a small batch
// brings the first rows soon after the walk.
constexpr size_t kBatchRows = 64;

// Opening files is most of the time a walk takes, and on a cold disk each open mostly waits for it: readers beyond
// the cores keep the disk busy, and on a warm one they cost little.
size_t readerCount(size_t batches) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(batches, 1, std::min<size_t>(16, 2 * cores));
}

} // namespace

std::string MusicFolderLibrary::canonicalFolder(const std::string& folder) {
    // One spelling of the folder, so that the paths hashed into identifiers do not depend on a trailing slash.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path.empty() || !fnd::FileSystem::isDirectory(path) ? std::string() : path;
}

fnd::Expected<std::shared_ptr<MusicFolderLibrary>> MusicFolderLibrary::open(const std::string& folder, Accept accept,
                                                                            std::string cacheFile) {
    std::string path = canonicalFolder(folder);
    if (path.empty()) {
        return noLibrary(folder);
    }
    std::shared_ptr<MusicFolderLibrary> library(
        new MusicFolderLibrary(std::move(path), std::move(accept), std::move(cacheFile)));
    library->readCache();
    if (fnd::Status status = library->reloadData(); !status.ok()) {
        return status.error();
    }
    return library;
}

fnd::Expected<std::shared_ptr<MusicFolderLibrary>> MusicFolderLibrary::openScanning(const std::string& folder,
                                                                                    Accept accept,
                                                                                    RowsListener listener,
                                                                                    std::string cacheFile) {
    std::string path = canonicalFolder(folder);
    if (path.empty()) {
        return noLibrary(folder);
    }
    std::shared_ptr<MusicFolderLibrary> library(
        new MusicFolderLibrary(std::move(path), std::move(accept), std::move(cacheFile)));
    library->scanning_ = true;
    // The kept rows and the Music list are there before this answers: lookups of a song the last run listed find it
    // at once, and a list shown now is the one the rows fill.
    library->readCache();
    if (library->playlists_.empty()) {
        library->playlists_.push_back(library->emptyMusicPlaylist());
    }
    // The thread holds no reference: the library's destructor stops and joins it.
    library->scan_ = std::thread([self = library.get(), listener = std::move(listener)] {
        {
            std::lock_guard reload(self->reloadMutex_);
            const size_t cached = self->known_.size();
            if (cached > 0 && listener) {
                listener(cached, false);
            }
            // Rows from the cache are replaced at the end of the walk, not listed again.
            self->reload(listener && cached == 0 ? &listener : nullptr, true);
        }
        {
            std::lock_guard lock(self->mutex_);
            self->scanning_ = false;
        }
        self->scanned_.notify_all();
        if (listener && !self->stopping_) {
            std::unique_lock lock(self->mutex_);
            const size_t rows = self->items_.size();
            lock.unlock();
            listener(rows, true);
        }
    });
    return library;
}

MusicFolderLibrary::~MusicFolderLibrary() {
    stopping_ = true;
    if (scan_.joinable()) {
        scan_.join();
    }
}

bool MusicFolderLibrary::isScanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
}

void MusicFolderLibrary::waitUntilScanned() const {
    std::unique_lock lock(mutex_);
    scanned_.wait(lock, [&] { return !scanning_; });
}

LibraryPlaylist MusicFolderLibrary::emptyMusicPlaylist() const {
    LibraryPlaylist music;
    music.persistentID = playlistIDForFolder(folder_);
    music.name = kMusicPlaylistName;
    music.distinguishedKind = kMusicPlaylistDistinguishedKind;
    return music;
}

uint64_t MusicFolderLibrary::persistentIDForPath(std::string_view absolutePath) {
    return hashOf("item:", absolutePath);
}

uint64_t MusicFolderLibrary::playlistIDForFolder(std::string_view folder) {
    return hashOf("playlist:", folder);
}

MusicFolderLibrary::WalkCounts MusicFolderLibrary::lastWalk() const {
    std::lock_guard lock(mutex_);
    return lastWalk_;
}

bool MusicFolderLibrary::isTruncated() const {
    std::lock_guard lock(mutex_);
    return truncated_;
}

fnd::Status MusicFolderLibrary::reloadData() {
    waitUntilScanned(); // the first scan lists its rows into an empty library
    std::lock_guard reload(reloadMutex_);
    return this->reload(nullptr, false);
}

fnd::Status MusicFolderLibrary::reload(const RowsListener* listener, bool checkEveryFile) {
    fnd::FileSystem::EnumerationLimits limits;
    limits.skipsHiddenEntries = true;
    auto walk = fnd::FileSystem::enumerate(folder_, limits);
    if (!walk) {
        return noLibrary(folder_);
    }

    // A folder whose time is as it was holds the same names; its files keep their rows without a look at each,
    // unless every file is to be checked. A time close to now is not trusted: a name added within the clock's tick
    // after the look would leave it as it was.
    std::unordered_map<std::string, int64_t> folders;
    const int64_t trustedBefore = nanosecondsNow() - kRecentFolderNanoseconds;
    folders.reserve(walk->entries.size() / 8 + 1);
    auto lookAtFolder = [&](std::string path) {
        if (std::optional<int64_t> time = modifiedTime(path, S_IFDIR)) {
            folders.emplace(std::move(path), *time);
        }
    };
    lookAtFolder(folder_);
    for (const fnd::FileSystem::Entry& entry : walk->entries) {
        if (entry.kind == fnd::FileSystem::EntryKind::Folder) {
            lookAtFolder(folder_ + "/" + entry.relativePath);
        }
    }
    auto isTrusted = [&](const std::string& path) {
        if (checkEveryFile) {
            return false;
        }
        const std::string parent = path.substr(0, path.rfind('/'));
        auto now = folders.find(parent);
        auto before = knownFolders_.find(parent);
        return now != folders.end() && before != knownFolders_.end() && now->second == before->second &&
               now->second < trustedBefore;
    };
    WalkCounts counts;

    // Files seen before with the same size and time keep what was read from them; the rest are opened.
    constexpr size_t kNotKnown = SIZE_MAX;
    std::vector<size_t> knownRows; // by row: its row in items_, or kNotKnown
    std::vector<LibraryMediaItem> items;
    std::vector<std::string> toRead; // by row: the path to open, or empty when the row is known
    std::unordered_map<std::string, KnownFile> known;
    known.reserve(walk->entries.size());
    items.reserve(walk->entries.size());
    toRead.reserve(walk->entries.size());
    for (const fnd::FileSystem::Entry& entry : walk->entries) {
        if (entry.kind != fnd::FileSystem::EntryKind::RegularFile) {
            continue;
        }
        std::string path = folder_ + "/" + entry.relativePath;
        if (accept_ && !accept_(path)) {
            continue;
        }
        auto seen = known_.find(path);
        KnownFile file;
        if (seen != known_.end() && isTrusted(path)) {
            file = seen->second;
        } else {
            struct stat info {};
            ++counts.filesChecked;
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                continue;
            }
            file.size = static_cast<int64_t>(info.st_size);
            file.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        }
        file.row = items.size();
        if (seen != known_.end() && seen->second.size == file.size && seen->second.modified == file.modified) {
            knownRows.push_back(seen->second.row);
            toRead.emplace_back();
        } else {
            knownRows.push_back(kNotKnown);
            toRead.push_back(path);
            ++counts.filesRead;
        }
        items.emplace_back();
        known.emplace(std::move(path), file);
    }
    if (!known_.empty()) {
        // Copies, not a copy of the whole list: a reload holds at most the old rows and the new.
        std::lock_guard lock(mutex_);
        for (size_t row = 0; row < items.size(); ++row) {
            if (knownRows[row] < items_.size()) {
                items[row] = items_[knownRows[row]];
            }
        }
    }
    knownRows = {};

    // Readers take batches of consecutive rows; the rows are listed (on a first scan) as the batches before them are
    // all read, so the list only ever grows at its end and keeps walk order.
    const size_t batches = (items.size() + kBatchRows - 1) / kBatchRows;
    std::vector<uint8_t> done(batches, 0); // under progressMutex
    std::mutex progressMutex;
    std::condition_variable progress;
    std::atomic<size_t> next{0};
    auto read = [&] {
        for (size_t batch = next++; batch < batches && !stopping_; batch = next++) {
            const size_t end = std::min(items.size(), (batch + 1) * kBatchRows);
            for (size_t row = batch * kBatchRows; row < end && !stopping_; ++row) {
                if (!toRead[row].empty()) {
                    items[row] = readItem(toRead[row]);
                }
            }
            {
                std::lock_guard lock(progressMutex);
                done[batch] = 1;
            }
            progress.notify_all();
        }
        // A stop wakes the lister even when this reader's last batch was not the one it waits for.
        { std::lock_guard lock(progressMutex); }
        progress.notify_all();
    };
    std::vector<std::thread> readers;
    if (std::none_of(toRead.begin(), toRead.end(), [](const std::string& path) { return !path.empty(); })) {
        read(); // nothing to open: no threads for it
    } else {
        for (size_t i = 0; i < readerCount(batches); ++i) {
            readers.emplace_back(read);
        }
    }
    size_t listed = 0;
    if (listener) {
        for (size_t batch = 0; batch < batches && !stopping_; ++batch) {
            {
                std::unique_lock lock(progressMutex);
                progress.wait(lock, [&] { return done[batch] != 0 || stopping_; });
            }
            const size_t end = std::min(items.size(), (batch + 1) * kBatchRows);
            publish(items, listed, end);
            listed = end;
            if (!stopping_ && (*listener)) {
                (*listener)(listed, false);
            }
        }
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    if (stopping_) {
        return fnd::Status::success();
    }

    LibraryPlaylist music = emptyMusicPlaylist();
    music.items.reserve(items.size());
    for (const LibraryMediaItem& item : items) {
        music.items.push_back(item.persistentID);
    }

    const bool changed = counts.filesRead > 0 || folders != knownFolders_ || known.size() != known_.size() ||
                         std::any_of(known.begin(), known.end(), [&](const auto& file) {
                             auto seen = known_.find(file.first);
                             return seen == known_.end() || seen->second.row != file.second.row;
                         });
    known_ = std::move(known);
    knownFolders_ = std::move(folders);
    {
        std::lock_guard lock(mutex_);
        lastWalk_ = counts;
        if (!listener) {
            items_ = std::move(items);
        }
        playlists_ = {std::move(music)};
        truncated_ = walk->truncated;
    }
    if (changed) {
        writeCache();
    }
    return fnd::Status::success();
}

void MusicFolderLibrary::readCache() {
    if (cacheFile_.empty()) {
        return;
    }
    MusicFolderCache::Contents contents = MusicFolderCache::read(cacheFile_, folder_);
    std::vector<MusicFolderCache::Row>& rows = contents.rows;
    if (rows.empty()) {
        return;
    }
    std::vector<LibraryMediaItem> items;
    std::unordered_map<std::string, KnownFile> known;
    items.reserve(rows.size());
    known.reserve(rows.size());
    LibraryPlaylist music = emptyMusicPlaylist();
    for (MusicFolderCache::Row& row : rows) {
        LibraryMediaItem item = itemFor(row.path);
        // Shown as read from the tags: a cache someone else wrote still gives valid text.
        item.title = displayText(row.title);
        item.albumTitle = displayText(row.albumTitle);
        item.artistName = displayText(row.artistName);
        item.totalTime = row.totalTime;
        if (!known.emplace(std::move(row.path), KnownFile{row.size, row.modified, items.size()}).second) {
            return; // one file twice: not a cache we wrote
        }
        music.items.push_back(item.persistentID);
        items.push_back(std::move(item));
    }
    known_ = std::move(known);
    knownFolders_.clear();
    for (MusicFolderCache::Folder& folder : contents.folders) {
        knownFolders_.emplace(std::move(folder.path), folder.modified);
    }
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    playlists_ = {std::move(music)};
}

// Under reloadMutex_. A cache that cannot be written costs the next start its speed, nothing more.
void MusicFolderLibrary::writeCache() const {
    if (cacheFile_.empty()) {
        return;
    }
    MusicFolderCache::Contents contents;
    std::vector<MusicFolderCache::Row>& rows = contents.rows;
    for (const auto& [path, modified] : knownFolders_) {
        contents.folders.push_back({path, modified});
    }
    {
        std::lock_guard lock(mutex_);
        rows.resize(items_.size());
        for (const auto& [path, file] : known_) {
            if (file.row < items_.size()) {
                const LibraryMediaItem& item = items_[file.row];
                rows[file.row] = {path,          file.size, file.modified, item.title, item.albumTitle, item.artistName,
                                  item.totalTime};
            }
        }
    }
    MusicFolderCache::write(cacheFile_, folder_, contents);
}

// Lists rows [from, to) during a first scan; they are moved out of `items`, where only their identifiers are read
// again.
void MusicFolderLibrary::publish(std::vector<LibraryMediaItem>& items, size_t from, size_t to) {
    std::lock_guard lock(mutex_);
    if (playlists_.empty()) {
        playlists_.push_back(emptyMusicPlaylist());
    }
    for (size_t row = from; row < to; ++row) {
        playlists_.front().items.push_back(items[row].persistentID);
        items_.push_back(std::move(items[row]));
    }
}

std::vector<LibraryMediaItem> MusicFolderLibrary::allMediaItems() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::vector<LibraryPlaylist> MusicFolderLibrary::allPlaylists() const {
    std::lock_guard lock(mutex_);
    return playlists_;
}

} // namespace media
