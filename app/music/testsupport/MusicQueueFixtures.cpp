#include "app/music/testsupport/MusicQueueFixtures.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicEnvironment.h"
#include "platform/foundation/UserDefaults.h"

#include <optional>

namespace music::test {

void RecordingQueueDelegate::loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start,
                                      std::function<void()> completion, std::shared_ptr<OVMediaItem>) {
    calls.push_back("load " + (item ? item->identifier() : std::string("<none>")) + (start ? " start" : ""));
    urls.push_back(url);
    if (start) {
        playing = true;
    }
    if (completion) {
        completion();
    }
}

// Drops the active item and stops playing but keeps the recorded calls and addresses, so a test
// can still see what came before the reset.
void RecordingQueueDelegate::resetPlayer() {
    calls.emplace_back("reset");
    active.reset();
    playing = false;
}

void RecordingQueueDelegate::seekToTime(double seconds) {
    // The fraction is cut off, not rounded: 12.9 is recorded as "seek 12".
    calls.push_back("seek " + std::to_string(static_cast<int>(seconds)));
}

QueueNoticeRecorder::QueueNoticeRecorder(const OVMusicPlayerQueue* queue) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    navigation_ = center.addObserver(OVMusicPlayerQueue::kUpdateNavigationUINotification, queue, nullptr,
                                     [this](const auto&) { ++navigationUpdates; });
    playerUI_ = center.addObserver(OVMusicPlayerQueue::kShouldUpdatePlayerUINotification, queue, nullptr,
                                   [this](const fnd::NotificationCenter::Notification& notice) {
                                       // A notice without user info, or without the key, counts as
                                       // false. One entry is appended per notice, so the vector's
                                       // size is also the number of notices.
                                       bool autoPlay = false;
                                       if (const auto* info = notice.userInfo.asDictionary()) {
                                           if (auto found = info->find(OVMusicPlayerQueue::kShouldAutoPlayKey);
                                               found != info->end()) {
                                               autoPlay = found->second.boolValue(false);
                                           }
                                       }
                                       playerUIUpdates.push_back(autoPlay);
                                   });
}

// Both handlers capture this object and the center outlives it, so they must be removed here.
QueueNoticeRecorder::~QueueNoticeRecorder() {
    navigation_->remove();
    playerUI_->remove();
}

// Empties the counts only; the observers stay registered and go on recording.
void QueueNoticeRecorder::clear() {
    navigationUpdates = 0;
    playerUIUpdates.clear();
}

MusicQueueTestHome::MusicQueueTestHome() {
    freshQueue();
    OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    // Assigns into the shared object, which drops the hooks an earlier test installed. The two
    // hooks below must come after it or they would be wiped too.
    environment = OVMusicEnvironment();
    environment.startPlayback = [this] { ++startPlaybackRequests; };
    environment.showEffectsState = [this](bool on) { effectsStates.push_back(on); };
}

// The hooks capture this object, so the environment is reset first. Work still waiting then runs
// in settle() against a default environment, while the home's members still exist.
MusicQueueTestHome::~MusicQueueTestHome() {
    OVMusicEnvironment::shared() = OVMusicEnvironment();
    settle();
}

void MusicQueueTestHome::freshQueue() {
    queue = std::make_shared<OVMusicPlayerQueue>();
    queue->setLocalStoreCoordinator(coordinator());
    queue->setDelegate(player);
    // The player is kept from row to row and is emptied after the wiring, so calls made while
    // wiring are not counted. startPlaybackRequests and effectsStates are not touched here; a test
    // that repeats rows clears them itself.
    player->calls.clear();
    player->urls.clear();
    player->active.reset();
    player->playing = false;
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const char* key : {OVMusicPlayerQueue::kSectionTypeKey, OVMusicPlayerQueue::kRepeatModeKey,
                            OVMusicPlayerQueue::kShuffleModeKey, OVMusicPlayerQueue::kShouldRemovePreviousItemsKey,
                            OVMusicPlayerQueue::kOriginalOrderListKey, OVMusicPlayerQueue::kShouldSetActiveItemKey,
                            OVMusicPlayerQueue::kActiveItemKey, OVMusicPlayerQueue::kActiveCollectionKey,
                            OVMusicPlayerQueue::kActiveCollectionSourceKey}) {
        defaults->removeObject(key);
    }
}

// For a count of 3 and the prefix "s" this makes s0, s1 and s2. The returned list and the stored
// one share the same objects, so a change to a returned song, such as its availability, is also
// seen through the other list.
std::vector<std::shared_ptr<OVMediaItem>> MusicQueueTestHome::storedSongs(size_t count, const std::string& prefix) {
    std::vector<std::shared_ptr<OVMediaItem>> songs;
    OVMusicLocalStoreCoordinator::Items stored;
    for (size_t i = 0; i < count; ++i) {
        auto made = song(prefix + std::to_string(i));
        songs.push_back(made);
        stored.push_back(made);
    }
    bool done = false;
    coordinator()->addItems(stored, nullptr, true, [&done](std::optional<fnd::Error>) { done = true; });
    // addItems reports through its completion, so without this wait a caller could append songs
    // before they are stored.
    waitFor([&] { return done; });
    return songs;
}

void MusicQueueTestHome::attachEmptyLists() {
    const std::pair<OVMusicPlayerQueue::List, const char*> lists[] = {
        {OVMusicPlayerQueue::List::previous, OVMusicLocalStoreCoordinator::kPreviousItemsQueue},
        {OVMusicPlayerQueue::List::upNext, OVMusicLocalStoreCoordinator::kUpNextQueue},
        {OVMusicPlayerQueue::List::userUpNext, OVMusicLocalStoreCoordinator::kUserUpNextQueue},
    };
    for (const auto& [list, identifier] : lists) {
        auto collection = std::make_shared<OVDefaultItemCollection>();
        collection->setIdentifier(identifier);
        collection->setItemName(identifier);
        // The record list is optional, so an empty one is set explicitly: a list with no entries
        // differs from one that was never set.
        collection->setOrderedMixedSourceList(std::vector<OVMixedSourceRecord>{});
        queue->setPlayList(list, collection);
    }
}

bool MusicQueueTestHome::settleUntil(const std::function<bool()>& done) {
    // Settling happens inside the condition, so each check of `done` comes after queued work has
    // had its chance to run.
    return waitFor([&] {
        settle();
        return done();
    });
}

Ids MusicQueueTestHome::ids(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    Ids identifiers;
    for (const auto& item : items) {
        identifiers.push_back(item ? item->identifier() : "<none>");
    }
    return identifiers;
}

Ids MusicQueueTestHome::ids(const std::shared_ptr<OVDataStoreItemCollection>& list) {
    Ids identifiers;
    if (list) {
        // A null collection and one with no record list both give an empty result.
        for (const OVMixedSourceRecord& entry : list->orderedMixedSourceList().value_or(std::vector<OVMixedSourceRecord>{})) {
            identifiers.push_back(entry.mediaId);
        }
    }
    return identifiers;
}

} // namespace music::test
