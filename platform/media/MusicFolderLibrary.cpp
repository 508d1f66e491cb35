#include "platform/media/MusicFolderLibrary.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/media/Asset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// Reads one file's tags and length; what cannot be read leaves the file name as its title and no length.
LibraryMediaItem readItem(const std::string& path) {
    LibraryMediaItem item;
    item.persistentID = MusicFolderLibrary::persistentIDForPath(path);
    item.mediaKind = kLibraryMediaKindSong;
    item.location = fnd::Url::fileURLWithPath(path);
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

// Opening files is most of the time a walk takes and each open mostly waits on the disk: a few readers at once.
void readItems(const std::vector<std::string>& paths, std::vector<LibraryMediaItem>& items) {
    constexpr size_t kFilesPerReader = 16;
    const size_t readers = std::clamp<size_t>(paths.size() / kFilesPerReader, 1,
                                              std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    std::atomic<size_t> next{0};
    auto read = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
            items[i] = readItem(paths[i]);
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < readers; ++i) {
        threads.emplace_back(read);
    }
    read();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace

fnd::Expected<std::shared_ptr<MusicFolderLibrary>> MusicFolderLibrary::open(const std::string& folder, Accept accept) {
    // One spelling of the folder, so that the paths hashed into identifiers do not depend on a trailing slash.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty() || !fnd::FileSystem::isDirectory(path)) {
        return noLibrary(folder);
    }
    std::shared_ptr<MusicFolderLibrary> library(new MusicFolderLibrary(std::move(path), std::move(accept)));
    if (fnd::Status status = library->reloadData(); !status.ok()) {
        return status.error();
    }
    return library;
}

uint64_t MusicFolderLibrary::persistentIDForPath(std::string_view absolutePath) {
    return hashOf("item:", absolutePath);
}

uint64_t MusicFolderLibrary::playlistIDForFolder(std::string_view folder) {
    return hashOf("playlist:", folder);
}

bool MusicFolderLibrary::isTruncated() const {
    std::lock_guard lock(mutex_);
    return truncated_;
}

fnd::Status MusicFolderLibrary::reloadData() {
    std::lock_guard reload(reloadMutex_);
    fnd::FileSystem::EnumerationLimits limits;
    limits.skipsHiddenEntries = true;
    auto walk = fnd::FileSystem::enumerate(folder_, limits);
    if (!walk) {
        return noLibrary(folder_);
    }

    // Files seen before with the same size and time keep what was read from them; the rest are opened.
    std::vector<LibraryMediaItem> items;
    std::unordered_map<std::string, KnownFile> known;
    known.reserve(walk->entries.size());
    items.reserve(walk->entries.size());
    std::vector<std::string> toRead;
    std::vector<size_t> toReadAt;
    for (const fnd::FileSystem::Entry& entry : walk->entries) {
        if (entry.kind != fnd::FileSystem::EntryKind::RegularFile) {
            continue;
        }
        std::string path = folder_ + "/" + entry.relativePath;
        if (accept_ && !accept_(path)) {
            continue;
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        KnownFile file{static_cast<int64_t>(info.st_size),
                       static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                       {}};
        if (auto seen = known_.find(path);
            seen != known_.end() && seen->second.size == file.size && seen->second.modified == file.modified) {
            file.item = std::move(seen->second.item);
        } else {
            toRead.push_back(path);
            toReadAt.push_back(items.size());
        }
        items.push_back(file.item);
        known.emplace(std::move(path), std::move(file));
    }
    std::vector<LibraryMediaItem> read(toRead.size());
    readItems(toRead, read);
    for (size_t i = 0; i < read.size(); ++i) {
        known[toRead[i]].item = read[i];
        items[toReadAt[i]] = std::move(read[i]);
    }

    LibraryPlaylist music;
    music.persistentID = playlistIDForFolder(folder_);
    music.name = kMusicPlaylistName;
    music.distinguishedKind = kMusicPlaylistDistinguishedKind;
    music.items.reserve(items.size());
    for (const LibraryMediaItem& item : items) {
        music.items.push_back(item.persistentID);
    }

    known_ = std::move(known);
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    playlists_ = {std::move(music)};
    truncated_ = walk->truncated;
    return fnd::Status::success();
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
