/*
 * Answers lookups of songs and playlists by asking the import service and picking from what it
 * returns. Playlist lookups pass through withPlaylists, which serves its cache or fetches; song
 * lookups go straight to the service. Lookups that need the whole music folder hand waitsForScan a
 * retry that repeats the call, and rowsDidChange runs those retries when the scan ends. A
 * generation number, guarded by the same mutex as the cache, keeps an outdated list from being
 * stored. Pending callbacks hold the library weakly, so they do not keep it alive.
 */
#include "app/media/OViTunesLibrary.h"

#include "app/core/OVUtilities.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrarySource.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/MusicFolderLibrary.h"
#include "platform/media/MusicLibrary.h"

#include <filesystem>
#include <unordered_set>

namespace {

// extension() keeps the dot, so "/music/a.flac" gives ".flac" and "flac" is what gets checked. The
// size test refuses a file without an extension or with a bare dot at its end, and keeps substr(1)
// from throwing on an empty string.
bool isSongFile(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.size() > 1 && OVUtilities::isSupportedMediaFile(std::string_view(extension).substr(1));
}

} // namespace

std::shared_ptr<OViTunesLibrary> OViTunesLibrary::shared() {
    // Never destroyed: the import service's queues may still hold work while the process ends.
    static auto* library = new std::shared_ptr<OViTunesLibrary>(make());
    return *library;
}

std::shared_ptr<OViTunesLibrary> OViTunesLibrary::make() {
    return make(openLibrary());
}

std::shared_ptr<OViTunesLibrary> OViTunesLibrary::make(std::shared_ptr<media::MusicLibrary> library) {
    auto source = std::dynamic_pointer_cast<OViTunesLibrarySource>(library);
    std::shared_ptr<OViTunesLibrary> made(new OViTunesLibrary(std::move(library)));
    if (source) {
        // The library owns the source and the source holds this handler, so a strong pointer here
        // would make a cycle that frees neither.
        source->setRowsChanged([weak = std::weak_ptr<OViTunesLibrary>(made)](size_t rows, bool finished) {
            if (std::shared_ptr<OViTunesLibrary> self = weak.lock()) {
                self->rowsDidChange(rows, finished);
            }
        });
    }
    return made;
}

std::shared_ptr<media::MusicLibrary> OViTunesLibrary::openLibrary() {
    std::optional<OViTunesLibrarySource::Choice> choice = OViTunesLibrarySource::choose(kMusicLibraryExportPathKey);
    if (!choice) {
        return nullptr;
    }
    return std::make_shared<OViTunesLibrarySource>(std::move(*choice), isSongFile);
}

// iTunesLibrary_ is declared before iTunesFactory_ and so is set first; the factory's initialiser
// has to read the member, because the parameter has been moved from by then.
OViTunesLibrary::OViTunesLibrary(std::shared_ptr<media::MusicLibrary> library)
    : iTunesLibrary_(std::move(library)),
      iTunesFactory_(iTunesLibrary_ ? OViTunesFactoryService::make(iTunesLibrary_) : nullptr) {}

std::optional<OViTunesLibrary::Playlists> OViTunesLibrary::iTunesPlaylist() const {
    std::lock_guard lock(playlistMutex_);
    return iTunesPlaylist_;
}

void OViTunesLibrary::reload() {
    if (iTunesFactory_) {
        iTunesFactory_->reloadLibrary();
    }
    // Emptied and counted up under one lock: a fetch begun at generation 3 finds 4 when it
    // returns, so its older list cannot refill the cache.
    std::lock_guard lock(playlistMutex_);
    iTunesPlaylist_.reset();
    ++playlistGeneration_;
}

void OViTunesLibrary::rowsDidChange(size_t rows, bool finished) {
    if (iTunesFactory_) {
        iTunesFactory_->clearSongsCache();
    }
    {
        std::lock_guard lock(playlistMutex_);
        iTunesPlaylist_.reset();
        ++playlistGeneration_;
    }
    // The caches are cleared and scanEnded_ is set before the retries run, so they fetch afresh
    // and are not put off again. The swap leaves afterScan_ empty, so another finished notice
    // repeats nothing. playlistMutex_ has been released by now, since a retry may take it in
    // withPlaylists.
    std::vector<std::function<void()>> retries;
    if (finished) {
        scanEnded_ = true;
        retries.swap(afterScan_);
    }
    for (const auto& retry : retries) {
        retry();
    }
    fnd::NotificationCenter::defaultCenter().post(
        kRowsDidChangeNotification, this,
        fnd::Value(
            fnd::Dictionary{{kRowsKey, fnd::Value(static_cast<int64_t>(rows))}, {kFinishedKey, fnd::Value(finished)}}));
}

// True means the retry is stored and the caller must not answer now; false means it is dropped and
// the caller answers itself. Only an opened MusicFolderLibrary makes a lookup wait, and only until
// rowsDidChange has been told of the scan's end.
bool OViTunesLibrary::waitsForScan(std::function<void()> retry) {
    auto source = std::dynamic_pointer_cast<OViTunesLibrarySource>(iTunesLibrary_);
    if (scanEnded_ || !source || !std::dynamic_pointer_cast<media::MusicFolderLibrary>(source->opened())) {
        return false;
    }
    afterScan_.push_back(std::move(retry));
    return true;
}

void OViTunesLibrary::withPlaylists(std::function<void(const std::optional<Playlists>&)> next) {
    uint64_t generation = 0;
    {
        std::unique_lock lock(playlistMutex_);
        if (iTunesPlaylist_) {
            // A copy, so that next can run without the lock: it may call back into this library,
            // and another thread may reset the cache meanwhile.
            std::optional<Playlists> cached = iTunesPlaylist_;
            lock.unlock();
            next(cached);
            return;
        }
        generation = playlistGeneration_;
    }
    if (!iTunesFactory_) {
        return;
    }
    iTunesFactory_->fetchPlaylists(
        [weak = weak_from_this(), generation, next = std::move(next)](std::optional<Playlists> playlists) {
            // A failed fetch is passed on but not cached, so the next lookup tries again. The lock
            // ends with this block, before next runs.
            if (std::shared_ptr<OViTunesLibrary> self = weak.lock(); self && playlists) {
                std::lock_guard lock(self->playlistMutex_);
                // A list read before the last reload answers its own callers but is not kept.
                if (generation == self->playlistGeneration_) {
                    self->iTunesPlaylist_ = playlists;
                }
            }
            next(playlists);
        });
}

void OViTunesLibrary::fetchPlaylists(std::function<void(std::optional<Playlists>)> completion) {
    withPlaylists(
        [completion = std::move(completion)](const std::optional<Playlists>& playlists) { completion(playlists); });
}

namespace {

std::shared_ptr<OViTunesPlaylistCollection> playlistWithIdentifier(const std::optional<OViTunesLibrary::Playlists>& all,
                                                                   const std::string& identifier) {
    for (const auto& playlist : all.value_or(OViTunesLibrary::Playlists{})) {
        if (playlist && playlist->identifier() == identifier) {
            return playlist;
        }
    }
    return nullptr;
}

} // namespace

void OViTunesLibrary::loadCollectionForRestore(
    std::string identifier, std::function<void(std::shared_ptr<OViTunesPlaylistCollection>)> completion) {
    withPlaylists([weak = weak_from_this(), identifier = std::move(identifier),
                   completion = std::move(completion)](const std::optional<Playlists>& playlists) {
        auto self = weak.lock();
        // Waits even when the playlist is already there, because its items may still grow during
        // the scan. The retry gets copies of identifier and completion, since both are needed
        // below when there is no wait.
        if (self && self->waitsForScan([weak, identifier, completion] {
                if (auto later = weak.lock()) {
                    later->loadCollectionForRestore(identifier, completion);
                }
            })) {
            return;
        }
        completion(playlistWithIdentifier(playlists, identifier));
    });
}

void OViTunesLibrary::loadCollectionItems(std::optional<std::string> identifier,
                                          std::function<void(std::optional<Items>)> completion) {
    withPlaylists([weak = weak_from_this(), identifier = std::move(identifier),
                   completion = std::move(completion)](const std::optional<Playlists>& playlists) {
        auto self = weak.lock();
        if (self && self->waitsForScan([weak, identifier, completion] {
                if (auto later = weak.lock()) {
                    later->loadCollectionItems(identifier, completion);
                }
            })) {
            return;
        }
        std::shared_ptr<OViTunesPlaylistCollection> playlist =
            identifier ? playlistWithIdentifier(playlists, *identifier) : nullptr;
        completion(playlist ? playlist->itemCollection() : std::nullopt);
    });
}

void OViTunesLibrary::loadCollectionForSearch(std::string itemIdentifier,
                                              std::function<void(std::optional<Playlists>)> completion) {
    withPlaylists([itemIdentifier = std::move(itemIdentifier),
                   completion = std::move(completion)](const std::optional<Playlists>& playlists) {
        Playlists holding;
        // Uses the playlists at hand without waiting for the scan's end, so lists read in mid-scan
        // may lack songs found later.
        for (const auto& playlist : playlists.value_or(Playlists{})) {
            if (playlist && playlist->itemWithIdentifier(itemIdentifier)) {
                holding.push_back(playlist);
            }
        }
        completion(holding.empty() ? std::nullopt : std::optional<Playlists>(std::move(holding)));
    });
}

void OViTunesLibrary::searchSongs(std::string text, std::function<void(std::optional<Items>)> completion) {
    if (!iTunesFactory_) {
        completion(std::nullopt);
        return;
    }
    iTunesFactory_->searchSongs(text, [weak = weak_from_this(), text,
                                       completion = std::move(completion)](std::optional<Items> found) {
        auto self = weak.lock();
        // waitsForScan stores the retry as a side effect, so it has to come after the test for an
        // empty result; the other way round, a search with matches would be answered now and again
        // at the scan's end.
        if ((!found || found->empty()) && self && self->waitsForScan([weak, text, completion] {
                if (auto later = weak.lock()) {
                    later->searchSongs(text, completion);
                }
            })) {
            return;
        }
        completion(std::move(found));
    });
}

void OViTunesLibrary::mediaItemWithIdentifier(std::string identifier,
                                              std::function<void(std::shared_ptr<OVMediaItem>)> completion) {
    if (!iTunesFactory_) {
        return;
    }
    iTunesFactory_->fetchAllSongs([weak = weak_from_this(), identifier = std::move(identifier),
                                   completion = std::move(completion)](std::shared_ptr<OViTunesItemCollection> songs) {
        // An item that is not an OVMediaItem counts as not found. A hit is returned even in
        // mid-scan; only a miss waits, as the scan may yet list the song.
        auto found = songs ? std::dynamic_pointer_cast<OVMediaItem>(songs->itemWithIdentifier(identifier)) : nullptr;
        auto self = weak.lock();
        if (!found && self && self->waitsForScan([weak, identifier, completion] {
                if (auto later = weak.lock()) {
                    later->mediaItemWithIdentifier(identifier, completion);
                }
            })) {
            return;
        }
        completion(std::move(found));
    });
}

void OViTunesLibrary::filterItemsByIdentifiers(std::vector<std::string> identifiers,
                                               std::function<void(SongsByIdentifier)> completion) {
    if (!iTunesFactory_) {
        return;
    }
    iTunesFactory_->fetchAllSongs([weak = weak_from_this(), identifiers = std::move(identifiers),
                                   completion = std::move(completion)](std::shared_ptr<OViTunesItemCollection> songs) {
        SongsByIdentifier found;
        if (songs && songs->itemCollection()) {
            const std::unordered_set<std::string> wanted(identifiers.begin(), identifiers.end());
            for (const auto& item : *songs->itemCollection()) {
                auto song = std::dynamic_pointer_cast<OVMediaItem>(item);
                if (song && wanted.contains(song->identifier())) {
                    // emplace keeps the first song when two share an identifier.
                    found.emplace(song->identifier(), std::move(song));
                }
            }
        }
        auto self = weak.lock();
        // Compared with the list as given, duplicates included: with "1" and "2" asked for and
        // only "1" found, 1 < 2 waits for a running scan. Once the scan has ended, whatever was
        // found is the answer.
        if (found.size() < identifiers.size() && self && self->waitsForScan([weak, identifiers, completion] {
                if (auto later = weak.lock()) {
                    later->filterItemsByIdentifiers(identifiers, completion);
                }
            })) {
            return;
        }
        completion(std::move(found));
    });
}
