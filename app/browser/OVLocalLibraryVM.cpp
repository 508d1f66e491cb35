/*
 * Supplies the browser with the local library: the root list, the songs of a chosen list, its sort
 * order and its total length. makeLoadRequest, and reloadList after a change of sort order, start
 * a store read whose callback ends in finishLoad. These reads and fetchPlaylists share one fetch
 * token, so starting one cancels the one before; the root list has its own. Load callbacks hold
 * the view model weakly and do nothing once it is gone. Lengths are added up in the background by
 * a DurationRun, and a generation counter drops totals that a newer request or another list has
 * overtaken.
 */
#include "app/browser/OVLocalLibraryVM.h"

#include "app/browser/OVFinderPickerVM.h"
#include "app/browser/OVLocalLibraryVMDelegate.h"
#include "app/core/OVUtilities.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVPlayExtension.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Without a main bundle the key itself is the text, so callers get something to show either way.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// All Songs is not among these, which is why allowsReordering has to rule it out separately.
bool isAutomaticList(const std::string& identifier) {
    return identifier == OVLocalLibraryVM::kMostPlayed || identifier == OVLocalLibraryVM::kRecentlyAdded ||
           identifier == OVLocalLibraryVM::kRecentlyPlayed;
}

// Keeps "no list" apart from "an empty list", so finishLoad can still tell the two.
template <class List> std::optional<OVLibraryItems> libraryItems(std::optional<List> list) {
    if (!list) {
        return std::nullopt;
    }
    return OVLibraryItems(list->begin(), list->end());
}

// The identifier does double duty: makeLoadRequest compares it to choose the read, and it is the
// key of the localized name.
std::shared_ptr<OVDefaultItemCollection> fixedList(const char* identifier) {
    auto list = std::make_shared<OVDefaultItemCollection>();
    list->setIdentifier(identifier);
    list->setItemName(localized(identifier));
    list->setMediaSource(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    return list;
}

// One totalDuration request. At most four workers ask the items in turn; an item that answers on the spot lets its
// worker go on to the next one, and its length joins the worker's share, which is added on the serial sum queue when
// the worker stops. An item that answers later frees its worker: the answer is added on the sum queue and a new
// worker takes the freed place. The group counts the items, so the total is formatted once every item has answered
// (an item answering twice counts once).
class DurationRun : public std::enable_shared_from_this<DurationRun> {
public:
    DurationRun(std::vector<std::shared_ptr<OVMediaItem>> items, std::shared_ptr<fnd::DispatchQueue> probeQueue)
        : items_(std::move(items)), probeQueue_(std::move(probeQueue)),
          sumQueue_(fnd::DispatchQueue::serial("com.lumentide.orvo3D.TotalDuration")) {}

    void start(std::function<void(double)> done) {
        // Every item enters the group before the notification is set and before a worker starts,
        // so the group cannot run empty halfway. With no items nothing enters, and the total is 0.
        for (size_t i = 0; i < items_.size(); ++i) {
            group_.enter();
        }
        group_.notify(sumQueue_, [self = shared_from_this(), done = std::move(done)] { done(self->total_); });
        const size_t workers = std::min(items_.size(), OVLocalLibraryVM::kDurationProbes);
        for (size_t i = 0; i < workers; ++i) {
            startWorker();
        }
    }

private:
    // What one item's answer meets: the worker still waiting in its request, or a worker long gone.
    struct Probe {
        // Guards the fields below. Whichever comes first under it, the answer or the end of the
        // request, decides who counts the item: the waiting worker or the callback, never both.
        std::mutex mutex;
        bool returned = false;
        bool answered = false;
        double seconds = 0;
    };

    // Negative lengths count as 0 too. The item still counts as answered, or the group would never
    // empty.
    static double counted(double seconds) {
        // A length that is not a number would poison the whole total.
        return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    }

    void startWorker() {
        probeQueue_->async([self = shared_from_this()] { self->work(); });
    }

    void work() {
        double share = 0;
        size_t answered = 0;
        for (;;) {
            // Each index goes to one worker only. The counter runs past the end as workers stop,
            // which the check below allows for.
            const size_t index = next_.fetch_add(1);
            if (index >= items_.size()) {
                break;
            }
            std::optional<double> seconds = ask(index);
            if (!seconds) {
                break; // the answer comes later and starts the next worker
            }
            share += counted(*seconds);
            ++answered;
        }
        // An item still pending leaves the group from its own callback, so there is nothing to
        // hand in here.
        if (answered == 0) {
            return;
        }
        // The share is added before the group is left, so the total is complete when the last item
        // leaves. If a worker gets 200 and 180 at once and the third item answers later, it adds
        // 380 and leaves twice; the third leaves on its own.
        sumQueue_->async([self = shared_from_this(), share, answered] {
            self->total_ += share;
            for (size_t i = 0; i < answered; ++i) {
                self->group_.leave();
            }
        });
    }

    // The item's length when it answered within the request; none when it will answer later.
    std::optional<double> ask(size_t index) {
        const std::shared_ptr<OVMediaItem> item = items_[index];
        auto probe = std::make_shared<Probe>();
        auto self = shared_from_this();
        // The URL is ignored: the length is asked for whether or not one came.
        item->requestPlayURL([self, probe, item](std::optional<fnd::Url>) {
            item->requestDuration([self, probe](double seconds) {
                {
                    std::lock_guard lock(probe->mutex);
                    if (probe->answered) {
                        return;
                    }
                    probe->answered = true;
                    probe->seconds = seconds;
                    // The worker is still in ask, which will return this length to it; adding it
                    // here as well would count it twice.
                    if (!probe->returned) {
                        return;
                    }
                }
                self->sumQueue_->async([self, seconds] {
                    self->total_ += counted(seconds);
                    self->group_.leave();
                });
                self->startWorker();
            });
        });
        // Locked only after the request has returned. Were it held during the request, an answer
        // on this same thread would lock the mutex a second time.
        std::lock_guard lock(probe->mutex);
        probe->returned = true;
        if (!probe->answered) {
            return std::nullopt;
        }
        return probe->seconds;
    }

    const std::vector<std::shared_ptr<OVMediaItem>> items_;
    std::atomic<size_t> next_{0};
    // Touched on sumQueue_ only.
    double total_ = 0;
    const std::shared_ptr<fnd::DispatchQueue> probeQueue_;
    const std::shared_ptr<fnd::DispatchQueue> sumQueue_;
    fnd::DispatchGroup group_;
};

} // namespace

// A missing store or duration queue is replaced by the shared one here, while a missing music
// queue or pause action stays empty and is resolved at each use.
OVLocalLibraryVM::OVLocalLibraryVM(Services services)
    : storeCoordinator_(services.storeCoordinator ? std::move(services.storeCoordinator)
                                                  : OVMusicLocalStoreCoordinator::shared()),
      musicQueue_(std::move(services.musicQueue)), pausePlayback_(std::move(services.pausePlayback)),
      durationQueue_(services.durationQueue ? std::move(services.durationQueue)
                                            : fnd::DispatchQueue::global(fnd::QoS::Default)),
      finderVM_(std::make_shared<OVFinderPickerVM>()) {
    setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
}

OVLocalLibraryVM::~OVLocalLibraryVM() = default;

OVLibraryItem OVLocalLibraryVM::selectedPlaylist() const {
    return selectedPlaylists_.empty() ? nullptr : selectedPlaylists_.front();
}

// Null when there is no delegate or it is of another kind, so callers check before using it.
std::shared_ptr<OVLocalLibraryVMDelegate> OVLocalLibraryVM::localDelegate() const {
    return std::dynamic_pointer_cast<OVLocalLibraryVMDelegate>(delegate());
}

// Works only once a shared_ptr owns the view model, so it must not be called from the constructor.
std::weak_ptr<OVLocalLibraryVM> OVLocalLibraryVM::weakSelf() {
    return std::static_pointer_cast<OVLocalLibraryVM>(shared_from_this());
}

std::shared_ptr<OVMusicPlayerQueue> OVLocalLibraryVM::musicQueue() const {
    return musicQueue_ ? musicQueue_ : OVMusicPlayerQueue::sharedQueue();
}

// Only swaps the token. The read it replaces goes on unless cancelFetchRequest was called first.
void OVLocalLibraryVM::replaceFetchRequest(std::shared_ptr<OVStoreFetchRequest> request) {
    storeFetchRequest_ = std::move(request);
}

void OVLocalLibraryVM::cancelFetchRequest() {
    if (storeFetchRequest_) {
        storeFetchRequest_->setIsCancelled(true);
    }
}

// ---- The load cycle.

void OVLocalLibraryVM::loadRootItems() {
    if (auto target = delegate()) {
        target->didBeginLoading(nullptr);
    }
    auto section = std::make_shared<OVLocalLibraryRootItem>();
    section->setType(OVLocalLibraryRootItemType::root);
    section->setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    section->setIdentifier(std::string(kMyLibrary));
    section->setName(localized(kPlaylistsTitle));
    // The order shown: the section entry, the four fixed lists, then the user's playlists as the
    // store gives them.
    OVLibraryItems fixed{section, fixedList(kAllSongs), fixedList(kRecentlyAdded), fixedList(kRecentlyPlayed),
                         fixedList(kMostPlayed)};
    // The root list keeps a token of its own: a song or playlist read started meanwhile cancels the read it
    // replaces, and the source's list must never be lost that way.
    rootFetchRequest_ = storeCoordinator_->fetchUserPlaylists(
        [weak = weakSelf(), fixed = std::move(fixed)](std::optional<OVMusicLocalStoreCoordinator::Collections> found,
                                                      std::optional<fnd::Error> error) mutable {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // If the read brings nothing, the fixed entries are still delivered, along with the
            // error.
            if (found) {
                fixed.insert(fixed.end(), found->begin(), found->end());
            }
            self->finishRootLoad(std::move(fixed), std::move(error));
        });
}

void OVLocalLibraryVM::selectItem(const OVLibraryItem& item) {
    // The section entry is a heading of the source rather than a list, so choosing it changes
    // nothing.
    if (!item || std::dynamic_pointer_cast<OVLocalLibraryRootItem>(item)) {
        return;
    }
    if (item->isCollection()) {
        // Compares the objects, not their identifiers. Choosing the same one again lets a running
        // total finish.
        if (selectedPlaylist() != item) {
            // Durations asked for the list shown so far are of no use any more.
            durationGeneration_->fetch_add(1);
        }
        selectedPlaylists_ = {item};
    } else {
        selectedMediaItems_ = {item};
    }
    if (auto target = localDelegate()) {
        target->showChildren(item);
    }
}

// A song is played as part of its list, so without a selected list nothing is posted.
void OVLocalLibraryVM::playItem(const OVLibraryItem& item) {
    OVLibraryItem list = selectedPlaylist();
    if (!list) {
        return;
    }
    OVPlayExtension::postPlayTrigger(item, list);
}

void OVLocalLibraryVM::pausePlayback() {
    // A pause action passed in at construction takes precedence over the shared player.
    if (pausePlayback_) {
        pausePlayback_();
    } else if (auto player = OVPlayerVM::shared()) {
        player->pausePlayback();
    }
}

// Forgets the list but keeps the selected songs. Totals are made stale only if a list was
// selected.
void OVLocalLibraryVM::reset() {
    if (!selectedPlaylists_.empty()) {
        durationGeneration_->fetch_add(1);
    }
    selectedPlaylists_.clear();
}

OVMusicLibraryVM::LoadRequest OVLocalLibraryVM::makeLoadRequest(const OVLibraryItem& parent) {
    if (!parent) {
        return nullptr;
    }
    beginLoad(parent);
    cancelFetchRequest();
    const std::string identifier = parent->identifier();
    // Holds the parent itself, so the songs are delivered for the entry they were asked for even
    // if the selection has moved on.
    auto finish = [weak = weakSelf(), parent](std::optional<OVLibraryItems> songs, std::optional<fnd::Error> error) {
        if (auto self = weak.lock()) {
            self->finishLoad(std::move(songs), parent, std::move(error));
        }
    };
    auto mediaDone = [finish](std::optional<OVMusicLocalStoreCoordinator::MediaItems> songs,
                              std::optional<fnd::Error> error) { finish(libraryItems(std::move(songs)), error); };
    // This read's items are passed on as they come; the others answer with media items, which
    // mediaDone converts first.
    if (identifier == kRecentlyAdded) {
        replaceFetchRequest(storeCoordinator_->fetchRecentlyAdded(
            OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem, std::nullopt,
            [finish](std::optional<OVMusicLocalStoreCoordinator::Items> songs, std::optional<fnd::Error> error) {
                finish(std::move(songs), std::move(error));
            }));
    } else if (identifier == kRecentlyPlayed) {
        replaceFetchRequest(storeCoordinator_->fetchRecentlyPlayed(std::nullopt, mediaDone));
    } else if (identifier == kMostPlayed) {
        replaceFetchRequest(storeCoordinator_->fetchMostPlayed(std::nullopt, mediaDone));
    } else {
        replaceFetchRequest(storeCoordinator_->fetchSmartCollections(identifier, mediaDone));
    }
    // The read is already under way, so there is no request left for the caller to run.
    return nullptr;
}

bool OVLocalLibraryVM::showsEmptyPlaceholder() {
    OVLibraryItem list = selectedPlaylist();
    return list && !isAutomaticList(list->identifier());
}

// ---- Sort order, playlists, durations.

bool OVLocalLibraryVM::allowsReordering() {
    // The first test also ensures that a list is selected, so it must stay ahead of the
    // dereference.
    return showsEmptyPlaceholder() && selectedPlaylist()->identifier() != kAllSongs && playlistSortType() == 2;
}

// The completion goes to the store as it is, so unlike the loads above it runs even if the view
// model is gone.
void OVLocalLibraryVM::fetchPlaylists(PlaylistsCompletion completion) {
    cancelFetchRequest();
    replaceFetchRequest(storeCoordinator_->fetchUserPlaylists(std::move(completion)));
}

int64_t OVLocalLibraryVM::playlistSortType() {
    OVLibraryItem list = selectedPlaylist();
    if (!list) {
        return 0;
    }
    return OVMusicLocalStoreCoordinator::sortTypeFor(list->identifier());
}

void OVLocalLibraryVM::setPlaylistSortType(int64_t sortType) {
    OVLibraryItem list = selectedPlaylist();
    // Accepts 0, 1 and 2; anything else, such as -1 or 3, leaves the stored order and the list
    // alone.
    if (!list || sortType < 0 || sortType > 2) {
        return;
    }
    // The whole dictionary is read, changed in one entry and written back, which keeps the orders
    // of the other lists.
    fnd::Dictionary sortTypes = OVDefaults::sharedDefaults()->playlistSortType().value_or(fnd::Dictionary{});
    sortTypes[list->identifier()] = fnd::Value(sortType);
    fnd::UserDefaults::standardUserDefaults()->setObject(kPlaylistSortTypeKey, fnd::Value(std::move(sortTypes)));
    cancelFetchRequest();
    reloadList(list, sortType);
}

void OVLocalLibraryVM::reloadList(const OVLibraryItem& list, std::optional<int64_t> sortType) {
    auto done = [weak = weakSelf(), list](std::optional<OVMusicLocalStoreCoordinator::MediaItems> songs,
                                          std::optional<fnd::Error> error) {
        if (auto self = weak.lock()) {
            self->finishLoad(libraryItems(std::move(songs)), list, std::move(error));
        }
    };
    std::optional<std::string> identifier;
    // All Songs is asked for by passing no identifier.
    if (list->identifier() != kAllSongs) {
        identifier = list->identifier();
    }
    // Types 0 and 1 use the sorted read; type 2, or none given, takes the list as the store
    // returns it.
    if (sortType && *sortType != 2) {
        replaceFetchRequest(storeCoordinator_->fetchSortedMediaItems(std::move(identifier), *sortType, done));
    } else {
        replaceFetchRequest(storeCoordinator_->fetchSmartCollections(std::move(identifier), done));
    }
}

void OVLocalLibraryVM::totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) {
    // fetch_add returns the old value, hence the + 1: a counter at 4 becomes 5 and this request is
    // 5. The next request makes it 6, and the total for 5 is dropped.
    const uint64_t generation = durationGeneration_->fetch_add(1) + 1;
    std::vector<std::shared_ptr<OVMediaItem>> media;
    media.reserve(items.size());
    for (const OVLibraryItem& item : items) {
        // Entries that are not songs are left out and add nothing to the total.
        if (auto song = std::dynamic_pointer_cast<OVMediaItem>(item)) {
            media.push_back(std::move(song));
        }
    }
    auto run = std::make_shared<DurationRun>(std::move(media), durationQueue_);
    run->start([weak = weakSelf(), counter = durationGeneration_, generation,
                completion = std::move(completion)](double total) {
        std::string text = OVUtilities::formatDurationText(total);
        fnd::DispatchQueue::main()->async([weak, counter, generation, completion, text = std::move(text)] {
            // Checked on the main queue just before the handover, so a change made while the total
            // was being added up still counts. The completion of an overtaken request is never
            // called.
            if (!weak.lock() || counter->load() != generation || !completion) {
                return;
            }
            completion(text);
        });
    });
}
