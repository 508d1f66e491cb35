#include "app/music/OVMusicQueuePersistence.h"

#include "app/media/OVDataStoreMediaCollection.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

using Queue = OVMusicPlayerQueue;
using List = OVMusicPlayerQueue::List;
using Item = OVMusicPlayerQueue::Item;
using Items = OVMusicPlayerQueue::Items;
using Collection = OVMusicPlayerQueue::Collection;
using Records = std::vector<OVMixedSourceRecord>;
using Coordinator = OVMusicLocalStoreCoordinator;
using ItemsById = std::unordered_map<std::string, Item>;

// The order of the restore and of the save.
constexpr std::array<List, 3> kLists = {List::previous, List::upNext, List::userUpNext};

const char* collectionIdentifier(List list) {
    switch (list) {
    case List::previous:
        return Coordinator::kPreviousItemsQueue;
    case List::upNext:
        return Coordinator::kUpNextQueue;
    case List::userUpNext:
        return Coordinator::kUserUpNextQueue;
    }
    return Coordinator::kUpNextQueue;
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

std::optional<std::string> storedString(const char* key) {
    const fnd::Value value = defaults()->object(key);
    if (const std::string* text = value.asString()) {
        return *text;
    }
    return std::nullopt;
}

// A stored source: 0 is stored when the key is missing; a value of another type, or outside 0...4 (so also one
// that does not fit 16 bits), is no source.
std::optional<OVMusicDataStoreType> storedSource(const char* key) {
    const fnd::Value value = defaults()->object(key);
    if (value.isNull()) {
        defaults()->setInteger(key, 0);
        return OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
    }
    if (!value.isInteger()) {
        return std::nullopt;
    }
    return musicDataStoreTypeFromRaw(value.intValue());
}

Records entriesOf(const Items& items) {
    Records entries;
    entries.reserve(items.size());
    for (const Item& item : items) {
        if (item) {
            entries.push_back({item->identifier(), rawValue(item->mediaSource())});
        }
    }
    return entries;
}

// Resolves a stored list to its items in the entries' order, unresolved entries left out, and hands them to `done`
// on the main queue. All local entries are read in one store request, never one wait per entry: a long list costs
// one query and one pass over the library's songs.
void resolveEntries(const std::shared_ptr<Coordinator>& coordinator, Records entries, std::function<void(Items)> done) {
    std::vector<std::string> localIds;
    std::unordered_set<std::string> seenLocal;
    std::unordered_set<std::string> libraryIds;
    for (const OVMixedSourceRecord& entry : entries) {
        if (entry.mediaId.empty()) {
            continue;
        }
        if (entry.mediaSource == 0) {
            if (seenLocal.insert(entry.mediaId).second) {
                localIds.push_back(entry.mediaId);
            }
        } else {
            libraryIds.insert(entry.mediaId);
        }
    }
    auto finish = [entries = std::move(entries), done = std::move(done)](ItemsById local, ItemsById library) {
        Items items;
        items.reserve(entries.size());
        for (const OVMixedSourceRecord& entry : entries) {
            const ItemsById& found = entry.mediaSource == 0 ? local : library;
            if (auto item = found.find(entry.mediaId); item != found.end()) {
                items.push_back(item->second);
            }
        }
        done(std::move(items));
    };
    // Then the Music library's entries, all in one lookup.
    auto withLibrary = [libraryIds = std::vector<std::string>(libraryIds.begin(), libraryIds.end()),
                        finish = std::move(finish)](ItemsById local) mutable {
        if (libraryIds.empty()) {
            finish(std::move(local), {});
            return;
        }
        OVMusicEnvironment::shared().findMusicLibrarySongs(
            std::move(libraryIds), [finish = std::move(finish), local = std::move(local)](ItemsById library) mutable {
                finish(std::move(local), std::move(library));
            });
    };
    if (localIds.empty() || !coordinator) {
        fnd::DispatchQueue::main()->async([withLibrary = std::move(withLibrary)]() mutable { withLibrary({}); });
        return;
    }
    coordinator->fetchMediaItems(std::move(localIds),
                                 [withLibrary = std::move(withLibrary)](std::optional<Coordinator::MediaItems> items,
                                                                        std::optional<fnd::Error>) mutable {
                                     ItemsById local;
                                     for (Item& item : items.value_or(Coordinator::MediaItems{})) {
                                         if (item) {
                                             local.emplace(item->identifier(), std::move(item));
                                         }
                                     }
                                     withLibrary(std::move(local));
                                 });
}

// Hands the collection's stored entries to `done` on the main queue, read on the store queue: a long list's archive
// takes longer to decode than the main thread may spend on the whole restore.
void readEntries(const std::shared_ptr<Coordinator>& coordinator, std::shared_ptr<OVDataStoreItemCollection> collection,
                 std::function<void(Records)> done) {
    coordinator->dispatchQueue()->async(
        [weak = std::weak_ptr<Coordinator>(coordinator), collection = std::move(collection), done = std::move(done)] {
            std::shared_ptr<Coordinator> store = weak.lock();
            if (!store) {
                return;
            }
            Records entries;
            if (collection) {
                store->privateObjectContext()->performBlockAndWait(
                    [&] { entries = collection->orderedMixedSourceList().value_or(Records{}); });
            }
            fnd::DispatchQueue::main()->async(
                [done = std::move(done), entries = std::move(entries)]() mutable { done(std::move(entries)); });
        });
}

// Per queue, main thread only: the number of the latest change, so that only the save planned after the last change
// runs, and each list's entries as last handed to the store, so that a save writes only the lists that changed. A
// queue gone leaves its entry behind; its planned saves find it gone through their weak handle.
struct SaveState {
    uint64_t changes = 0;
    std::array<std::optional<Records>, kLists.size()> written;
};

SaveState& saveState(const Queue& queue) {
    static auto* states = new std::unordered_map<const Queue*, SaveState>();
    return (*states)[&queue];
}

size_t indexOf(List list) {
    for (size_t index = 0; index < kLists.size(); ++index) {
        if (kLists[index] == list) {
            return index;
        }
    }
    return 0;
}

} // namespace

void OVMusicQueuePersistence::restore(OVMusicPlayerQueue& queue) {
    OVDefaults::sharedDefaults();
    if (std::optional<std::string> identifier = storedString(OVMusicPlayerQueue::kActiveItemKey)) {
        fetchActiveItem(queue, *identifier);
    }
    for (List list : kLists) {
        loadList(queue, list);
    }
    if (std::optional<std::string> identifier = storedString(OVMusicPlayerQueue::kActiveCollectionKey)) {
        restoreActiveCollection(queue, *identifier);
    }
}

void OVMusicQueuePersistence::save(OVMusicPlayerQueue& queue) {
    ++saveState(queue).changes;
    writeLists(queue, true);
}

void OVMusicQueuePersistence::listsChanged(OVMusicPlayerQueue& queue) {
    const uint64_t change = ++saveState(queue).changes;
    fnd::DispatchQueue::main()->after(kSaveDelay, [weak = queue.weak_from_this(), change] {
        std::shared_ptr<Queue> strong = weak.lock();
        if (strong && saveState(*strong).changes == change) {
            writeLists(*strong, false);
        }
    });
}

void OVMusicQueuePersistence::rememberActiveItem(const std::shared_ptr<OVMediaItem>& item) {
    if (!item) {
        defaults()->removeObject(OVMusicPlayerQueue::kActiveItemKey);
        defaults()->removeObject(kActiveItemSourceKey);
        return;
    }
    defaults()->setString(OVMusicPlayerQueue::kActiveItemKey, item->identifier());
    defaults()->setInteger(kActiveItemSourceKey, rawValue(item->mediaSource()));
}

void OVMusicQueuePersistence::fetchActiveItem(OVMusicPlayerQueue& queue, const std::string& identifier) {
    // The item's own source when it was recorded; older versions only kept the active collection's.
    const std::optional<OVMusicDataStoreType> source =
        defaults()->object(kActiveItemSourceKey).isNull() ? storedSource(OVMusicPlayerQueue::kActiveCollectionSourceKey)
                                                          : storedSource(kActiveItemSourceKey);
    auto play = [weak = queue.weak_from_this()](const std::shared_ptr<OVDataStoreItem>& found) {
        std::shared_ptr<Queue> strong = weak.lock();
        auto item = std::dynamic_pointer_cast<OVMediaItem>(found);
        if (!strong || !item) {
            return;
        }
        // Something the user started meanwhile (a song, an opened file, a station) stays.
        std::shared_ptr<OVMusicPlayQueueDelegate> player = strong->delegate();
        if (strong->currentPlayingItem_ || (player && player->activeMediaItem())) {
            return;
        }
        strong->playItem(std::move(item));
    };
    if (source == OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        if (const std::shared_ptr<Coordinator>& coordinator = queue.localStoreCoordinator()) {
            coordinator->fetchCollection(identifier, OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem,
                                         [play = std::move(play)](std::shared_ptr<OVDataStoreItem> found,
                                                                  std::optional<fnd::Error>) { play(found); });
        }
        return;
    }
    // Without a Music library nothing is asked: its lookups would never answer.
    if (!OVMusicEnvironment::shared().hasMusicLibrary()) {
        return;
    }
    OVMusicEnvironment::shared().findMusicLibrarySongs(
        {identifier}, [identifier, play = std::move(play)](ItemsById songs) {
            if (auto song = songs.find(identifier); song != songs.end()) {
                play(song->second);
            }
        });
}

void OVMusicQueuePersistence::loadList(OVMusicPlayerQueue& queue, OVMusicPlayerQueue::List list) {
    // A list attached already is live: its items and its stored entries move together, so reading it back would
    // only undo the changes made since.
    if (queue.playList(list)) {
        return;
    }
    std::shared_ptr<Coordinator> coordinator = queue.localStoreCoordinator();
    if (!coordinator) {
        return;
    }
    const std::string identifier = collectionIdentifier(list);
    coordinator->fetchCollection(
        identifier, OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
        [weak = queue.weak_from_this(), weakStore = std::weak_ptr<Coordinator>(coordinator), list,
         identifier](std::shared_ptr<OVDataStoreItem> found, std::optional<fnd::Error>) {
            std::shared_ptr<Queue> strong = weak.lock();
            std::shared_ptr<Coordinator> store = weakStore.lock();
            if (!strong || !store) {
                return;
            }
            if (found) {
                auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(found);
                readEntries(store, collection, [weak, weakStore, list, collection](Records entries) {
                    if (std::shared_ptr<Coordinator> store = weakStore.lock()) {
                        resolveEntries(store, entries, [weak, list, collection, entries](Items restored) {
                            if (std::shared_ptr<Queue> queue = weak.lock()) {
                                attachList(*queue, list, collection, entries, std::move(restored));
                            }
                        });
                    }
                });
                return;
            }
            auto made = std::make_shared<OVDefaultItemCollection>();
            made->setIdentifier(identifier);
            made->setItemName(identifier);
            made->setCollectionType(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
            made->setMediaSource(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
            made->setOrderedMixedSourceList(Records{});
            store->addMediaItems(nullptr, {made}, false, [weak, list, made](std::optional<fnd::Error>) {
                if (std::shared_ptr<Queue> queue = weak.lock()) {
                    attachList(*queue, list, made, {}, {});
                }
            });
        });
}

void OVMusicQueuePersistence::attachList(OVMusicPlayerQueue& queue, OVMusicPlayerQueue::List list,
                                         std::shared_ptr<OVDataStoreItemCollection> collection,
                                         std::vector<OVMixedSourceRecord> stored,
                                         std::vector<std::shared_ptr<OVMediaItem>> restored) {
    if (!collection || queue.playList(list)) {
        return;
    }
    // The queue works on a copy in memory, so that an edit of a long list costs no archive on the main thread; the
    // saves write it into the store's own collection, found by identifier.
    auto twin = std::make_shared<OVDefaultItemCollection>();
    twin->setIdentifier(collection->identifier());
    twin->setItemName(collection->name());
    twin->setCollectionType(collection->collectionType());
    twin->setMediaSource(collection->mediaSource());
    saveState(queue).written[indexOf(list)] = stored;

    // Until now the list's edits changed only its items; they stay, after the restored ones, and join the stored
    // entries in the same step.
    Items& items = queue.orderedItems(list);
    Items added = std::move(items);
    items = std::move(restored);
    items.insert(items.end(), added.begin(), added.end());
    Records addedEntries = entriesOf(added);
    stored.insert(stored.end(), addedEntries.begin(), addedEntries.end());
    twin->setOrderedMixedSourceList(std::move(stored));
    queue.playList(list) = twin;
    if (!added.empty()) {
        listsChanged(queue);
    }
}

void OVMusicQueuePersistence::restoreActiveCollection(OVMusicPlayerQueue& queue, const std::string& identifier) {
    const std::optional<OVMusicDataStoreType> source = storedSource(OVMusicPlayerQueue::kActiveCollectionSourceKey);
    if (source == OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        const std::shared_ptr<Coordinator>& coordinator = queue.localStoreCoordinator();
        if (!coordinator) {
            return;
        }
        coordinator->fetchCollection(identifier, OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
                                     [weak = queue.weak_from_this(), identifier](std::shared_ptr<OVDataStoreItem> found,
                                                                                 std::optional<fnd::Error>) {
                                         if (std::shared_ptr<Queue> queue = weak.lock()) {
                                             applyFetchedActiveCollection(
                                                 *queue, std::dynamic_pointer_cast<OVDataStoreItemCollection>(found),
                                                 identifier);
                                         }
                                     });
        return;
    }
    if (source == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
        if (const auto& lookUp = OVMusicEnvironment::shared().musicLibraryCollection) {
            lookUp(identifier,
                   [weak = queue.weak_from_this(), identifier](std::shared_ptr<OVDataStoreItemCollection> found) {
                       if (std::shared_ptr<Queue> queue = weak.lock()) {
                           applyFetchedActiveCollection(*queue, std::move(found), identifier);
                       }
                   });
            return;
        }
        // Without a Music library its collections are not to be had: nothing is found there.
        fnd::DispatchQueue::main()->async([weak = queue.weak_from_this(), identifier] {
            if (std::shared_ptr<Queue> queue = weak.lock()) {
                applyFetchedActiveCollection(*queue, nullptr, identifier);
            }
        });
    }
}

void OVMusicQueuePersistence::applyFetchedActiveCollection(OVMusicPlayerQueue& queue,
                                                           std::shared_ptr<OVDataStoreItemCollection> collection,
                                                           const std::string& identifier) {
    // A collection the user chose meanwhile stays.
    if (queue.activeCollection_) {
        return;
    }
    if (collection) {
        queue.setActiveCollection(std::move(collection));
        return;
    }
    if (queue.currentPlayingItem_ &&
        queue.currentPlayingItem_->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
        // Only the Music library could name this one, and it has no such list (or there is no library).
        return;
    }
    // Pseudo-collections such as "All Songs" live in no store; they come back under their own name.
    auto named = std::make_shared<OVDefaultItemCollection>();
    named->setIdentifier(identifier);
    named->setItemName(fnd::Bundle::main()->localizedString(identifier));
    named->setOrderedMixedSourceList(Records{});
    queue.setActiveCollection(std::move(named));
}

void OVMusicQueuePersistence::writeLists(OVMusicPlayerQueue& queue, bool wait) {
    struct Write {
        std::string identifier;
        Records entries;
    };
    std::vector<Write> writes;
    SaveState& state = saveState(queue);
    bool attached = false;
    for (size_t index = 0; index < kLists.size(); ++index) {
        const Collection& collection = queue.playList(kLists[index]);
        if (!collection) {
            continue;
        }
        attached = true;
        std::optional<Records> entries = collection->orderedMixedSourceList();
        if (!entries || entries == state.written[index]) {
            continue;
        }
        state.written[index] = entries;
        writes.push_back({collection->identifier(), std::move(*entries)});
    }
    if (!attached) {
        // A restore still reading on the store's queue must not outlive the save at the end: the program (or a test)
        // goes right after it. No store is opened just to wait for.
        if (wait && queue.localStoreCoordinator_) {
            queue.localStoreCoordinator_->dispatchQueue()->sync([] {});
        }
        return;
    }
    std::shared_ptr<Coordinator> coordinator = queue.localStoreCoordinator();
    if (!coordinator) {
        return;
    }
    // Archived and saved on the store's queue; the save at the end waits for it, and so for any earlier one still
    // running, before the program goes.
    auto write = [weak = std::weak_ptr<Coordinator>(coordinator), writes = std::move(writes)] {
        std::shared_ptr<Coordinator> store = weak.lock();
        if (!store || writes.empty()) {
            return;
        }
        for (const Write& list : writes) {
            store->fetchCollectionSync(
                list.identifier, [&](const Coordinator::Object& object, std::optional<fnd::Error>) {
                    if (object) {
                        OVDataStoreMediaCollection(object).setOrderedMixedSourceList(list.entries);
                    }
                });
        }
        store->saveContext();
    };
    if (wait) {
        coordinator->dispatchQueue()->sync(write);
    } else {
        coordinator->dispatchQueue()->async(std::move(write));
    }
}
