/*
 * Provides the ground the queue's navigation and editing stand on: the store and defaults fetched
 * on first use, recorded settings, list access, notices and the up-next panel's row arithmetic.
 * Each list exists twice, as ordered items and as records in a store collection. writePlayList
 * changes only the records, so its caller has to keep the ordered items in step. Positions in the
 * combined list run through the user's items first, then the up-next items.
 */
#include "app/music/OVMusicPlayerQueue.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicQueuePersistence.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <random>

const std::shared_ptr<OVMusicPlayerQueue>& OVMusicPlayerQueue::sharedQueue() {
    // The pointer is allocated and never freed, so the queue is not destroyed among other statics
    // at exit.
    static const auto* shared = new std::shared_ptr<OVMusicPlayerQueue>(std::make_shared<OVMusicPlayerQueue>());
    return *shared;
}

OVMusicPlayerQueue::OVMusicPlayerQueue() {
    // The engine sits behind a shared pointer, so copies of this function continue one random
    // sequence instead of repeating it. A bound of 0 is answered without a draw, as bound - 1
    // would wrap to the largest size_t; a bound of 5 draws 0 to 4.
    random_ = [engine = std::make_shared<std::mt19937_64>(std::random_device{}())](size_t bound) {
        return bound == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, bound - 1)(*engine);
    };
}

OVMusicPlayerQueue::~OVMusicPlayerQueue() = default;

void OVMusicPlayerQueue::restore() {
    OVMusicQueuePersistence::restore(*this);
}

void OVMusicPlayerQueue::save() {
    OVMusicQueuePersistence::save(*this);
}

const std::shared_ptr<OVMusicLocalStoreCoordinator>& OVMusicPlayerQueue::localStoreCoordinator() {
    // Made on first use, so a queue that never touches the store (a view's test) opens none.
    if (!localStoreCoordinator_) {
        localStoreCoordinator_ = OVMusicLocalStoreCoordinator::shared();
    }
    return localStoreCoordinator_;
}

// Passing null makes the next localStoreCoordinator() call fetch the shared coordinator.
void OVMusicPlayerQueue::setLocalStoreCoordinator(std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator) {
    localStoreCoordinator_ = std::move(coordinator);
}

void OVMusicPlayerQueue::setPlayList(List list, Collection collection) {
    playList(list) = std::move(collection);
}

// ---- Defaults.

OVDefaults& OVMusicPlayerQueue::userDefaults() {
    if (!userDefaults_) {
        userDefaults_ = OVDefaults::sharedDefaults();
    }
    return *userDefaults_;
}

int64_t OVMusicPlayerQueue::recordedSection() {
    return userDefaults().musicQueueSectionType();
}

void OVMusicPlayerQueue::recordSection(OVQueueSectionType section) {
    fnd::UserDefaults::standardUserDefaults()->setInteger(kSectionTypeKey, static_cast<int64_t>(section));
}

int64_t OVMusicPlayerQueue::repeatMode() {
    return userDefaults().musicPlayerRepeatMode();
}

bool OVMusicPlayerQueue::shouldRemovePreviousItems() {
    return userDefaults().boolForKey(kShouldRemovePreviousItemsKey, false);
}

void OVMusicPlayerQueue::setShouldRemovePreviousItems(bool state) {
    fnd::UserDefaults::standardUserDefaults()->setBool(kShouldRemovePreviousItemsKey, state);
}

bool OVMusicPlayerQueue::shuffleMode() {
    return userDefaults().boolForKey(kShuffleModeKey, false);
}

// Records the item in the defaults and with the persistence; a null item is passed on as no
// identifier.
void OVMusicPlayerQueue::rememberCurrentItem(const Item& item) {
    userDefaults().setMusicPlayerActiveItemIdentifier(item ? std::optional<std::string>(item->identifier())
                                                           : std::nullopt);
    OVMusicQueuePersistence::rememberActiveItem(item);
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The station key is removed only when it holds a value, so nothing is changed when no station
    // was recorded.
    if (!defaults->object(kActiveRadioItemKey).isNull()) {
        defaults->removeObject(kActiveRadioItemKey);
    }
}

// ---- Lists and their twins.

OVMusicPlayerQueue::Items& OVMusicPlayerQueue::orderedItems(List list) {
    switch (list) {
    case List::previous:
        return orderedPreviousItems_;
    case List::upNext:
        return orderedUpNextItems_;
    case List::userUpNext:
        // Breaks out to the return below, so the function returns a reference on every path. A
        // list kind added without its own case would end up on the user's items.
        break;
    }
    return orderedUserUpNextItems_;
}

OVMusicPlayerQueue::Collection& OVMusicPlayerQueue::playList(List list) {
    switch (list) {
    case List::previous:
        return previousPlayList_;
    case List::upNext:
        return upNextPlayList_;
    case List::userUpNext:
        break;
    }
    return userUpNextPlayList_;
}

void OVMusicPlayerQueue::writePlayList(List list, std::vector<OVMixedSourceRecord> entries) {
    // Without an attached collection the records are dropped and the persistence is not told.
    if (const Collection& collection = playList(list)) {
        collection->setOrderedMixedSourceList(std::move(entries));
        OVMusicQueuePersistence::listsChanged(*this);
    }
}

// ---- Notices.

void OVMusicPlayerQueue::postNavigationUpdate() {
    fnd::NotificationCenter::defaultCenter().post(kUpdateNavigationUINotification, this);
}

void OVMusicPlayerQueue::postShouldUpdatePlayerUI(bool autoPlay) {
    fnd::Dictionary info;
    info[kShouldAutoPlayKey] = fnd::Value(autoPlay);
    fnd::NotificationCenter::defaultCenter().post(kShouldUpdatePlayerUINotification, this, fnd::Value(info));
}

void OVMusicPlayerQueue::postPlayerUIUpdate() {
    // Asks the player's interface to refresh without starting playback.
    postShouldUpdatePlayerUI(false);
}

void OVMusicPlayerQueue::refreshLocalPlaylists() {
    if (const auto& refresh = OVMusicEnvironment::shared().refreshLocalPlaylists) {
        refresh();
    }
}

// ---- Rows of the up-next panel.

std::string OVMusicPlayerQueue::currentPlayingItemTitle() const {
    return currentPlayingItem_ ? currentPlayingItem_->name() : std::string();
}

OVMusicPlayerQueue::Items OVMusicPlayerQueue::allQueueItems() const {
    Items all = orderedPreviousItems_;
    // An item from the user's list is left out. With history [a], current b and up-next [c], the
    // result is [a, b, c], or [a, c] when the recorded section is the user's. The shared defaults
    // are read directly because userDefaults() may fill a member and cannot be called from a const
    // method.
    if (currentPlayingItem_ &&
        OVDefaults::sharedDefaults()->musicQueueSectionType() != static_cast<int64_t>(OVQueueSectionType::ovUserUpNext)) {
        all.push_back(currentPlayingItem_);
    }
    all.insert(all.end(), orderedUpNextItems_.begin(), orderedUpNextItems_.end());
    return all;
}

int64_t OVMusicPlayerQueue::numberOfQueueRows() const {
    const auto user = static_cast<int64_t>(orderedUserUpNextItems_.size());
    const auto upNext = static_cast<int64_t>(orderedUpNextItems_.size());
    // An empty list has no header: 2 user and 3 up-next items make 7 rows, while 0 and 3 make 4.
    return user + upNext + (user > 0 ? 1 : 0) + (upNext > 0 ? 1 : 0);
}

// The index counts items, not the headers that numberOfQueueRows adds. With 2 user and 3 up-next
// items, index 2 is the first up-next item and index 5 gives none.
OVMusicPlayerQueue::Item OVMusicPlayerQueue::itemAtQueueIndex(int64_t index) const {
    // Must come before the cast below, which would turn -1 into a huge position.
    if (index < 0) {
        return nullptr;
    }
    const auto position = static_cast<size_t>(index);
    if (position < orderedUserUpNextItems_.size()) {
        return orderedUserUpNextItems_[position];
    }
    // The subtraction cannot wrap, since the check above has already returned for positions inside
    // the user's list.
    if (position - orderedUserUpNextItems_.size() < orderedUpNextItems_.size()) {
        return orderedUpNextItems_[position - orderedUserUpNextItems_.size()];
    }
    return nullptr;
}

// An identifier present in both lists gives its place in the user's list, which is searched first.
int64_t OVMusicPlayerQueue::queueIndexOfItem(const Item& item) const {
    if (!item) {
        return -1;
    }
    const std::string identifier = item->identifier();
    int64_t position = 0;
    for (const Items* list : {&orderedUserUpNextItems_, &orderedUpNextItems_}) {
        for (const Item& element : *list) {
            if (element && element->identifier() == identifier) {
                return position;
            }
            // Null elements are counted too, so the position stays valid for itemAtQueueIndex.
            ++position;
        }
    }
    return -1;
}
