#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

// Media kinds of library items, as the library numbers them.
constexpr int64_t kLibraryMediaKindSong = 2;
constexpr int64_t kLibraryMediaKindMovie = 3;
constexpr int64_t kLibraryMediaKindMusicVideo = 7;

// One item of the user's music library.
struct LibraryMediaItem {
    uint64_t persistentID = 0;
    std::string title;
    std::string albumTitle;
    std::string artistName;
    int64_t mediaKind = kLibraryMediaKindSong;
    bool isCloud = false;
    bool isDRMProtected = false;
    // Only ever a file URL, used as the library gives it and never joined to anything.
    std::optional<fnd::Url> location;
    uint64_t totalTime = 0; // milliseconds
    bool hasArtworkAvailable = false;
    std::vector<uint8_t> artworkData; // as stored, when the source carries it

    bool operator==(const LibraryMediaItem& other) const;
};

// One playlist: its place in the folder tree (parentID 0 at the top), its kind and its items in order.
struct LibraryPlaylist {
    uint64_t persistentID = 0;
    uint64_t parentID = 0;
    std::string name;
    int64_t distinguishedKind = 0; // every value the library uses is kept
    std::vector<uint64_t> items;   // persistent IDs of its items

    bool operator==(const LibraryPlaylist&) const = default;
};

// The user's music library, read through a back end: a scripted one for tests and a reader of the library's
// exported property list (XML). Opening may fail; on this platform "no library" is the normal case.
class MusicLibrary {
public:
    static constexpr const char* kAPIVersion = "1.0";
    static constexpr const char* kErrorDomain = "media.MusicLibrary";
    static constexpr int64_t kErrorNoLibrary = 1;
    static constexpr int64_t kErrorUnsupportedAPIVersion = 2;
    static constexpr int64_t kErrorMalformed = 3;
    // Bounds on what an export may make us hold.
    static constexpr uint64_t kMaximumExportBytes = 512ull << 20;
    static constexpr size_t kMaximumItems = 1'000'000;
    static constexpr size_t kMaximumPlaylists = 100'000;
    static constexpr size_t kMaximumTextBytes = 64u << 10;

    virtual ~MusicLibrary() = default;

    // Opens the export at `exportPath` (the path the settings name; empty: none) with the given API version.
    static fnd::Expected<std::shared_ptr<MusicLibrary>> openWithAPIVersion(const std::string& version,
                                                                           const std::string& exportPath);

    // Reads the source again; on failure the earlier contents stay.
    virtual fnd::Status reloadData() = 0;
    virtual std::vector<LibraryMediaItem> allMediaItems() const = 0;
    virtual std::vector<LibraryPlaylist> allPlaylists() const = 0;
};

} // namespace media
