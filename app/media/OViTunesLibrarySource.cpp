/*
 * Picks an exported library or the music folder, opens it on first use and passes reads on to
 * whichever opened. open() is the one place that fills library_, under mutex_; the reads and
 * reloadData go through it, while opened() and isScanning() only look. During a folder scan, row
 * counts travel from the scan's listener through RowsNotice to the main queue, and there to the
 * handler given to setRowsChanged.
 */
#include "app/media/OViTunesLibrarySource.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MusicFolderLibrary.h"

#include <atomic>
#include <filesystem>
#include <system_error>

std::optional<OViTunesLibrarySource::Choice> OViTunesLibrarySource::choose(const std::string& exportPathKey) {
    Choice choice;
    if (std::optional<std::string> path = fnd::UserDefaults::standardUserDefaults()->stringForKey(exportPathKey)) {
        std::error_code error;
        // The error_code overload returns false for a path that cannot be examined instead of
        // throwing, so such a setting simply gives no export.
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

// The scan's notices, handed to the main queue one at a time: the scan thread only stores the latest count and asks
// for a delivery when none is on its way, so a fast scan never floods the main queue.
struct OViTunesLibrarySource::RowsNotice : std::enable_shared_from_this<RowsNotice> {
    std::mutex mutex;
    RowsChanged handler; // under mutex
    std::atomic<size_t> rows{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> posted{false};

    // The values are stored before posted is tested, so a delivery already queued picks them up:
    // counts of 100, 200 and 300 told before the main queue gets to run give one call with 300.
    void tell(size_t count, bool done) {
        rows = count;
        finished = done;
        if (posted.exchange(true)) {
            return;
        }
        fnd::DispatchQueue::main()->async([self = weak_from_this()] {
            if (std::shared_ptr<RowsNotice> notice = self.lock()) {
                notice->deliver();
            }
        });
    }
    void deliver() {
        // Cleared before the count is read: a notice stored after this read posts a delivery of its own.
        posted = false;
        const size_t count = rows;
        const bool done = finished;
        // Copied under the lock and called without it, so that a handler may itself call
        // setRowsChanged without deadlock.
        RowsChanged call;
        {
            std::lock_guard lock(mutex);
            call = handler;
        }
        if (call) {
            call(count, done);
        }
    }
};

// The notice has to be owned by a shared_ptr, because tell() relies on weak_from_this() to queue
// its delivery.
OViTunesLibrarySource::OViTunesLibrarySource(Choice choice, Accept accept)
    : choice_(std::move(choice)), accept_(std::move(accept)), rowsNotice_(std::make_shared<RowsNotice>()) {}

void OViTunesLibrarySource::setRowsChanged(RowsChanged handler) {
    std::lock_guard lock(rowsNotice_->mutex);
    rowsNotice_->handler = std::move(handler);
}

std::shared_ptr<media::MusicLibrary> OViTunesLibrarySource::opened() const {
    std::lock_guard lock(mutex_);
    return library_;
}

bool OViTunesLibrarySource::isScanning() const {
    auto folder = std::dynamic_pointer_cast<media::MusicFolderLibrary>(opened());
    return folder && folder->isScanning();
}

std::shared_ptr<media::MusicLibrary> OViTunesLibrarySource::open() const {
    // Held while the source opens, so that simultaneous first uses open it once; opened() and
    // isScanning() wait meanwhile.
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
        auto listener = [notice = rowsNotice_](size_t rows, bool finished) { notice->tell(rows, finished); };
        if (auto folder = media::MusicFolderLibrary::openScanning(*choice_.musicFolder, accept_, std::move(listener),
                                                                  choice_.musicFolderCache)) {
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
    return wasOpen && !isScanning() ? library->reloadData() : fnd::Status();
}

std::vector<media::LibraryMediaItem> OViTunesLibrarySource::allMediaItems() const {
    // mutex_ is free again once open() returns, so a long listing does not hold it; the local
    // pointer keeps the library alive while it is read.
    std::shared_ptr<media::MusicLibrary> library = open();
    return library ? library->allMediaItems() : std::vector<media::LibraryMediaItem>{};
}

std::vector<media::LibraryPlaylist> OViTunesLibrarySource::allPlaylists() const {
    std::shared_ptr<media::MusicLibrary> library = open();
    return library ? library->allPlaylists() : std::vector<media::LibraryPlaylist>{};
}
