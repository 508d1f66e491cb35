#include "app/media/OViTunesLibrarySource.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MusicFolderLibrary.h"

#include <filesystem>
#include <system_error>

std::optional<OViTunesLibrarySource::Choice> OViTunesLibrarySource::choose(const std::string& exportPathKey) {
    Choice choice;
    if (std::optional<std::string> path = fnd::UserDefaults::standardUserDefaults()->stringForKey(exportPathKey)) {
        std::error_code error;
        if (!path->empty() && std::filesystem::is_regular_file(*path, error)) {
            choice.exportPath = std::move(path);
        }
    }
    choice.musicFolder = fnd::Paths::userMusicFolder();
    if (choice.musicFolder) {
        choice.musicFolderCache = fnd::Paths::caches() + "/" + kMusicFolderCacheName;
    }
    if (!choice.exportPath && !choice.musicFolder) {
        return std::nullopt;
    }
    return choice;
}

OViTunesLibrarySource::OViTunesLibrarySource(Choice choice, Accept accept)
    : choice_(std::move(choice)), accept_(std::move(accept)) {}

std::shared_ptr<media::MusicLibrary> OViTunesLibrarySource::opened() const {
    std::lock_guard lock(mutex_);
    return library_;
}

std::shared_ptr<media::MusicLibrary> OViTunesLibrarySource::open() const {
    std::lock_guard lock(mutex_);
    if (library_) {
        return library_;
    }
    if (choice_.exportPath) {
        if (auto exported =
                media::MusicLibrary::openWithAPIVersion(media::MusicLibrary::kAPIVersion, *choice_.exportPath)) {
            library_ = std::move(*exported);
            return library_;
        }
    }
    if (choice_.musicFolder) {
        if (auto folder = media::MusicFolderLibrary::open(*choice_.musicFolder, accept_, choice_.musicFolderCache)) {
            library_ = std::move(*folder);
        }
    }
    return library_;
}

fnd::Status OViTunesLibrarySource::reloadData() {
    // The first use reads the source anyway: a reload before it has nothing more to read.
    const bool wasOpen = opened() != nullptr;
    std::shared_ptr<media::MusicLibrary> library = open();
    if (!library) {
        return fnd::Error(media::MusicLibrary::kErrorDomain, media::MusicLibrary::kErrorNoLibrary);
    }
    return wasOpen ? library->reloadData() : fnd::Status();
}

std::vector<media::LibraryMediaItem> OViTunesLibrarySource::allMediaItems() const {
    std::shared_ptr<media::MusicLibrary> library = open();
    return library ? library->allMediaItems() : std::vector<media::LibraryMediaItem>{};
}

std::vector<media::LibraryPlaylist> OViTunesLibrarySource::allPlaylists() const {
    std::shared_ptr<media::MusicLibrary> library = open();
    return library ? library->allPlaylists() : std::vector<media::LibraryPlaylist>{};
}
