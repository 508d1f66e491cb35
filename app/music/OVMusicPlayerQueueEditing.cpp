/*
 * Edits the three lists of a music queue (user up next, up next and previous) and rewrites the
 * ordered record list of the matching playlist where there is one. Additions to the two up-next
 * lists first pass through a batch step that makes local files known to the store, so they can
 * finish after the call returns. Records and listed items are matched by identifier and
 * occurrence, because a record list may hold entries with no listed item. Reloading an active
 * collection fetches its items, splits them around the current item into previous and up next, and
 * feeds the second part through the same append path. Callbacks hold the queue weakly and do
 * nothing once it is gone.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace {

// The record keeps only the identifier and the raw source value, which is all the playlists need
// to name an item. The item must not be null.
OVMixedSourceRecord entryFor(const std::shared_ptr<OVMediaItem>& item) {
    return OVMixedSourceRecord{item->identifier(), rawValue(item->mediaSource())};
}

// Gives one record per item in the same order, duplicates included, so occurrence counts agree
// between a list and the records made from it.
std::vector<OVMixedSourceRecord> entriesFor(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    std::vector<OVMixedSourceRecord> entries;
    entries.reserve(items.size());
    for (const auto& item : items) {
        entries.push_back(entryFor(item));
    }
    return entries;
}

OVMusicLocalStoreCoordinator::Items storeItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    return OVMusicLocalStoreCoordinator::Items(items.begin(), items.end());
}

// Decides which items resolveBatch has to look up in the store; the others count as resolved at
// once.
bool isLocal(const std::shared_ptr<OVMediaItem>& item) {
    return item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
}

// Which occurrence of its identifier the element at `position` is (0 for the first).
size_t occurrenceAt(const std::vector<std::shared_ptr<OVMediaItem>>& items, size_t position) {
    // The position must lie inside the list, since its element is read before any check. For
    // identifiers A, B, A, position 2 gives 1 and position 0 gives 0.
    const std::string identifier = items[position]->identifier();
    size_t occurrence = 0;
    for (size_t i = 0; i < position; ++i) {
        if (items[i]->identifier() == identifier) {
            ++occurrence;
        }
    }
    return occurrence;
}

// The position of that occurrence of the identifier in a record list; none when the list holds fewer. Entries of
// items a restore did not find carry identifiers no listed item has, so they are passed over.
std::optional<size_t> entryPosition(const std::vector<OVMixedSourceRecord>& entries, const std::string& identifier,
                                    size_t occurrence) {
    // Each match uses up one occurrence until none is left to skip. With entries A, X, A and
    // occurrence 1, the first A lowers the count to 0 and the second returns position 2.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].mediaId == identifier) {
            if (occurrence == 0) {
                return i;
            }
            --occurrence;
        }
    }
    return std::nullopt;
}

} // namespace

// ---- Appends.

void OVMusicPlayerQueue::resolveBatch(const Items& items,
                                      std::function<void(Items, std::vector<OVMixedSourceRecord>)> commit) {
    // One batch per call: the items keep their input order whatever order the store answers in, and the batch
    // commits once, when the last one is known to the store.
    struct Batch {
        // Counts the items not yet resolved. It starts at the full batch size before any lookup is
        // issued, so an item that resolves immediately cannot trigger the commit early.
        size_t pending = 0;
        Items items;
        std::function<void(Items, std::vector<OVMixedSourceRecord>)> commit;
    };
    auto batch = std::make_shared<Batch>();
    batch->pending = items.size();
    batch->items = items;
    batch->commit = std::move(commit);
    // Must run exactly once for each item. An empty batch never reaches it and so never commits,
    // which is why both append methods handle empty input themselves.
    auto join = [batch] {
        if (--batch->pending == 0) {
            // The records are built before the items are moved into the commit, because afterwards
            // the batch's own list can no longer be relied on.
            std::vector<OVMixedSourceRecord> entries = entriesFor(batch->items);
            batch->commit(std::move(batch->items), std::move(entries));
        }
    };
    // A weak reference keeps pending store requests from prolonging the queue's life. It needs the
    // queue to be owned by a shared pointer; otherwise it is empty and the callbacks for local
    // items give up.
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    for (const Item& item : items) {
        // A batch without local items commits before this method returns, while one local item
        // makes the whole batch wait for the store's answer.
        if (!isLocal(item)) {
            join();
            continue;
        }
        std::weak_ptr<OVMusicLocalStoreCoordinator> store = localStoreCoordinator();
        localStoreCoordinator()->fetchCollection(
            item->identifier(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem,
            [weak, store, item, join](std::shared_ptr<OVDataStoreItem> found, std::optional<fnd::Error>) {
                if (weak.expired()) {
                    return;
                }
                const auto coordinator = store.lock();
                // A store that has gone away counts as an answer too, so its items still join and
                // the rest of the batch is not held up.
                if (found || !coordinator) {
                    join();
                    return;
                }
                // An unknown file joins once the store has it, so a restart finds it again; a failed addition does
                // not keep it out.
                coordinator->addMediaItems(nullptr, {item}, true, [weak, join](std::optional<fnd::Error>) {
                    if (!weak.expired()) {
                        join();
                    }
                });
            });
    }
}

void OVMusicPlayerQueue::appendToUpNext(const Items& items, UpNextCompletion completion) {
    // Nothing needs resolving, but the completion still runs, so a caller that relies on the
    // shuffle or repeat step gets it for an empty list as well.
    if (items.empty()) {
        runUpNextCompletion(completion);
        return;
    }
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    resolveBatch(items, [weak, completion](Items resolved, std::vector<OVMixedSourceRecord> entries) {
        if (const auto queue = weak.lock()) {
            queue->commitUpNext(std::move(resolved), std::move(entries), completion);
        }
    });
}

void OVMusicPlayerQueue::commitUpNext(Items items, std::vector<OVMixedSourceRecord> entries,
                                      UpNextCompletion completion) {
    // The playlist's records are extended at the same end as the list in memory, so both keep the
    // same relative order. Without a playlist or a record list, only the memory side grows.
    if (upNextPlayList_) {
        if (auto stored = upNextPlayList_->orderedMixedSourceList()) {
            stored->insert(stored->end(), entries.begin(), entries.end());
            writePlayList(List::upNext, std::move(*stored));
        }
    }
    orderedUpNextItems_.insert(orderedUpNextItems_.end(), items.begin(), items.end());
    // A one-time request to start playing from up next. It is cleared before playback starts, so
    // the next append does not play another item.
    if (userDefaults().boolForKey(kShouldSetActiveItemKey, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kShouldSetActiveItemKey, false);
        if (!orderedUpNextItems_.empty()) {
            // The item is copied out before the erase, which would otherwise destroy the element
            // being played. It leaves up next first, so the list no longer contains it when
            // playItem runs.
            const Item first = orderedUpNextItems_.front();
            orderedUpNextItems_.erase(orderedUpNextItems_.begin());
            playItem(first);
            if (upNextPlayList_) {
                // The record list is fetched again because the earlier copy was moved into
                // writePlayList. The front item is the first of its identifier in the list, hence
                // occurrence 0.
                if (auto stored = upNextPlayList_->orderedMixedSourceList()) {
                    if (const auto position = entryPosition(*stored, first->identifier(), 0)) {
                        stored->erase(stored->begin() + static_cast<ptrdiff_t>(*position));
                        writePlayList(List::upNext, std::move(*stored));
                    }
                }
            }
        }
    }
    postNavigationUpdate();
    runUpNextCompletion(completion);
}

// Holds the follow-up work of an up-next append, shared by the committed path and the empty-input
// shortcut.
void OVMusicPlayerQueue::runUpNextCompletion(UpNextCompletion completion) {
    switch (completion) {
    case UpNextCompletion::notify:
        postNavigationUpdate();
        break;
    case UpNextCompletion::shuffleOrRepeat:
        if (shuffleMode()) {
            shuffleUpNext();
        } else {
            applyRepeatMode();
        }
        // Cleared only after shuffling or repeating, so both still see the value that
        // replaceItemsOfCollection set before its append.
        shouldAutoPlay_ = false;
        break;
    case UpNextCompletion::repeatAndNotify:
        applyRepeatMode();
        postNavigationUpdate();
        break;
    }
}

void OVMusicPlayerQueue::appendToUserUpNext(const Items& items, UserUpNextCompletion completion) {
    if (items.empty()) {
        // Goes straight to the commit, since a batch of no items would never call back. With the
        // autoplay completion, an empty append can therefore still start playback.
        commitUserUpNext({}, {}, completion);
        return;
    }
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    resolveBatch(items, [weak, completion](Items resolved, std::vector<OVMixedSourceRecord> entries) {
        if (const auto queue = weak.lock()) {
            queue->commitUserUpNext(std::move(resolved), std::move(entries), completion);
        }
    });
}

void OVMusicPlayerQueue::commitUserUpNext(Items items, std::vector<OVMixedSourceRecord> entries,
                                          UserUpNextCompletion completion) {
    if (!items.empty()) {
        if (userUpNextPlayList_) {
            if (auto stored = userUpNextPlayList_->orderedMixedSourceList()) {
                stored->insert(stored->end(), entries.begin(), entries.end());
                writePlayList(List::userUpNext, std::move(*stored));
            }
        }
        orderedUserUpNextItems_.insert(orderedUserUpNextItems_.end(), items.begin(), items.end());
    }
    if (completion == UserUpNextCompletion::autoplay) {
        // Playback starts only when nothing is current, so adding items does not interrupt a
        // playing one. The flag is set before playNextOrStop so that it is already in place for
        // that call.
        if (!currentPlayingItem_) {
            shouldAutoPlay_ = true;
            playNextOrStop();
        }
        refreshLocalPlaylists();
    }
    postNavigationUpdate();
}

void OVMusicPlayerQueue::insertUserUpNextItems(const Items& items) {
    if (items.empty()) {
        return;
    }
    // Puts the whole block at the front in its given order: inserting C, D before A, B gives C, D,
    // A, B. The records are inserted the same way below. Unlike the appends, this does no store
    // lookup and posts no navigation update.
    orderedUserUpNextItems_.insert(orderedUserUpNextItems_.begin(), items.begin(), items.end());
    if (userUpNextPlayList_) {
        if (auto stored = userUpNextPlayList_->orderedMixedSourceList()) {
            const std::vector<OVMixedSourceRecord> entries = entriesFor(items);
            stored->insert(stored->begin(), entries.begin(), entries.end());
            writePlayList(List::userUpNext, std::move(*stored));
        }
    }
}

void OVMusicPlayerQueue::addPreviousItems(const Items& items) {
    if (items.empty()) {
        return;
    }
    if (previousPlayList_) {
        if (auto stored = previousPlayList_->orderedMixedSourceList()) {
            const std::vector<OVMixedSourceRecord> entries = entriesFor(items);
            stored->insert(stored->end(), entries.begin(), entries.end());
            writePlayList(List::previous, std::move(*stored));
        }
    }
    orderedPreviousItems_.insert(orderedPreviousItems_.end(), items.begin(), items.end());
    postNavigationUpdate();
}

// ---- Removals.

void OVMusicPlayerQueue::removeItems(const Items& items, List list) {
    // This is a reference to the member list, so the erase below changes the queue itself.
    Items& ordered = orderedItems(list);
    if (items.empty() || ordered.empty()) {
        return;
    }
    // Matching is by identifier, so every copy of a given item goes, not just one. Use
    // removePositions to take out a single occurrence.
    std::unordered_set<std::string> identifiers;
    for (const Item& item : items) {
        identifiers.insert(item->identifier());
    }
    std::erase_if(ordered, [&](const Item& item) { return identifiers.contains(item->identifier()); });
    if (const Collection& collection = playList(list)) {
        if (auto stored = collection->orderedMixedSourceList()) {
            std::erase_if(*stored, [&](const OVMixedSourceRecord& entry) { return identifiers.contains(entry.mediaId); });
            writePlayList(list, std::move(*stored));
        }
    }
    postNavigationUpdate();
}

void OVMusicPlayerQueue::removePositions(List list, std::vector<size_t> positions) {
    Items& ordered = orderedItems(list);
    // Sorted, distinct, in-range positions are needed by the backward erase at the end; a repeated
    // position would otherwise remove its neighbour too.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::erase_if(positions, [&](size_t position) { return position >= ordered.size(); });
    if (positions.empty()) {
        return;
    }
    if (const Collection& collection = playList(list)) {
        if (auto stored = collection->orderedMixedSourceList()) {
            // Record positions are all worked out before anything is erased, because both the
            // occurrence count and the search depend on the untouched lists. With items A, B, A
            // and records A, X, B, A, removing position 2 looks for the second A and finds record
            // 3.
            std::set<size_t> doomed;
            for (size_t position : positions) {
                if (const auto entry = entryPosition(*stored, ordered[position]->identifier(),
                                                     occurrenceAt(ordered, position))) {
                    doomed.insert(*entry);
                }
            }
            // Erasing from the highest position down leaves the lower ones still to be erased
            // valid. The ordered set supplies that order and drops duplicates.
            for (auto entry = doomed.rbegin(); entry != doomed.rend(); ++entry) {
                stored->erase(stored->begin() + static_cast<ptrdiff_t>(*entry));
            }
            writePlayList(list, std::move(*stored));
        }
    }
    // The list in memory changes last, since the record search above reads identifiers and
    // occurrences from it.
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        ordered.erase(ordered.begin() + static_cast<ptrdiff_t>(*position));
    }
    postNavigationUpdate();
}

void OVMusicPlayerQueue::removeFromOriginalOrder(const Items& items) {
    std::vector<std::string> order = userDefaults().musicPlayerOriginalOrderList();
    for (const Item& item : items) {
        // Drops one occurrence per given item, the first in the saved order, and passes over
        // identifiers that are not there. Passing an item twice removes up to two copies.
        if (auto found = std::find(order.begin(), order.end(), item->identifier()); found != order.end()) {
            order.erase(found);
        }
    }
    fnd::Array stored;
    for (const std::string& identifier : order) {
        stored.emplace_back(identifier);
    }
    fnd::UserDefaults::standardUserDefaults()->setArray(kOriginalOrderListKey, stored);
}

void OVMusicPlayerQueue::removeUpNextRow(int64_t row, bool inUserUpNext, std::function<void(bool)> completion) {
    // Rows count through the user section first and then up next. With two user items, row 3 is
    // position 1 of up next.
    const int64_t users = static_cast<int64_t>(orderedUserUpNextItems_.size());
    const int64_t count = users + static_cast<int64_t>(orderedUpNextItems_.size());
    if (row < 0 || row >= count) {
        return;
    }
    // Taken before the removal, which shifts the rows, and held so that its identifier is still
    // available for the original order.
    const Item item = itemAtQueueIndex(row);
    const List list = inUserUpNext ? List::userUpNext : List::upNext;
    // The row's own occurrence goes; when the flag names the other section, that section's first copy.
    std::optional<size_t> position;
    // True when the flag and the row name the same section; only then can the row be turned
    // directly into a position in that list.
    if (inUserUpNext == (row < users)) {
        position = static_cast<size_t>(inUserUpNext ? row : row - users);
    } else {
        const Items& ordered = orderedItems(list);
        for (size_t i = 0; i < ordered.size(); ++i) {
            if (ordered[i]->identifier() == item->identifier()) {
                position = i;
                break;
            }
        }
    }
    if (position) {
        removePositions(list, {*position});
    }
    // Only up-next removals touch the saved original order; a user up-next removal leaves it as it
    // is.
    if (!inUserUpNext) {
        removeFromOriginalOrder({item});
    }
    if (completion) {
        completion(true);
    }
    postNavigationUpdate();
}

// ---- Moves.

void OVMusicPlayerQueue::moveQueueRow(int64_t from, int64_t to, bool inUserUpNext) {
    if (inUserUpNext) {
        moveUserUpNextItem(from, to);
    } else {
        // Up-next rows are shifted by the size of the user section. A move reaching into that
        // section becomes negative, as with two user items and a target row of 1, and moveItem
        // ignores it.
        const auto users = static_cast<int64_t>(orderedUserUpNextItems_.size());
        moveUpNextItem(from - users, to - users);
    }
}

void OVMusicPlayerQueue::moveUserUpNextItem(int64_t from, int64_t to) {
    moveItem(List::userUpNext, from, to);
}

void OVMusicPlayerQueue::moveUpNextItem(int64_t from, int64_t to) {
    moveItem(List::upNext, from, to);
}

// The target is the index the item has after the move: moving 0 to 2 in A, B, C gives B, C, A. A
// list without stored records is not reordered, not even in memory.
void OVMusicPlayerQueue::moveItem(List list, int64_t from, int64_t to) {
    const Collection& collection = playList(list);
    std::optional<std::vector<OVMixedSourceRecord>> stored =
        collection ? collection->orderedMixedSourceList() : std::nullopt;
    Items& ordered = orderedItems(list);
    const auto count = static_cast<int64_t>(ordered.size());
    if (!stored || from < 0 || to < 0 || from >= count || to >= count) {
        return;
    }
    // Each listed item's own entry, by identifier and occurrence: entries of items the restore did not find sit
    // between them and must not shift what moves.
    std::vector<std::optional<size_t>> entryOf(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        entryOf[i] = entryPosition(*stored, ordered[i]->identifier(), occurrenceAt(ordered, i));
    }
    const auto source = static_cast<size_t>(from);
    const auto target = static_cast<size_t>(to);
    // An item without a record of its own cannot be moved in the playlist, so the list in memory
    // is left alone too and the two orders stay alike.
    if (!entryOf[source] || source == target) {
        return;
    }
    // The new order as old positions, to find the moved item's neighbours.
    std::vector<size_t> order(ordered.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    order.erase(order.begin() + static_cast<ptrdiff_t>(source));
    order.insert(order.begin() + static_cast<ptrdiff_t>(target), source);

    const OVMixedSourceRecord moved = (*stored)[*entryOf[source]];
    const size_t removedAt = *entryOf[source];
    stored->erase(stored->begin() + static_cast<ptrdiff_t>(removedAt));
    // Record positions were taken before the erase, so those behind the removed record are now one
    // too high.
    auto afterRemoval = [removedAt](size_t position) { return position > removedAt ? position - 1 : position; };
    std::optional<size_t> insertAt;
    // The record goes right behind its new predecessor, or else right before its new successor.
    // With items A, B, C and records A, X, B, C, moving A to the end leaves X, B, C; C's record 3
    // becomes 2, A is inserted at 3, and the result is X, B, C, A.
    if (target > 0 && entryOf[order[target - 1]]) {
        insertAt = afterRemoval(*entryOf[order[target - 1]]) + 1;
    } else if (target + 1 < order.size() && entryOf[order[target + 1]]) {
        insertAt = afterRemoval(*entryOf[order[target + 1]]);
    }
    // When neither neighbour has a record, the moved one returns to where it was taken from.
    stored->insert(stored->begin() + static_cast<ptrdiff_t>(insertAt.value_or(removedAt)), moved);

    Item item = ordered[source];
    ordered.erase(ordered.begin() + static_cast<ptrdiff_t>(source));
    ordered.insert(ordered.begin() + static_cast<ptrdiff_t>(target), std::move(item));
    writePlayList(list, std::move(*stored));
}

// ---- Playlists and the active collection.

void OVMusicPlayerQueue::addItemsToPlaylist(const Items& items, Collection playlist) {
    // The all-songs collection is treated like no playlist: the items are added to the store
    // without a target.
    Collection target = playlist && playlist->identifier() != OVMusicLocalStoreCoordinator::kAllSongs ? playlist
                                                                                                      : nullptr;
    // Must be worked out before the target is moved into the call below, which empties it.
    const bool storeAlone = target == nullptr;
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    localStoreCoordinator()->addMediaItems(std::move(target), storeItems(items), storeAlone,
                                           [weak](std::optional<fnd::Error>) {
                                               if (const auto queue = weak.lock()) {
                                                   queue->refreshLocalPlaylists();
                                               }
                                           });
}

void OVMusicPlayerQueue::setActiveCollection(Collection collection) {
    activeCollection_ = std::move(collection);
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The identifier and the source are removed together here and written together below, so one
    // is not left paired with an older value of the other.
    if (!activeCollection_) {
        defaults->removeObject(kActiveCollectionKey);
        defaults->removeObject(kActiveCollectionSourceKey);
        return;
    }
    defaults->setString(kActiveCollectionKey, activeCollection_->identifier());
    defaults->setInteger(kActiveCollectionSourceKey, rawValue(activeCollection_->mediaSource()));
}

void OVMusicPlayerQueue::reloadFromActiveCollection(Item currentItem) {
    setShouldRemovePreviousItems(false);
    // Only the list in memory is emptied here; the up-next playlist is not rewritten.
    if (!currentItem || !activeCollection_) {
        orderedUpNextItems_.clear();
        return;
    }
    // The source of the current item, not that of the collection, picks the loader. For other
    // sources up next stays as it is.
    switch (currentItem->mediaSource()) {
    case OVMusicDataStoreType::OVMusicDataStoreTypeLocal: {
        std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
        localStoreCoordinator()->fetchSmartCollections(
            activeCollection_->identifier(),
            [weak, currentItem](std::optional<OVMusicLocalStoreCoordinator::MediaItems> items, std::optional<fnd::Error>) {
                if (const auto queue = weak.lock()) {
                    queue->replaceItemsOfCollection(std::move(items), currentItem);
                }
            });
        break;
    }
    case OVMusicDataStoreType::OVMusicDataStoreTypeITunes:
        // False means no request was started, so no callback will replace the list and it is
        // cleared here instead.
        if (!loadMusicLibraryCollection(currentItem)) {
            orderedUpNextItems_.clear();
        }
        break;
    default:
        break;
    }
}

// Returns true once the request has been handed over, which says nothing about its outcome. The
// result arrives through replaceItemsOfCollection.
bool OVMusicPlayerQueue::loadMusicLibraryCollection(Item currentItem) {
    const auto& loadItems = OVMusicEnvironment::shared().musicLibraryCollectionItems;
    if (!loadItems || !activeCollection_) {
        return false;
    }
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    loadItems(activeCollection_->identifier(),
              [weak, currentItem](std::optional<OVMusicEnvironment::MusicLibraryItems> found) {
                  const auto queue = weak.lock();
                  if (!queue) {
                      return;
                  }
                  // No value means the library gave no answer, which clears up next, while an
                  // empty list is a valid result. Entries that are not media items are dropped by
                  // the cast.
                  std::optional<Items> items;
                  if (found) {
                      items.emplace();
                      for (const auto& entry : *found) {
                          if (auto song = std::dynamic_pointer_cast<OVMediaItem>(entry)) {
                              items->push_back(std::move(song));
                          }
                      }
                  }
                  queue->replaceItemsOfCollection(std::move(items), currentItem);
              });
    return true;
}

// Without a current item the collection's own source picks the loader, and the null item passed on
// sends the whole collection to up next with nothing added to previous.
void OVMusicPlayerQueue::refillFromActiveCollection() {
    if (!activeCollection_) {
        return;
    }
    if (activeCollection_->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
        setShouldRemovePreviousItems(false);
        loadMusicLibraryCollection(nullptr);
        return;
    }
    if (activeCollection_->mediaSource() != OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        return;
    }
    setShouldRemovePreviousItems(false);
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    localStoreCoordinator()->fetchSmartCollections(
        activeCollection_->identifier(),
        [weak](std::optional<OVMusicLocalStoreCoordinator::MediaItems> items, std::optional<fnd::Error>) {
            if (const auto queue = weak.lock()) {
                queue->replaceItemsOfCollection(std::move(items), nullptr);
            }
        });
}

void OVMusicPlayerQueue::replaceItemsOfCollection(std::optional<Items> items, Item currentItem) {
    if (!items) {
        orderedUpNextItems_.clear();
        return;
    }
    // Null entries have to go before the search below reads identifiers.
    std::erase_if(*items, [](const Item& item) { return !item; });
    // The size serves as the mark for not found. For A, B, C, D with C current, this becomes 2: A
    // and B go to previous and D to up next. If the current item is absent, all four go to up
    // next.
    size_t found = items->size();
    for (size_t t = 0; currentItem && t < items->size(); ++t) {
        if ((*items)[t]->identifier() == currentItem->identifier()) {
            found = t;
            break;
        }
    }
    // Old previous items are removed before the new ones are added, because removal afterwards
    // could take the new ones as well. Passing a copy keeps the argument independent of the member
    // list being changed.
    removePreviousItems(Items(orderedPreviousItems_));
    Items after = *items;
    if (found < items->size()) {
        addPreviousItems(Items(items->begin(), items->begin() + static_cast<ptrdiff_t>(found)));
        after.assign(items->begin() + static_cast<ptrdiff_t>(found) + 1, items->end());
    }
    removeUpNextItems(Items(orderedUpNextItems_));
    // Set before the append because its completion uses shuffle or repeat and then clears the
    // flag. If local files need looking up, the flag stays set until the store has answered.
    shouldAutoPlay_ = orderedUpNextItems_.empty();
    appendToUpNext(after, UpNextCompletion::shuffleOrRepeat);
}

void OVMusicPlayerQueue::reloadIfActiveCollection(std::shared_ptr<OVDataStoreItem> item) {
    // Compares identifiers rather than objects, so a different instance of the same collection
    // also triggers the reload.
    if (!item || !activeCollection_ || item->identifier() != activeCollection_->identifier()) {
        return;
    }
    // With nothing playing, the null item makes the reload clear up next instead of fetching.
    reloadFromActiveCollection(currentPlayingItem_);
}

void OVMusicPlayerQueue::addImportedItems(std::shared_ptr<OVDataStoreItem> lookupResult, Item item,
                                          std::function<void(bool)> completion) {
    // A lookup result means the store already has the item, so there is nothing to add. The
    // completion runs before the playlists are refreshed, on this path and after an addition.
    if (lookupResult || !item) {
        if (completion) {
            completion(true);
        }
        refreshLocalPlaylists();
        return;
    }
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    localStoreCoordinator()->addMediaItems(nullptr, {item}, true,
                                           [weak, completion = std::move(completion)](std::optional<fnd::Error>) {
                                               // If the queue is gone by the time the store
                                               // answers, the completion is not called either.
                                               const auto queue = weak.lock();
                                               if (!queue) {
                                                   return;
                                               }
                                               if (completion) {
                                                   completion(true);
                                               }
                                               queue->refreshLocalPlaylists();
                                           });
}
