/*
 * Turns a property list on disk into vectors of items and playlists that are kept behind a mutex.
 * openWithAPIVersion() checks the version and hands on to open(), which builds the object and runs
 * the first reloadData(). A reload checks the file, decodes it, reads the tracks and then resolves
 * the track numbers in the playlists against them, working in locals and taking the lock at the
 * end to move the result in. A reload that fails therefore leaves the earlier contents in place.
 */
#include "platform/media/ExportedMusicLibrary.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace media {
namespace {

fnd::Error error(int64_t code, const std::string& why) {
    return fnd::Error::make(MusicLibrary::kErrorDomain, code, why);
}

// Sixteen hex digits are the most that fit 64 bits, so a longer string is refused even when it is
// padded with zeros. "00000000000000B2" gives 0xB2.
std::optional<uint64_t> hexID(const fnd::Value* value) {
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty() || text->size() > 16) {
        return std::nullopt;
    }
    uint64_t id = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), id, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // the end is checked too: "B2G" would otherwise pass as 0xB2.
    if (ec != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return id;
}

// An overlong string counts as absent and is not cut short; the entry itself stays, with that
// field empty.
std::string text(const fnd::Value& dictionary, std::string_view key) {
    const fnd::Value* value = dictionary.find(key);
    const std::string* s = value ? value->asString() : nullptr;
    if (!s || s->size() > MusicLibrary::kMaximumTextBytes) {
        return {};
    }
    return *s;
}

// Takes a real boolean: an integer 1 or the string "true" counts as false, as an absent key does.
bool flag(const fnd::Value& dictionary, std::string_view key) {
    const fnd::Value* value = dictionary.find(key);
    return value && value->isBool() && value->boolValue();
}

int64_t number(const fnd::Value& dictionary, std::string_view key, int64_t fallback = 0) {
    const fnd::Value* value = dictionary.find(key);
    return value && value->isInteger() ? value->intValue() : fallback;
}

} // namespace

// Locations are compared by their absolute URL text, and two absent ones are equal. A field added
// to the item has to be added here as well, or a change in it goes unnoticed.
bool LibraryMediaItem::operator==(const LibraryMediaItem& other) const {
    const auto where = [](const std::optional<fnd::Url>& url) {
        return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
    };
    return persistentID == other.persistentID && title == other.title && albumTitle == other.albumTitle &&
           artistName == other.artistName && mediaKind == other.mediaKind && isCloud == other.isCloud &&
           isDRMProtected == other.isDRMProtected && where(location) == where(other.location) &&
           totalTime == other.totalTime && hasArtworkAvailable == other.hasArtworkAvailable &&
           artworkData == other.artworkData;
}

fnd::Expected<std::shared_ptr<MusicLibrary>> MusicLibrary::openWithAPIVersion(const std::string& version,
                                                                              const std::string& exportPath) {
    // Comes before the path is looked at, so an unsupported version gets its own error even when
    // there is no library either.
    if (version != kAPIVersion) {
        return error(kErrorUnsupportedAPIVersion, "This version of the library interface is not available.");
    }
    auto library = ExportedMusicLibrary::open(exportPath);
    if (!library) {
        return library.error();
    }
    return std::shared_ptr<MusicLibrary>(library.value());
}

fnd::Expected<std::shared_ptr<ExportedMusicLibrary>> ExportedMusicLibrary::open(const std::string& path) {
    // The private constructor rules out std::make_shared. If the first load fails, the shared_ptr
    // frees the object on return.
    std::shared_ptr<ExportedMusicLibrary> library(new ExportedMusicLibrary(path));
    if (fnd::Status status = library->reloadData(); !status.ok()) {
        return status.error();
    }
    return library;
}

fnd::Status ExportedMusicLibrary::reloadData() {
    struct stat st {};
    if (path_.empty() || ::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return error(kErrorNoLibrary, "There is no music library.");
    }
    if (static_cast<uint64_t>(st.st_size) > kMaximumExportBytes) {
        return error(kErrorMalformed, "The music library export is too large.");
    }
    std::ifstream in(path_, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Checked again on what was read, since the file may have grown after stat() gave its size.
    if (bytes.size() > kMaximumExportBytes) {
        return error(kErrorMalformed, "The music library export is too large.");
    }
    auto decoded = fnd::PropertyList::decode(bytes.data(), bytes.size());
    if (!decoded || !decoded->isDictionary()) {
        return error(kErrorMalformed, "The music library export cannot be read.");
    }
    // The pointers taken from here on lead into the decoded tree, so it has to outlive both loops.
    const fnd::Value& root = decoded.value();
    const fnd::Value* tracks = root.find("Tracks");
    const fnd::Value* lists = root.find("Playlists");
    // Either key may be missing: an export with neither gives an empty library, not an error.
    if ((tracks && !tracks->isDictionary()) || (lists && !lists->isArray())) {
        return error(kErrorMalformed, "The music library export cannot be read.");
    }
    if ((tracks && tracks->size() > kMaximumItems) || (lists && lists->size() > kMaximumPlaylists)) {
        return error(kErrorMalformed, "The music library export is too large.");
    }
    std::vector<LibraryMediaItem> items;
    // Playlists name tracks by "Track ID", while callers get persistent IDs; this map translates,
    // so the tracks must be read first. A track skipped below has no entry here and so drops out
    // of the playlists as well.
    std::map<int64_t, uint64_t> byTrackID;
    if (tracks) {
        for (const auto& [key, track] : *tracks->asDictionary()) {
            if (!track.isDictionary()) {
                continue;
            }
            const auto id = hexID(track.find("Persistent ID"));
            if (!id) {
                continue;
            }
            LibraryMediaItem item;
            item.persistentID = *id;
            item.title = text(track, "Name");
            item.albumTitle = text(track, "Album");
            item.artistName = text(track, "Artist");
            // "Movie" is asked first and wins when a track carries both flags.
            item.mediaKind = flag(track, "Movie")         ? kLibraryMediaKindMovie
                             : flag(track, "Music Video") ? kLibraryMediaKindMusicVideo
                                                          : kLibraryMediaKindSong;
            item.isCloud = text(track, "Track Type") == "Remote" || flag(track, "Apple Music");
            item.isDRMProtected = flag(track, "Protected");
            // A location is used only when it is a file URL, and as given.
            if (auto url = fnd::Url::parse(text(track, "Location")); url && url->isFileURL() && !url->path().empty()) {
                item.location = *url;
            }
            // Clamped before the cast, as -5 would otherwise wrap to 18446744073709551611.
            item.totalTime = static_cast<uint64_t>(std::max<int64_t>(0, number(track, "Total Time")));
            item.hasArtworkAvailable = number(track, "Artwork Count") > 0;
            byTrackID[number(track, "Track ID", -1)] = item.persistentID;
            items.push_back(std::move(item));
        }
    }
    std::vector<LibraryPlaylist> playlists;
    // Counts members across the playlists together, including malformed and unknown ones. A track
    // may be listed many times, so the limit on tracks does not bound this work.
    size_t entries = 0;
    if (lists) {
        for (const fnd::Value& list : *lists->asArray()) {
            if (!list.isDictionary()) {
                continue;
            }
            const auto id = hexID(list.find("Playlist Persistent ID"));
            if (!id) {
                continue;
            }
            LibraryPlaylist playlist;
            playlist.persistentID = *id;
            // 0 stands for no parent, whether the key is absent or its ID unreadable.
            playlist.parentID = hexID(list.find("Parent Persistent ID")).value_or(0);
            playlist.name = text(list, "Name");
            playlist.distinguishedKind = number(list, "Distinguished Kind");
            if (const fnd::Value* members = list.find("Playlist Items"); members && members->isArray()) {
                for (const fnd::Value& member : *members->asArray()) {
                    if (++entries > kMaximumItems * 8) {
                        return error(kErrorMalformed, "The music library export is too large.");
                    }
                    if (!member.isDictionary()) {
                        continue;
                    }
                    auto found = byTrackID.find(number(member, "Track ID", -1));
                    if (found != byTrackID.end()) {
                        playlist.items.push_back(found->second);
                    }
                }
            }
            playlists.push_back(std::move(playlist));
        }
    }
    // Held for the two moves alone, so readers do not wait for the parsing, and no single read
    // sees a half-filled vector.
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    playlists_ = std::move(playlists);
    return fnd::Status::success();
}

std::vector<LibraryMediaItem> ExportedMusicLibrary::allMediaItems() const {
    // The copy is made under the lock, so a later reload does not disturb what the caller holds.
    // Items and playlists are fetched by separate calls, and a reload may fall between them.
    std::lock_guard lock(mutex_);
    return items_;
}

std::vector<LibraryPlaylist> ExportedMusicLibrary::allPlaylists() const {
    std::lock_guard lock(mutex_);
    return playlists_;
}

} // namespace media
