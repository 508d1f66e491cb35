#pragma once

#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace music::test {

using Ids = std::vector<std::string>;

// A song for the queue: a local file unless another source is given (4: the music library, 3: a station), and
// available unless told otherwise. Answers at once on the calling thread.
class QueueTestSong : public media::test::OVTestMedia {
public:
    explicit QueueTestSong(std::string identifier,
                           OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal)
        : OVTestMedia(std::move(identifier)), source_(source) {}
    static std::shared_ptr<QueueTestSong> make(std::string identifier,
                                               OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        return std::make_shared<QueueTestSong>(std::move(identifier), source);
    }

    OVMusicDataStoreType mediaSource() const override { return source_; }
    void requestAvailability(std::function<void(bool)> completion) override { completion(available); }

    bool available = true;

private:
    OVMusicDataStoreType source_;
};

// The music player as the queue sees it: every call recorded in order ("load A start", "load A", "reset",
// "seek 0"), the active item kept, a load answered at once.
class RecordingQueueDelegate : public OVMusicPlayQueueDelegate {
public:
    std::shared_ptr<OVMediaItem> activeMediaItem() const override { return active; }
    void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) override { active = std::move(item); }
    void loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start, std::function<void()> completion,
                  std::shared_ptr<OVMediaItem> previous) override;
    void resetPlayer() override;
    void seekToTime(double seconds) override;
    bool isPlaying() const override { return playing; }

    std::shared_ptr<OVMediaItem> active;
    std::vector<std::string> calls;
    std::vector<fnd::Url> urls;
    bool playing = false;
};

// What the queue posts: how often it told the views the lists changed, and the start flags of its player-UI notices.
class QueueNoticeRecorder {
public:
    explicit QueueNoticeRecorder(const OVMusicPlayerQueue* queue = nullptr);
    ~QueueNoticeRecorder();
    QueueNoticeRecorder(const QueueNoticeRecorder&) = delete;
    QueueNoticeRecorder& operator=(const QueueNoticeRecorder&) = delete;

    void clear();

    int navigationUpdates = 0;
    std::vector<bool> playerUIUpdates;

private:
    std::shared_ptr<fnd::NotificationCenter::Observation> navigation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> playerUI_;
};

// A queue over a temporary store of its own, with a recording player as its delegate and an environment that
// counts its start requests (reset at the end). Make songs with `storedSongs` (written into the store first, so
// appends find them) or `song` (not stored: an append adds it).
class MusicQueueTestHome : public media::test::MediaStoreTestHome {
public:
    MusicQueueTestHome();
    ~MusicQueueTestHome();

    // Songs "<prefix>0".."<prefix>N-1", stored in the store before this returns.
    std::vector<std::shared_ptr<OVMediaItem>> storedSongs(size_t count, const std::string& prefix = "s");
    static std::shared_ptr<QueueTestSong> song(std::string identifier,
                                               OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        return QueueTestSong::make(std::move(identifier), source);
    }
    // Starts again with a new queue (same store and player) and none of the queue's defaults keys: one row of a
    // table of cases.
    void freshQueue();
    // Gives the queue the three list collections, in memory, with empty record lists (what the restore attaches).
    void attachEmptyLists();
    // Waits for the store and the main queue until `done` holds.
    bool settleUntil(const std::function<bool()>& done);

    // Identifiers of a list, or of a list collection's record list.
    static Ids ids(const std::vector<std::shared_ptr<OVMediaItem>>& items);
    static Ids ids(const std::shared_ptr<OVDataStoreItemCollection>& list);

    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<RecordingQueueDelegate> player = std::make_shared<RecordingQueueDelegate>();
    int startPlaybackRequests = 0;
    // What showEffectsState was told, in order.
    std::vector<bool> effectsStates;
};

} // namespace music::test
