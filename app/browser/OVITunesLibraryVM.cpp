/*
 * Serves the Music library as a browser source: a root header with its playlists, the songs of the
 * selected playlist, and play, pause and total-length requests. loadRootItems reports the list
 * after a delay; later row changes arrive by notification and refresh it at a limited pace.
 * sourceItems_ holds the newest lists behind the header, and makeLoadRequest looks there before
 * showing songs. Callbacks that need the object hold it weakly, so a shared_ptr must own it.
 */
#include "app/browser/OVITunesLibraryVM.h"

#include "app/browser/OVLocalLibraryVM.h"
#include "app/core/OVUtilities.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/music/OVPlayExtension.h"
#include "app/musicviews/OVPlayerVM.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <mutex>

namespace {

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// What the durations add up to, shared by the items' answers (which may come on any thread).
struct DurationSum {
    std::mutex mutex;
    double seconds = 0;

    void add(double value) {
        // A length that is not a number would poison the whole total.
        if (!std::isfinite(value) || value <= 0) {
            return;
        }
        std::lock_guard lock(mutex);
        seconds += value;
    }
    double total() {
        std::lock_guard lock(mutex);
        return seconds;
    }
};

} // namespace

OVITunesLibraryVM::OVITunesLibraryVM(Services services) : services_(std::move(services)) {
    setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    // totalDuration uses the queue without a check, so one must be set from here on.
    if (!services_.workQueue) {
        services_.workQueue = fnd::DispatchQueue::global(fnd::QoS::Default);
    }
}

OVITunesLibraryVM::~OVITunesLibraryVM() = default;

// shared_from_this needs an owning shared_ptr, so the constructor and destructor must not call
// this.
std::weak_ptr<OVITunesLibraryVM> OVITunesLibraryVM::weakSelf() {
    return std::static_pointer_cast<OVITunesLibraryVM>(shared_from_this());
}

// Fetched on first use rather than in the constructor, because the observer needs weakSelf. A null
// library is not remembered: the next call asks again.
std::shared_ptr<OViTunesLibrary> OVITunesLibraryVM::iTunesLibrary() {
    if (!iTunesLibrary_) {
        iTunesLibrary_ = services_.library ? services_.library() : OViTunesLibrary::shared();
        if (iTunesLibrary_) {
            // The observation is this object's own member; a strong capture in its closure could
            // keep both alive for good.
            rowsObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
                OViTunesLibrary::kRowsDidChangeNotification, iTunesLibrary_.get(), nullptr,
                [weak = weakSelf()](const fnd::NotificationCenter::Notification& notification) {
                    if (auto self = weak.lock()) {
                        self->scanEnded_ = notification.userInfo[OViTunesLibrary::kFinishedKey].boolValue();
                        self->libraryRowsDidChange();
                    }
                });
        }
    }
    return iTunesLibrary_;
}

std::shared_ptr<OVLocalLibraryRootItem> OVITunesLibraryVM::makeRootItem() const {
    const int version = services_.systemVersion.value_or(kPlatformVersion);
    auto root = std::make_shared<OVLocalLibraryRootItem>();
    root->setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    root->setName(localized(version >= kMusicTitleSince ? kMusicTitle : kITunesMusicTitle));
    root->setType(OVLocalLibraryRootItemType::root);
    root->setIdentifier(std::string(kMyLibrary));
    return root;
}

// ---- The root list.

void OVITunesLibraryVM::loadRootItems() {
    // Each load takes a new number, and late answers carrying an older one are dropped. If two
    // quick calls take 1 and 2, only load 2 reports.
    const uint64_t generation = ++rootGeneration_;
    std::shared_ptr<OViTunesLibrary> library = iTunesLibrary();
    if (library) {
        library->reload();
    }
    if (auto target = delegate()) {
        target->didBeginLoading(nullptr);
    }
    // A reload shows the library as it is now: the rows of the last load are not kept.
    sourceItems_.clear();
    // The header stays at index 0: showRefreshedPlaylists keeps that entry and replaces all behind
    // it.
    sourceItems_.push_back(makeRootItem());
    // Without a library nothing would ever answer the playlist request; the section still reports, with its
    // header alone, so the controller's count of sources completes.
    if (!library || !library->hasLibrary()) {
        reportSourcesLater(generation);
        return;
    }
    library->fetchPlaylists([weak = weakSelf(), generation](std::optional<OViTunesLibrary::Playlists> playlists) {
        // The cache answers on the calling thread, a read on the main queue: the report goes from the main queue.
        fnd::DispatchQueue::main()->async([weak, generation, playlists = std::move(playlists)] {
            auto self = weak.lock();
            // A newer load has already cleared the list; adding this older answer as well could
            // show the playlists twice.
            if (!self || generation != self->rootGeneration_) {
                return;
            }
            if (playlists) {
                self->sourceItems_.insert(self->sourceItems_.end(), playlists->begin(), playlists->end());
            }
            self->reportSourcesLater(generation);
        });
    });
}

// Reports the root list after the delay if its load is still the newest, then lets through a row
// change that had to wait for the first report.
void OVITunesLibraryVM::reportSourcesLater(uint64_t generation) {
    fnd::DispatchQueue::main()->after(kSourcesReportDelay, [weak = weakSelf(), generation] {
        auto self = weak.lock();
        if (!self || generation != self->rootGeneration_) {
            return;
        }
        self->finishRootLoad(self->sourceItems_, std::nullopt);
        // Set before the pending check, since libraryRowsDidChange only marks a change as pending
        // until this is true.
        self->rootReported_ = true;
        if (self->refreshPending_) {
            self->libraryRowsDidChange();
        }
    });
}

// Merges row changes: one refresh runs at a time, and changes that come before the first report,
// during a refresh or in the pause after it leave a single pending mark. Three changes during one
// refresh cause one more refresh, not three.
void OVITunesLibraryVM::libraryRowsDidChange() {
    std::shared_ptr<OViTunesLibrary> library = iTunesLibrary();
    if (!rootReported_ || refreshing_ || !library || !library->hasLibrary()) {
        refreshPending_ = true;
        return;
    }
    refreshing_ = true;
    // Cleared before the fetch, so a change arriving while it runs sets the mark again and is not
    // lost.
    refreshPending_ = false;
    library->fetchPlaylists([weak = weakSelf()](std::optional<OViTunesLibrary::Playlists> playlists) {
        fnd::DispatchQueue::main()->async([weak, playlists = std::move(playlists)] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // An absent answer leaves the lists as they are; the steps below still run, or
            // refreshing_ would stay set and block later refreshes.
            if (playlists) {
                self->showRefreshedPlaylists(*playlists);
            }
            // A pending change means another refresh is due, so the pace is reset and memory given
            // back only after the last one.
            if (self->scanEnded_ && !self->refreshPending_) {
                // A scan's reads and refreshes free far more than the list keeps; the allocator keeps it all
                // unless asked.
                self->refreshInterval_ = kRowsRefreshInterval;
                fnd::DispatchQueue::global(fnd::QoS::Default)->async([] { ::malloc_trim(0); });
            }
            // Each refresh reads and shows every row: while a big folder is scanned they come at a slowing pace.
            const double interval = self->refreshInterval_;
            if (!self->scanEnded_) {
                // The current pause was read before the doubling: starting at 1 with a longest of
                // 8, the pauses would be 1, 2, 4, 8, 8.
                self->refreshInterval_ = std::min(2 * interval, kLongestRowsRefreshInterval);
            }
            fnd::DispatchQueue::main()->after(interval, [weak] {
                if (auto later = weak.lock()) {
                    later->refreshing_ = false;
                    if (later->refreshPending_) {
                        later->libraryRowsDidChange();
                    }
                }
            });
        });
    });
}

void OVITunesLibraryVM::showRefreshedPlaylists(const OViTunesLibrary::Playlists& playlists) {
    auto sameIdentifier = [](const OVLibraryItem& item, const std::shared_ptr<OViTunesPlaylistCollection>& list) {
        return item && list && item->identifier() == list->identifier();
    };
    // The one extra entry is the header. The size test must come first, because std::equal walks
    // the length of playlists and would run past a shorter sourceItems_. The same playlists in
    // another order count as a change.
    const bool sameLists =
        sourceItems_.size() == playlists.size() + 1 &&
        std::equal(playlists.begin(), playlists.end(), sourceItems_.begin() + 1,
                   [&](const auto& list, const OVLibraryItem& item) { return sameIdentifier(item, list); });
    sourceItems_.resize(1);
    // Stored before the selected list is shown again below, because makeLoadRequest searches
    // sourceItems_.
    sourceItems_.insert(sourceItems_.end(), playlists.begin(), playlists.end());
    // The outline is rebuilt only when playlists came or went; its entries otherwise lead to the newest lists
    // through makeLoadRequest.
    if (!sameLists) {
        finishRootLoad(sourceItems_, std::nullopt);
    }
    for (const auto& list : playlists) {
        if (sameIdentifier(selectedParentItem_, list)) {
            makeLoadRequest(list);
            break;
        }
    }
}

// ---- Selection, loading, playing.

void OVITunesLibraryVM::selectItem(const OVLibraryItem& item) {
    if (!item) {
        return;
    }
    // Of the root items only the one identified as kAlbums goes on to the base class; items of
    // other types pass.
    if (auto root = std::dynamic_pointer_cast<OVLibraryRootItem>(item); root && root->itemIdentifier() != kAlbums) {
        return;
    }
    OVMusicLibraryVM::selectItem(item);
}

// Answers at once from rows the collection already holds, so finishLoad runs inside this call and
// the returned request is null. A parent that is not an item collection also gives null, but
// reports nothing and keeps the selection.
OVMusicLibraryVM::LoadRequest OVITunesLibraryVM::makeLoadRequest(const OVLibraryItem& parent) {
    auto collection = std::dynamic_pointer_cast<OViTunesItemCollection>(parent);
    if (!collection) {
        return nullptr;
    }
    // The outline's entry may be older than the rows read since: the newest list of that name is the one shown.
    for (const OVLibraryItem& item : sourceItems_) {
        auto newer = std::dynamic_pointer_cast<OViTunesItemCollection>(item);
        if (newer && newer != collection && newer->identifier() == collection->identifier()) {
            collection = std::move(newer);
            break;
        }
    }
    selectedParentItem_ = collection;
    const std::optional<OViTunesItemCollection::Items>& items = collection->itemCollection();
    fnd::Log::debug("OVITunesLibraryVM",
                    "shows " + std::to_string(items ? items->size() : 0) + " songs of " + collection->identifier());
    // The songs come from the newest list, but the load is reported for the parent that was asked
    // for. An absent collection is passed on as none, not as an empty list.
    finishLoad(items ? std::optional<OVLibraryItems>(OVLibraryItems(items->begin(), items->end())) : std::nullopt,
               parent, std::nullopt);
    return nullptr;
}

void OVITunesLibraryVM::playItem(const OVLibraryItem& item) {
    if (!item) {
        return;
    }
    OVPlayExtension::postPlayTrigger(item, selectedParentItem_);
}

void OVITunesLibraryVM::pausePlayback() {
    // A pause function given in the services takes the place of the shared player; with neither,
    // nothing happens.
    if (services_.pausePlayback) {
        services_.pausePlayback();
    } else if (auto player = OVPlayerVM::shared()) {
        player->pausePlayback();
    }
}

// ---- The column's action source.

void OVITunesLibraryVM::fetchPlaylists(PlaylistsCompletion completion) {
    if (auto local = localLibraryVM()) {
        local->fetchPlaylists(std::move(completion));
    }
}

void OVITunesLibraryVM::totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) {
    std::vector<std::shared_ptr<OVMediaItem>> media;
    media.reserve(items.size());
    for (const OVLibraryItem& item : items) {
        if (auto song = std::dynamic_pointer_cast<OVMediaItem>(item)) {
            media.push_back(std::move(song));
        }
    }
    services_.workQueue->async([media = std::move(media), completion = std::move(completion)] {
        auto sum = std::make_shared<DurationSum>();
        fnd::DispatchGroup group;
        for (const std::shared_ptr<OVMediaItem>& song : media) {
            // Entered before the request, because the answer may come before requestDuration
            // returns and a leave must not precede its enter.
            group.enter();
            // An item that answered twice must not leave the group twice.
            auto answered = std::make_shared<std::once_flag>();
            song->requestDuration([sum, group, answered](double seconds) mutable {
                std::call_once(*answered, [&] {
                    sum->add(seconds);
                    group.leave();
                });
            });
        }
        // Waits for one answer from each song, then formats the sum on the main queue; with no
        // songs the total is 0.
        group.notify(fnd::DispatchQueue::main(), [sum, completion] {
            if (completion) {
                completion(OVUtilities::formatDurationText(sum->total()));
            }
        });
    });
}
