#include "app/media/OViTunesFactoryService.h"

#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesMediaItem.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "platform/media/MusicLibrary.h"

#include <string_view>

namespace {

// The playlists the browser lists: plain ones and three of the library's own music lists. Lists of films, podcasts,
// books and the like are left out, and two the library keeps under these names whatever their kind.
bool isMusicPlaylist(const media::LibraryPlaylist& playlist) {
    switch (playlist.distinguishedKind) {
    case 0:  // the user's own
    case 3:  // Music
    case 42: // 90's Music
    case 48: // Classical Music
        break;
    default:
        return false;
    }
    return playlist.name != "Library" && playlist.name != "Music Videos";
}

template <class Completion, class Result> void answerOnMain(std::vector<Completion> completions, Result result) {
    fnd::DispatchQueue::main()->async([completions = std::move(completions), result = std::move(result)] {
        for (const Completion& completion : completions) {
            completion(result);
        }
    });
}

} // namespace

// One read and everyone waiting for it, the caller that started it first.
struct OViTunesFactoryService::SongsRead {
    uint64_t generation = 0;
    std::vector<SongsCompletion> completions;
};

struct OViTunesFactoryService::PlaylistsRead {
    std::vector<PlaylistsCompletion> completions;
};

OViTunesFactoryService::OViTunesFactoryService(std::shared_ptr<media::MusicLibrary> library)
    : library_(std::move(library)), allPlaylistQueue_(fnd::DispatchQueue::serial(kAllPlaylistsQueueLabel)),
      allSongsQueue_(fnd::DispatchQueue::serial(kAllSongsQueueLabel)),
      iTunesXPCQueue_(fnd::DispatchQueue::serial(kXPCWorkQueueLabel)) {}

OViTunesFactoryService::~OViTunesFactoryService() = default;

std::shared_ptr<OViTunesFactoryService> OViTunesFactoryService::make(std::shared_ptr<media::MusicLibrary> library) {
    return std::shared_ptr<OViTunesFactoryService>(new OViTunesFactoryService(std::move(library)));
}

void OViTunesFactoryService::fetchAllSongs(SongsCompletion completion) {
    allSongsQueue_->async([weak = weak_from_this(), completion = std::move(completion)]() mutable {
        std::shared_ptr<OViTunesFactoryService> self = weak.lock();
        if (!self) {
            answerOnMain<SongsCompletion, std::shared_ptr<OViTunesItemCollection>>({std::move(completion)}, nullptr);
            return;
        }
        if (self->fetchedSongsList_) {
            answerOnMain<SongsCompletion>({std::move(completion)}, self->fetchedSongsList_);
            return;
        }
        if (self->songsReadInFlight_) {
            self->songsReadInFlight_->completions.push_back(std::move(completion));
            return;
        }
        auto read = std::make_shared<SongsRead>();
        read->generation = self->songsGeneration_;
        read->completions.push_back(std::move(completion));
        self->songsReadInFlight_ = read;
        self->startSongsRead(std::move(read));
    });
}

void OViTunesFactoryService::startSongsRead(std::shared_ptr<SongsRead> read) {
    // The read keeps the service: once started it always stores its result and answers its callers.
    iTunesXPCQueue_->async([self = shared_from_this(), read = std::move(read)]() mutable {
        std::shared_ptr<OViTunesItemCollection> songs = self->readSongs();
        self->allSongsQueue_->async([self, read = std::move(read), songs = std::move(songs)]() mutable {
            // A read that started before the cache was last cleared may have missed the change that cleared it: it
            // answers the callers it has, and the next request reads again.
            if (read->generation == self->songsGeneration_) {
                self->fetchedSongsList_ = songs;
            }
            if (self->songsReadInFlight_ == read) {
                self->songsReadInFlight_ = nullptr;
            }
            answerOnMain(std::move(read->completions), std::move(songs));
        });
    });
}

std::shared_ptr<OViTunesItemCollection> OViTunesFactoryService::readSongs() const {
    if (!library_) {
        return nullptr;
    }
    OViTunesItemCollection::Items songs;
    for (media::LibraryMediaItem& item : library_->allMediaItems()) {
        if (OViTunesMediaItem::isPlayableSong(item)) {
            songs.push_back(OViTunesMediaItem::make(std::move(item)));
        }
    }
    auto collection = std::make_shared<OViTunesItemCollection>(kSongsCollectionName, std::move(songs));
    // The songs are what searches go through, while the user types on the main thread.
    collection->prepareSearch();
    return collection;
}

void OViTunesFactoryService::clearSongsCache() {
    allSongsQueue_->async([weak = weak_from_this()] {
        if (std::shared_ptr<OViTunesFactoryService> self = weak.lock()) {
            self->fetchedSongsList_ = nullptr;
            ++self->songsGeneration_;
            // Requests from now on wait for a read that starts after the clear, not for the one in flight.
            self->songsReadInFlight_ = nullptr;
        }
    });
}

void OViTunesFactoryService::reloadLibrary() {
    // Submitted first, so that every read asked for from here on runs after it on the same serial queue.
    if (library_) {
        iTunesXPCQueue_->async([library = library_] { (void)library->reloadData(); });
    }
    clearSongsCache();
    allPlaylistQueue_->async([weak = weak_from_this()] {
        if (std::shared_ptr<OViTunesFactoryService> self = weak.lock()) {
            self->playlistsReadInFlight_ = nullptr;
        }
    });
}

std::shared_ptr<OViTunesItemCollection> OViTunesFactoryService::cachedSongs() const {
    std::shared_ptr<OViTunesItemCollection> songs;
    // The songs queue only ever runs short steps; the reads themselves run elsewhere.
    allSongsQueue_->sync([&] { songs = fetchedSongsList_; });
    return songs;
}

void OViTunesFactoryService::fetchPlaylists(PlaylistsCompletion completion) {
    allPlaylistQueue_->async([weak = weak_from_this(), completion = std::move(completion)]() mutable {
        std::shared_ptr<OViTunesFactoryService> self = weak.lock();
        if (!self) {
            answerOnMain<PlaylistsCompletion, std::optional<Playlists>>({std::move(completion)}, std::nullopt);
            return;
        }
        if (self->playlistsReadInFlight_) {
            self->playlistsReadInFlight_->completions.push_back(std::move(completion));
            return;
        }
        auto read = std::make_shared<PlaylistsRead>();
        read->completions.push_back(std::move(completion));
        self->playlistsReadInFlight_ = read;
        self->startPlaylistsRead(std::move(read));
    });
}

void OViTunesFactoryService::startPlaylistsRead(std::shared_ptr<PlaylistsRead> read) {
    iTunesXPCQueue_->async([self = shared_from_this(), read = std::move(read)]() mutable {
        Playlists playlists = self->readPlaylists();
        self->allPlaylistQueue_->async([self, read = std::move(read), playlists = std::move(playlists)]() mutable {
            if (self->playlistsReadInFlight_ == read) {
                self->playlistsReadInFlight_ = nullptr;
            }
            answerOnMain(std::move(read->completions), std::optional<Playlists>(std::move(playlists)));
        });
    });
}

OViTunesFactoryService::Playlists OViTunesFactoryService::readPlaylists() const {
    Playlists playlists;
    if (!library_) {
        return playlists;
    }
    std::vector<media::LibraryPlaylist> all = library_->allPlaylists();
    bool anyAccepted = false;
    for (const media::LibraryPlaylist& playlist : all) {
        anyAccepted = anyAccepted || isMusicPlaylist(playlist);
    }
    if (!anyAccepted) {
        return playlists;
    }
    // One wrapper per song, shared by every playlist that holds it.
    const OViTunesPlaylistCollection::PlayableSongs songs =
        OViTunesPlaylistCollection::playableSongs(library_->allMediaItems());
    for (media::LibraryPlaylist& playlist : all) {
        if (isMusicPlaylist(playlist)) {
            playlists.push_back(OViTunesPlaylistCollection::make(std::move(playlist), songs));
        }
    }
    return playlists;
}

void OViTunesFactoryService::searchSongs(std::string text, SearchCompletion completion) {
    fetchAllSongs(
        [text = std::move(text), completion = std::move(completion)](std::shared_ptr<OViTunesItemCollection> songs) {
            if (!songs) {
                completion(std::nullopt);
                return;
            }
            songs->filterItems(text, [&](Items found) { completion(std::move(found)); });
        });
}

void OViTunesFactoryService::findMusicPlaylist(PlaylistCompletion completion) {
    fetchPlaylists([completion = std::move(completion)](std::optional<Playlists> playlists) {
        for (const auto& playlist : playlists.value_or(Playlists{})) {
            if (playlist && playlist->playlistCollection().distinguishedKind == kMusicPlaylistKind) {
                completion(playlist);
                return;
            }
        }
        completion(nullptr);
    });
}

void OViTunesFactoryService::runOnPlaylistQueue(std::function<void()> block) {
    allPlaylistQueue_->async(std::move(block));
}
