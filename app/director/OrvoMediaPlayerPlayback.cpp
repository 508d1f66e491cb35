/*
 * Starts and pauses playback and turns the engine player's status codes into playerStatus_,
 * notifications and sessions. Control goes down through resumePlayback() and pausePlayback();
 * reports come back through playerStatusDidChange(), which at the end of a track lets
 * finishTrack() move the queue on or stop. Notices raised by engine reports mostly go through
 * postOnMain() and arrive on a later turn of the main queue, while completion and item changes are
 * posted at once. Two kinds of session run side by side: the tracker's playback session and a
 * named one whose name depends on the engine player in place.
 */
#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVPlaybackSessionTracker.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <any>

namespace {

// The engine's status codes the player acts on.
constexpr int64_t kEnginePrepared = 2;
constexpr int64_t kEngineBuffering = 3;
constexpr int64_t kEnginePlaying = 4;
constexpr int64_t kEnginePaused = 5;
constexpr int64_t kEngineFinished = 6;
constexpr int64_t kEngineFailed = 7;

} // namespace

// ---- Playback control.

void OrvoMediaPlayer::togglePlayer() {
    // A buffering or prepared player doesn't count as playing, so toggling it resumes rather than
    // pauses.
    if (isPlaying()) {
        pausePlayback();
    } else {
        resumePlayback();
    }
}

void OrvoMediaPlayer::resumePlayback() {
    if (sessionTracker_) {
        sessionTracker_->startPlaybackSession(this);
    }
    // With an engine player in place no address is needed. Without one, the rest of this method
    // asks the active item for its address, builds a player from it and plays once that player is
    // prepared.
    if (mediaPlayer_) {
        updateHostPlayerActiveState(true);
        mediaPlayer_->play();
        return;
    }
    const std::shared_ptr<OVMediaItem> item = activeMediaItem_;
    if (!item) {
        return;
    }
    // The address may come after this object is gone. The callbacks hold a weak reference to the
    // flag and give up if it has expired or reads false, before they touch a member.
    std::weak_ptr<bool> alive = alive_;
    item->requestPlayURL([this, alive, item](std::optional<fnd::Url> url) {
        if (auto still = alive.lock(); !still || !*still || !url) {
            return;
        }
        auto cell = std::make_shared<std::shared_ptr<OrvoAudioPlayer>>();
        createEnginePlayer(*url, item, cell, [this, alive](std::shared_ptr<OrvoAudioPlayer> player) {
            if (auto still = alive.lock(); !still || !*still) {
                return;
            }
            adoptAndPrepare(std::move(player), [this] {
                updateHostPlayerActiveState(true);
                if (mediaPlayer_) {
                    mediaPlayer_->play();
                }
            });
        });
    });
}

void OrvoMediaPlayer::pausePlayback() {
    // The engine's paused report ends the playback session as well, so the tracker can get this
    // call twice for one pause. Ending it here covers the case without an engine player.
    if (sessionTracker_) {
        sessionTracker_->endPlaybackSession(this);
    }
    updateHostPlayerActiveState(false);
    if (mediaPlayer_) {
        mediaPlayer_->pause();
    }
}

void OrvoMediaPlayer::updateHostPlayerActiveState(bool active) {
    const OVDeviceAccessState state = services_.isSystemwideEnabled ? services_.isSystemwideEnabled()
                                                                     : OrvoDeviceManager::shared()->isSystemwideEnabled();
    // In a state other than enabled the virtual device is neither looked up nor told anything;
    // playback itself goes on regardless.
    if (state != OVDeviceAccessState::enabled) {
        fnd::Log::debug("OrvoMediaPlayer", "host player state left alone: system-wide access " +
                                               std::to_string(static_cast<int>(state)));
        return;
    }
    // Zero stands for "not looked up yet". The id is kept after the first lookup that gives
    // another value; a lookup that returns zero is tried again on the next call.
    if (virtualDeviceId_ == 0) {
        virtualDeviceId_ = services_.virtualDeviceId ? services_.virtualDeviceId() : OrvoDeviceManager::virtualDeviceId();
    }
    fnd::Log::debug("OrvoMediaPlayer", std::string("host player ") + (active ? "active" : "inactive") +
                                           " on virtual device " + std::to_string(virtualDeviceId_));
    if (services_.updateHostPlayerActiveState) {
        services_.updateHostPlayerActiveState(active, virtualDeviceId_);
    } else {
        audioDeviceUtility_->updateHostPlayerActiveState(active ? 1 : 0, virtualDeviceId_);
    }
}

// Posts a different notification from the one for a failed engine status, and leaves playerStatus_
// and the sessions as they are.
void OrvoMediaPlayer::reportPlaybackError(const fnd::Error& error) {
    postOnMain(kMediaPlayBackErrorNotification, fnd::Dictionary{{kErrorKey, errorValue(error)}});
}

// ---- The engine player's reports.

void OrvoMediaPlayer::playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) {
    // Read before the switch, because sessionName() depends on the engine player in place and
    // handling the report may replace it.
    const std::string name = sessionName();
    switch (status) {
    case kEnginePrepared:
        playerStatus_ = OrvoPlayerStatus::prepared;
        break;
    case kEngineBuffering:
        playerStatus_ = OrvoPlayerStatus::buffering;
        break;
    case kEnginePlaying:
        playerStatus_ = OrvoPlayerStatus::playing;
        // The state value is 0 for playing and 1 for paused; setPlayerStatus() posts the same
        // pair.
        postOnMain(kPlaybackStateChangeNotification, fnd::Dictionary{{kStateKey, fnd::Value(int64_t{0})}});
        beginNamedSession();
        break;
    case kEnginePaused:
        playerStatus_ = OrvoPlayerStatus::pause;
        postOnMain(kPlaybackStateChangeNotification, fnd::Dictionary{{kStateKey, fnd::Value(int64_t{1})}});
        if (sessionTracker_) {
            sessionTracker_->endPlaybackSession(this);
        }
        endNamedSession(name);
        break;
    case kEngineFinished:
        // The session is the finishing player's: the advance below may put another kind of player in its place.
        endNamedSession(name);
        // No status is set here: finishTrack() sets stop when nothing follows, and otherwise
        // leaves the status to the loading of the next item.
        finishTrack();
        break;
    case kEngineFailed: {
        playerStatus_ = OrvoPlayerStatus::error;
        if (info) {
            const auto found = info->find(kOrvoPlayerErrorKey);
            if (found != info->end()) {
                // The pointer form of any_cast gives null for another type instead of throwing. A
                // failure without a usable error still sets the status and ends the named session,
                // but posts no error notice.
                if (const auto* error = std::any_cast<fnd::Error>(&found->second)) {
                    postOnMain(kPlayBackErrorNotification, fnd::Dictionary{{kErrorKey, errorValue(*error)}});
                }
            }
        }
        endNamedSession(name);
        break;
    }
    default:
        playerStatus_ = OrvoPlayerStatus::uninitialized;
        break;
    }
}

void OrvoMediaPlayer::finishTrack() {
    const std::shared_ptr<OVMusicPlayerDataSource> queue = datasource_.lock();
    if (queue) {
        // The play is counted before playNext(), which may make another item active. A recordPlay
        // service gets items from whatever source; without it, just items of the local store are
        // counted. With no queue nothing is counted.
        if (activeMediaItem_) {
            if (services_.recordPlay) {
                services_.recordPlay(activeMediaItem_);
            } else if (activeMediaItem_->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
                OVMusicLocalStoreCoordinator::shared()->recordPlay(activeMediaItem_);
            }
        }
        if (queue->canPlayNext()) {
            queue->playNext();
            return;
        }
    }
    playerStatus_ = OrvoPlayerStatus::stop;
    fnd::NotificationCenter::defaultCenter().post(kPlaybackDidCompletedNotification, this);
}

// Ends in the same state as the last lines of finishTrack(), but counts no play and doesn't ask
// the queue for a next item.
void OrvoMediaPlayer::playbackDidCompleted() {
    playerStatus_ = OrvoPlayerStatus::stop;
    fnd::NotificationCenter::defaultCenter().post(kPlaybackDidCompletedNotification, this);
}

void OrvoMediaPlayer::showProgress() {
    postOnMain(kBufferingStateNotification, fnd::Dictionary{{kStateKey, fnd::Value(true)}});
}

void OrvoMediaPlayer::stopProgress() {
    postOnMain(kBufferingStateNotification, fnd::Dictionary{{kStateKey, fnd::Value(false)}});
}

void OrvoMediaPlayer::handlePlaybackError(const fnd::Error& error) {
    reportPlaybackError(error);
}

// ---- Sessions and notices.

std::string OrvoMediaPlayer::sessionName() const {
    // An empty name means there is no session to speak of; beginNamedSession() and
    // endNamedSession() both skip it.
    if (!mediaPlayer_) {
        return {};
    }
    return mediaPlayerIsStream_ ? kRadioSessionName : kOrvoSessionName;
}

void OrvoMediaPlayer::beginNamedSession() {
    const std::string name = sessionName();
    if (!name.empty() && beginSession_) {
        beginSession_(name);
    }
}

void OrvoMediaPlayer::endNamedSession(const std::string& name) {
    if (!name.empty() && endSession_) {
        endSession_(name);
    }
}

// The name is kept as a bare pointer until the task runs, so pass a constant that outlives it, not
// the text of a temporary string. The notice is dropped if the player has gone by then.
void OrvoMediaPlayer::postOnMain(const char* name, fnd::Value userInfo) {
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->async([this, alive, name, userInfo = std::move(userInfo)] {
        if (auto still = alive.lock(); still && *still) {
            fnd::NotificationCenter::defaultCenter().post(name, this, userInfo);
        }
    });
}

void OrvoMediaPlayer::postItemChange(const std::shared_ptr<OVMediaItem>& previous) {
    if (!previous) {
        return;
    }
    fnd::NotificationCenter::defaultCenter().post(kPlayerItemDidChangeNotification, this,
                                                  fnd::Dictionary{{kPlayerItemKey, previous->identifier()}});
}

fnd::Value OrvoMediaPlayer::errorValue(const fnd::Error& error) {
    return fnd::Dictionary{{"domain", error.domain()},
                           {"code", error.code()},
                           {"description", error.localizedDescription()},
                           {"userInfo", error.userInfo()}};
}

// Reverses errorValue() from the domain, code and userInfo; the description is not read back. A
// value whose domain is not a string or whose code is not an integer gives nullopt.
std::optional<fnd::Error> OrvoMediaPlayer::errorFromValue(const fnd::Value& value) {
    if (!value["domain"].isString() || !value["code"].isInteger()) {
        return std::nullopt;
    }
    return fnd::Error(value["domain"].stringValue(), value["code"].intValue(), value["userInfo"]);
}

// ---- Legacy entry point.

void OrvoMediaPlayer::setPlayerStatus(OrvoPlayerStatus status) {
    // The stand-in's form, which its callers still expect: the status at once and the notices posted in place.
    const OrvoPlayerStatus previous = playerStatus_;
    playerStatus_ = status;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const bool buffering = status == OrvoPlayerStatus::buffering;
    // Posts when buffering is entered or left, not while it lasts. Going from buffering to playing
    // posts buffering false, then state 0; from playing to pause just state 1; setting the same
    // status again posts nothing.
    if (buffering != (previous == OrvoPlayerStatus::buffering)) {
        center.post(kBufferingStateNotification, this, fnd::Dictionary{{kStateKey, fnd::Value(buffering)}});
    }
    if (status != previous && (status == OrvoPlayerStatus::playing || status == OrvoPlayerStatus::pause)) {
        const int64_t state = status == OrvoPlayerStatus::playing ? 0 : 1;
        center.post(kPlaybackStateChangeNotification, this, fnd::Dictionary{{kStateKey, fnd::Value(state)}});
    }
}
