/*
 * Turns the queue's shuffle mode on and off. Turning it on saves the play order as identifiers in
 * the user defaults, then clears the history and replaces up-next with a shuffled copy; turning it
 * off reads that order back and splits it around the current item. Both directions pass
 * identifiers to resolveIdentifiers and change up-next in its callback. That callback can run
 * before the call returns or much later, so it holds the queue weakly and reads the lists as they
 * are by then.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <map>
#include <set>
#include <utility>

namespace {

fnd::Array stringArray(const std::vector<std::string>& identifiers) {
    fnd::Array array;
    array.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return array;
}

} // namespace

void OVMusicPlayerQueue::setShuffleMode(bool on) {
    // Without this return, switching on twice would save the shuffled order over the original one.
    if (shuffleMode() == on) {
        return;
    }
    fnd::UserDefaults::standardUserDefaults()->setBool(kShuffleModeKey, on);
    if (!on) {
        restoreOriginalOrder();
    }
    if (shuffleMode()) {
        shuffleUpNext();
    }
}

// The saved order is history, current item, up-next. The user's list takes no part and stays
// untouched.
void OVMusicPlayerQueue::shuffleUpNext() {
    std::vector<std::string> identifiers;
    // A history marked for removal is already repeated in up-next, so adding it would list those
    // songs twice.
    if (!shouldRemovePreviousItems()) {
        for (const Item& item : orderedPreviousItems_) {
            identifiers.push_back(item->identifier());
        }
    }
    // An item from the user's list has no place in the up-next order and is left out of the saved
    // one.
    if (currentPlayingItem_ && recordedSection() != static_cast<int64_t>(OVQueueSectionType::ovUserUpNext)) {
        identifiers.push_back(currentPlayingItem_->identifier());
    }
    for (const Item& item : orderedUpNextItems_) {
        identifiers.push_back(item->identifier());
    }
    fnd::UserDefaults::standardUserDefaults()->setArray(kOriginalOrderListKey, stringArray(identifiers));

    std::vector<std::string> shuffled = identifiers;
    const size_t count = shuffled.size();
    // Random rounds could swap two items back or not at all; a plain swap always changes their
    // places.
    if (count == 2) {
        std::swap(shuffled[0], shuffled[1]);
    } else if (count > 2) {
        // One round per item, two draws per round, so four items use eight draws. Equal draws
        // leave the order alone. Both values index the vector directly and must be below count.
        for (size_t round = 0; round < count; ++round) {
            const size_t a = random_(count);
            const size_t b = random_(count);
            if (a != b) {
                std::swap(shuffled[a], shuffled[b]);
            }
        }
    }
    // The current item keeps playing and must not come up again at once. Only its first entry
    // goes, so a song queued twice keeps the other.
    if (currentPlayingItem_) {
        if (auto found = std::find(shuffled.begin(), shuffled.end(), currentPlayingItem_->identifier());
            found != shuffled.end()) {
            shuffled.erase(found);
        }
    }
    // The history's items stay at hand for the resolving after the history is cleared.
    const Items history = orderedPreviousItems_;
    removePreviousItems(Items(orderedPreviousItems_));
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    resolveIdentifiers(std::move(shuffled), history, [weak](Items items) {
        const auto queue = weak.lock();
        if (!queue) {
            return;
        }
        queue->removeUpNextItems(Items(queue->orderedUpNextItems_));
        queue->appendToUpNext(items, UpNextCompletion::repeatAndNotify);
    });
}

// With the order [s0 s1 s2 s3] and s1 current, the history becomes [s0] and up-next [s2 s3].
void OVMusicPlayerQueue::restoreOriginalOrder() {
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    resolveIdentifiers(userDefaults().musicPlayerOriginalOrderList(), {}, [weak](Items items) {
        const auto queue = weak.lock();
        if (!queue) {
            return;
        }
        if (items.empty()) {
            queue->orderedUpNextItems_.clear();
            return;
        }
        const Item& current = queue->currentPlayingItem_;
        // The size stands for "not found". The history then ends up empty and the whole order goes
        // into up-next, as happens when the current item is not part of the saved order.
        size_t found = items.size();
        for (size_t t = 0; current && t < items.size(); ++t) {
            if (items[t]->identifier() == current->identifier()) {
                found = t;
                break;
            }
        }
        queue->removePreviousItems(Items(queue->orderedPreviousItems_));
        Items after = items;
        if (found < items.size()) {
            queue->addPreviousItems(Items(items.begin(), items.begin() + static_cast<ptrdiff_t>(found)));
            after.assign(items.begin() + static_cast<ptrdiff_t>(found) + 1, items.end());
        }
        queue->removeUpNextItems(Items(queue->orderedUpNextItems_));
        if (queue->orderedUpNextItems_.empty()) {
            queue->shouldAutoPlay_ = true;
        }
        queue->appendToUpNext(after, UpNextCompletion::shuffleOrRepeat);
    });
}

// Hands done the items in the order of identifiers, repeats included, and leaves out those found
// nowhere. alsoKnown is read only during the call, so it need not outlive it.
void OVMusicPlayerQueue::resolveIdentifiers(std::vector<std::string> identifiers, const Items& alsoKnown,
                                            std::function<void(Items)> done) {
    // The queue's own items answer first: a shuffle only reorders what the queue holds.
    std::map<std::string, Item> known;
    for (const Item& item : alsoKnown) {
        known.emplace(item->identifier(), item);
    }
    // emplace keeps the first item stored under an identifier, so alsoKnown wins over the lists,
    // and the lists over anything fetched later.
    for (const Items* list : {&orderedPreviousItems_, &orderedUpNextItems_, &orderedUserUpNextItems_}) {
        for (const Item& item : *list) {
            known.emplace(item->identifier(), item);
        }
    }
    if (currentPlayingItem_) {
        known.emplace(currentPlayingItem_->identifier(), currentPlayingItem_);
    }
    std::vector<std::string> missing;
    for (const std::string& identifier : identifiers) {
        if (!known.contains(identifier)) {
            missing.push_back(identifier);
        }
    }
    // Captures copies because it may run after this function has returned.
    auto finish = [identifiers, done](std::map<std::string, Item> found) {
        Items items;
        for (const std::string& identifier : identifiers) {
            if (auto hit = found.find(identifier); hit != found.end() && hit->second) {
                items.push_back(hit->second);
            }
        }
        done(std::move(items));
    };
    // In this case done runs before the call returns.
    if (missing.empty()) {
        finish(std::move(known));
        return;
    }
    // The rest: the store's items, then the Music library's songs (when there is a library; local entries stay
    // either way).
    std::weak_ptr<OVMusicPlayerQueue> weak = weak_from_this();
    localStoreCoordinator()->fetchMediaItems(
        missing, [weak, missing, known = std::move(known), finish](
                     std::optional<OVMusicLocalStoreCoordinator::MediaItems> found, std::optional<fnd::Error>) mutable {
            if (weak.expired()) {
                return;
            }
            // A failed fetch counts as an empty result, and the search goes on in the Music
            // library.
            for (const Item& item : found.value_or(OVMusicLocalStoreCoordinator::MediaItems{})) {
                if (item) {
                    known.emplace(item->identifier(), item);
                }
            }
            std::vector<std::string> stillMissing;
            for (const std::string& identifier : missing) {
                if (!known.contains(identifier)) {
                    stillMissing.push_back(identifier);
                }
            }
            // Asked even when nothing is missing any more, because finish runs from its callback.
            OVMusicEnvironment::shared().findMusicLibrarySongs(
                std::move(stillMissing),
                [known = std::move(known), finish](OVMusicEnvironment::MusicLibrarySongs songs) mutable {
                    for (auto& [identifier, song] : songs) {
                        if (song) {
                            known.emplace(identifier, std::move(song));
                        }
                    }
                    finish(std::move(known));
                });
        });
}
