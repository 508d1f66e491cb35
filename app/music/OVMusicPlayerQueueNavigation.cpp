/*
 * Moves playback through the queue: it picks the item to play, shifts rows between the history,
 * the current item and the two up-next lists, and hands the item to the player. Next and previous
 * requests change the lists first and then go through loadCurrentItem(), while a row picked from
 * the queue has its own path in playQueuedItem(). The recorded section tells which list the
 * current item came from, so it must be read before the new one is recorded. Play URLs may arrive
 * late and on another thread, so their answers return to the main thread and are dropped if
 * another item became current. Repeat-all refills up-next and sets a flag that tells a later step
 * to drop the rows of the finished round.
 */
#include "app/core/OVRouterBase.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <atomic>

namespace {

// The recorded section is compared as a number, so the enum value is converted once here.
constexpr int64_t kUpNextSection = static_cast<int64_t>(OVQueueSectionType::ovUpNext);

// Compares identifiers, so two objects for one song count as the same. Two nulls do not: playing
// null with nothing current still goes the full way and resets the player.
bool sameItem(const std::shared_ptr<OVMediaItem>& a, const std::shared_ptr<OVMediaItem>& b) {
    return a && b && a->identifier() == b->identifier();
}

// Item requests may answer on another thread; the queue is touched on the main thread only.
void onMain(std::function<void()> body) {
    // On the main thread the body runs at once, so a URL that is answered immediately can start
    // its load before the requesting function has finished.
    if (fnd::DispatchQueue::isMainThread()) {
        body();
    } else {
        fnd::DispatchQueue::main()->async(std::move(body));
    }
}

} // namespace

void OVMusicPlayerQueue::playNextItem() {
    playNext();
}

void OVMusicPlayerQueue::playPreviousItem() {
    playPrevious();
}

// A current item is enough even with both lists empty. playNext() then takes no item and plays
// null, which resets the player.
bool OVMusicPlayerQueue::canPlayNext() {
    const int64_t mode = repeatMode();
    return mode == 1 || mode == 2 || !orderedUserUpNextItems_.empty() || !orderedUpNextItems_.empty() ||
           currentPlayingItem_ != nullptr;
}

bool OVMusicPlayerQueue::canPlayPrevious() {
    return repeatMode() == 1 || !orderedPreviousItems_.empty() || currentPlayingItem_ != nullptr;
}

// Returns the item that is current afterwards, or null when nothing is. Mode 1 repeats the current
// item; mode 2 starts the queue over when up-next runs empty.
OVMusicPlayerQueue::Item OVMusicPlayerQueue::playNext() {
    if (repeatMode() == 1) {
        playItem(currentPlayingItem_);
        return currentPlayingItem_;
    }
    if (!canPlayNext()) {
        return nullptr;
    }
    // The item is taken before it is played, because takeNextItem() still needs the outgoing song
    // in currentPlayingItem_ to add it to the history.
    playItem(takeNextItem());
    if (repeatMode() == 2) {
        // The flag was set when the last round was refilled. If C is playing and the refill gave
        // A, B, C, this step plays A, puts C into the history and then clears the history, so the
        // new round starts without the rows of the old one.
        if (!orderedUpNextItems_.empty() && shouldRemovePreviousItems()) {
            removePreviousItems(Items(orderedPreviousItems_));
            setShouldRemovePreviousItems(false);
        }
        if (orderedUpNextItems_.empty()) {
            refillForRepeatAll();
        }
    }
    return currentPlayingItem_;
}

// Takes the head of the user's list before that of up-next and records which list it came from. It
// changes the rows and the history but not the current item, which the caller sets by playing the
// result.
OVMusicPlayerQueue::Item OVMusicPlayerQueue::takeNextItem() {
    // Read before recordSection() overwrites it, as it tells where the outgoing item came from.
    const int64_t old = recordedSection();
    if (!orderedUserUpNextItems_.empty()) {
        Item next = orderedUserUpNextItems_.front();
        recordSection(OVQueueSectionType::ovUserUpNext);
        removePositions(List::userUpNext, {0});
        // An outgoing item goes into the history here only if it came from up-next. One song of
        // the user's list followed by another leaves no trace there.
        if (old == kUpNextSection && currentPlayingItem_) {
            addPreviousItems({currentPlayingItem_});
        }
        return next;
    }
    if (!orderedUpNextItems_.empty()) {
        Item next = orderedUpNextItems_.front();
        recordSection(OVQueueSectionType::ovUpNext);
        removePositions(List::upNext, {0});
        // The old section does not matter in this branch: whatever was current goes into the
        // history.
        if (currentPlayingItem_) {
            addPreviousItems({currentPlayingItem_});
        }
        return next;
    }
    return nullptr;
}

// Steps back to the last history item and returns the outgoing song to the front of up-next. With
// history A, current B and up-next C, A plays and up-next becomes B, C.
OVMusicPlayerQueue::Item OVMusicPlayerQueue::playPrevious() {
    if (repeatMode() == 1) {
        playItem(currentPlayingItem_);
        return currentPlayingItem_;
    }
    if (!canPlayPrevious()) {
        return nullptr;
    }
    if (orderedPreviousItems_.empty()) {
        // Nothing to go back to: the current item starts again rather than the player going silent.
        playItem(currentPlayingItem_);
        return currentPlayingItem_;
    }
    Item previous = orderedPreviousItems_.back();
    // Removed by position, so an earlier copy of the same song stays in the history.
    removePositions(List::previous, {orderedPreviousItems_.size() - 1});
    if (!currentPlayingItem_) {
        // The queue ran out earlier: the history's last item plays again.
        recordSection(OVQueueSectionType::ovUpNext);
        playItem(previous);
        return currentPlayingItem_;
    }
    // After a repeat-all refill up-next holds a whole new round. Going back drops it before the
    // outgoing item is put at the front; afterwards that item could be removed with it.
    if (shouldRemovePreviousItems()) {
        removeUpNextItems(Items(orderedUpNextItems_));
        setShouldRemovePreviousItems(false);
    }
    // An item from the user's list is not put back, since it never was an up-next row.
    if (recordedSection() == kUpNextSection) {
        orderedUpNextItems_.insert(orderedUpNextItems_.begin(), currentPlayingItem_);
        if (upNextPlayList_) {
            // The stored list gets the same entry at its front, so that it keeps matching the rows
            // in memory.
            if (auto entries = upNextPlayList_->orderedMixedSourceList()) {
                entries->insert(entries->begin(), OVMixedSourceRecord{currentPlayingItem_->identifier(),
                                                                      rawValue(currentPlayingItem_->mediaSource())});
                writePlayList(List::upNext, std::move(*entries));
            }
        }
    }
    recordSection(OVQueueSectionType::ovUpNext);
    playItem(previous);
    return currentPlayingItem_;
}

// Unlike playNext(), it ignores the repeat mode and ends playback when both lists are empty. An
// up-next item goes into the history first, which lets playPrevious() find it again with nothing
// current.
void OVMusicPlayerQueue::playNextOrStop() {
    if (!orderedUserUpNextItems_.empty() || !orderedUpNextItems_.empty()) {
        playItem(takeNextItem());
        return;
    }
    if (recordedSection() == kUpNextSection && currentPlayingItem_) {
        addPreviousItems({currentPlayingItem_});
    }
    playItem(nullptr);
}

void OVMusicPlayerQueue::playItem(Item item) {
    loadCurrentItem(std::move(item), false);
}

// Differs from playItem() in that playback is started after the load even if the player was idle.
// If the item is already current, both restart it.
void OVMusicPlayerQueue::playOpenedItem(Item item) {
    loadCurrentItem(std::move(item), true);
}

// Makes an item current and has the player load it; null clears the player. The load waits for the
// play URL, so the method can return before it begins.
void OVMusicPlayerQueue::loadCurrentItem(Item item, bool alwaysStart) {
    const OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    // The current item is restarted from 0 without a new URL or load.
    if (sameItem(item, currentPlayingItem_)) {
        OVRouterBase::shared().exitEqualizerEditingIfNeeded();
        if (const auto player = delegate()) {
            player->seekToTime(0);
        }
        if (environment.startPlayback) {
            environment.startPlayback();
        }
        restoreOrvoState();
        return;
    }
    // Set before the URL is requested, because the answer is accepted only while this item is
    // still current.
    currentPlayingItem_ = item;
    rememberCurrentItem(item);

    const auto player = delegate();
    // One start flag for this request: the availability answer may withdraw it after the load was asked for, and
    // the notice carries its latest value.
    auto autoPlay = std::make_shared<std::atomic<bool>>((player && player->isPlaying()) || shouldAutoPlay_);
    // Asked only if playback would start. The answer can turn the shared flag from true to false,
    // never back, and may come after this method has returned.
    if (autoPlay->load() && item) {
        item->checkAvailability([autoPlay](bool playable) {
            if (!playable) {
                autoPlay->store(false);
            }
        });
    }
    if (player) {
        std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
        // Holds the queue weakly, so a load that finishes after the queue is gone does nothing.
        auto afterLoad = [weak, autoPlay, alwaysStart] {
            const auto queue = weak.lock();
            if (!queue) {
                return;
            }
            queue->postShouldUpdatePlayerUI(autoPlay->load());
            if (alwaysStart && OVMusicEnvironment::shared().startPlayback) {
                OVMusicEnvironment::shared().startPlayback();
            }
        };
        if (item) {
            // Read before setActiveMediaItem() replaces it; the load is told which item it
            // follows.
            const Item previous = player->activeMediaItem();
            player->setActiveMediaItem(item);
            std::weak_ptr<OVMusicPlayQueueDelegate> weakPlayer = player;
            item->requestPlayURL([weak, weakPlayer, item, previous, autoPlay, afterLoad](std::optional<fnd::Url> url) {
                if (!url) {
                    return;
                }
                onMain([weak, weakPlayer, item, previous, autoPlay, afterLoad, url = std::move(*url)] {
                    const auto queue = weak.lock();
                    const auto loader = weakPlayer.lock();
                    // A later play request made another item current; this answer is stale.
                    if (!queue || !loader || queue->currentPlayingItem_ != item) {
                        return;
                    }
                    // The start flag is read now and not at the request, so an availability answer
                    // that came in the meantime still counts.
                    loader->loadItem(url, item, autoPlay->load(), afterLoad, previous);
                });
            });
        } else {
            player->resetPlayer();
            afterLoad();
        }
    }
    restoreOrvoState();
}

// Plays a chosen queue row and removes the rows up to it. With A playing and B, C, D in up-next,
// choosing D leaves up-next empty and adds A, B, C to the history, in that order.
void OVMusicPlayerQueue::playQueuedItem(Item item) {
    if (!item) {
        return;
    }
    const Item old = currentPlayingItem_;
    currentPlayingItem_ = item;
    // The outgoing item is added before trimUpNext() adds the skipped rows, which keeps the
    // history in playing order.
    if (recordedSection() == kUpNextSection && old) {
        addPreviousItems({old});
    }
    // Section 1 exactly for a row of the user's list.
    const int64_t position = queueIndexOfItem(item);
    // Queue positions count the user's rows first: with two of them, 0 and 1 are theirs and 2 is
    // the first up-next row. An item that is not found counts as up-next. This has to be settled
    // before the trims below remove the row.
    const bool inUserList = position >= 0 && static_cast<size_t>(position) < orderedUserUpNextItems_.size();
    recordSection(inUserList ? OVQueueSectionType::ovUserUpNext : OVQueueSectionType::ovUpNext);
    rememberCurrentItem(item);
    if (const auto& setActiveItem = OVMusicEnvironment::shared().setActiveItem) {
        setActiveItem(item);
    }
    if (const auto player = delegate(); player && item) {
        player->setActiveMediaItem(item);
        std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
        std::weak_ptr<OVMusicPlayQueueDelegate> weakPlayer = player;
        // Fixed at the time of the choice, while the notice after the load reads the queue's value
        // at that later moment.
        const bool start = shouldAutoPlay_;
        item->requestPlayURL([weak, weakPlayer, item, old, start](std::optional<fnd::Url> url) {
            if (!url) {
                return;
            }
            onMain([weak, weakPlayer, item, old, start, url = std::move(*url)] {
                const auto queue = weak.lock();
                const auto loader = weakPlayer.lock();
                if (!queue || !loader || queue->currentPlayingItem_ != item) {
                    return;
                }
                loader->loadItem(url, item, start, [weak] {
                    if (const auto queue = weak.lock()) {
                        queue->postShouldUpdatePlayerUI(queue->shouldAutoPlay_);
                    }
                }, old);
            });
        });
    }
    // Done before the trims: the old round's history goes, but the rows skipped by this jump are
    // added later and stay.
    if (shouldRemovePreviousItems()) {
        removePreviousItems(Items(orderedPreviousItems_));
        setShouldRemovePreviousItems(false);
    }
    trimUpNext(old);
    trimUserUpNext(old);
    if (repeatMode() == 2 && orderedUpNextItems_.empty()) {
        refillForRepeatAll();
    }
    restoreOrvoState();
}

// Removes the rows up to the first one that matches the current item and moves the skipped ones to
// the history. With A, B, C and B now playing, positions 0 and 1 go, A enters the history and C
// remains.
void OVMusicPlayerQueue::trimUpNext(const Item& old) {
    if (!currentPlayingItem_) {
        return;
    }
    const std::string identifier = currentPlayingItem_->identifier();
    for (size_t c = 0; c < orderedUpNextItems_.size(); ++c) {
        if (orderedUpNextItems_[c] && orderedUpNextItems_[c]->identifier() == identifier) {
            // The jump takes the rows up to the chosen one: those occurrences, not later copies of them.
            Items skipped(orderedUpNextItems_.begin(), orderedUpNextItems_.begin() + static_cast<ptrdiff_t>(c));
            std::vector<size_t> positions(c + 1);
            for (size_t i = 0; i <= c; ++i) {
                positions[i] = i;
            }
            removePositions(List::upNext, std::move(positions));
            if (!skipped.empty()) {
                addPreviousItems(skipped);
            }
            return;
        }
    }
    // Reached only when the current item has no up-next row, as when it came from the user's list.
    // If the outgoing song still heads up-next, it moves to the history.
    if (old && !orderedUpNextItems_.empty() && sameItem(old, orderedUpNextItems_.front())) {
        addPreviousItems({orderedUpNextItems_.front()});
        removePositions(List::upNext, {0});
    }
}

// Works like trimUpNext(), but the removed rows do not enter the history.
void OVMusicPlayerQueue::trimUserUpNext(const Item& old) {
    if (!currentPlayingItem_) {
        return;
    }
    const std::string identifier = currentPlayingItem_->identifier();
    for (size_t c = 0; c < orderedUserUpNextItems_.size(); ++c) {
        if (orderedUserUpNextItems_[c] && orderedUserUpNextItems_[c]->identifier() == identifier) {
            std::vector<size_t> positions(c + 1);
            for (size_t i = 0; i <= c; ++i) {
                positions[i] = i;
            }
            removePositions(List::userUpNext, std::move(positions));
            return;
        }
    }
    if (old && !orderedUserUpNextItems_.empty() && sameItem(old, orderedUserUpNextItems_.front())) {
        removePositions(List::userUpNext, {0});
    }
}

// Starts an item as part of a collection. A null collection leaves the active one unchanged.
void OVMusicPlayerQueue::playItemInCollection(Item item, Collection collection) {
    setShouldRemovePreviousItems(false);
    recordSection(OVQueueSectionType::ovUpNext);
    if (collection) {
        setActiveCollection(std::move(collection));
    }
    playItem(std::move(item));
}

// Gives up the current item without touching the player or the remembered item. An up-next song is
// kept in the history, so going back can reach it.
void OVMusicPlayerQueue::releaseCurrentItemForRadio() {
    if (recordedSection() == kUpNextSection && currentPlayingItem_) {
        addPreviousItems({currentPlayingItem_});
    }
    currentPlayingItem_ = nullptr;
}

void OVMusicPlayerQueue::restoreOrvoState() {
    const OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    if (userDefaults().boolForKey(kRadioOrvoStateKey, false)) {
        // The flag is used once, so it is cleared before the switch is tried.
        fnd::UserDefaults::standardUserDefaults()->setBool(kRadioOrvoStateKey, false);
        // Without a hook the switch counts as done, and the display is set to off only after a
        // reported failure.
        const bool switched = environment.switchEffectsOn ? environment.switchEffectsOn() : true;
        if (!switched && environment.showEffectsState) {
            environment.showEffectsState(false);
        }
        return;
    }
    const bool effectsOn = userDefaults().orvoState();
    if (environment.showEffectsState) {
        environment.showEffectsState(effectsOn);
    }
}

// Returns true only when this call set the flag. A refused request leaves the stored value as it
// was.
bool OVMusicPlayerQueue::setShouldSetActiveItem(bool state) {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (!state) {
        defaults->setBool(kShouldSetActiveItemKey, false);
        return false;
    }
    if (!currentPlayingItem_ && activeCollection_) {
        defaults->setBool(kShouldSetActiveItemKey, true);
        return true;
    }
    return false;
}

void OVMusicPlayerQueue::applyRepeatMode() {
    if (repeatMode() == 2) {
        if (orderedUpNextItems_.empty()) {
            refillForRepeatAll();
        }
    } else if (shouldRemovePreviousItems()) {
        // The flag marks up-next as filled by repeat-all, so leaving that mode takes those rows
        // out again.
        removeUpNextItems(Items(orderedUpNextItems_));
    }
}

void OVMusicPlayerQueue::refillForRepeatAll() {
    // Collected before up-next is emptied, since the removal below changes the queue these items
    // are read from.
    Items all = allQueueItems();
    setShouldRemovePreviousItems(true);
    removeUpNextItems(Items(orderedUpNextItems_));
    appendToUpNext(all, UpNextCompletion::notify);
}

// Takes deleted songs out of the lists, if a collection is given and one is active, and moves on
// when the current song is among them. The lists come first, so that playNext() does not pick a
// row that was just deleted.
void OVMusicPlayerQueue::removeDeletedItems(const Items& items, Collection collection) {
    if (activeCollection_ && collection) {
        removePreviousItems(items);
        removeUpNextItems(items);
        removeUserUpNextItems(items);
    }
    for (const Item& deleted : items) {
        // Checked on each pass because playNext() changes the current item, and may leave none.
        if (!currentPlayingItem_) {
            return;
        }
        if (!sameItem(deleted, currentPlayingItem_)) {
            continue;
        }
        if (canPlayNext()) {
            // With this cleared, the next item starts by itself only if the player is playing at
            // that moment.
            shouldAutoPlay_ = false;
            playNext();
        } else {
            currentPlayingItem_ = nullptr;
            rememberCurrentItem(nullptr);
            if (const auto player = delegate()) {
                player->resetPlayer();
                postShouldUpdatePlayerUI(false);
            }
        }
    }
}
