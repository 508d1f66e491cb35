/*
 * Turns a play address and a media item into one prepared engine player held in mediaPlayer_. A
 * load replaces the address inside the present player when the kinds match; otherwise it resets,
 * makes a new player, adopts it, prepares it over the effects and configures it. The status, the
 * active item, the kind and the player are shared state that these steps change in that order.
 * Prepares, replaces and address requests finish later through callbacks, which first check alive_
 * and, where another item may have come between, that their item or player is still the current
 * one.
 */
#include "app/director/OrvoMediaPlayer.h"

#include "app/core/OVFilePlayerProcess.h"
#include "app/core/OVPlayerProcessService.h"
#include "app/core/OVUtilities.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAudioFilter.h"
#include "app/media/OVMediaItem.h"
#include "app/settings/OVDefaults.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/players/OrvoFilePlayer.h"
#include "engine/players/OrvoHighResFilePlayerInterface.h"
#include "engine/streaming/OrvoStreamPlayer.h"
#include "engine/units/OrvoEffect.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/foundation/Log.h"
#include "platform/system/WorkspaceNotifications.h"

// Creation, choice of the engine player and loading. Playback, the engine's reports and the notices are in
// OrvoMediaPlayerPlayback.cpp; the audio system's effect calls and distortion control in OrvoMediaPlayerEffects.cpp.

namespace {

constexpr const char* kLogComponent = "OrvoMediaPlayer";

// Null tells makeEnginePlayer to fall back to an in-process player, so a missing service or
// connection does not end a load.
std::shared_ptr<OrvoAudioPlayer> helperPlayerOfService(const fnd::Url& url, bool radio) {
    const auto service = OVPlayerProcessService::sharedPlayerProcessService();
    if (!service || !service->playerHandle()) {
        return nullptr;
    }
    // A local file goes over as a plain path, anything else as the whole address with its scheme.
    return service->makeFilePlayer(url.isFileURL() ? url.path() : url.absoluteString(), radio);
}

} // namespace

// Services are completed before anything can load, because makeEnginePlayer calls the factories
// without testing them for emptiness.
OrvoMediaPlayer::OrvoMediaPlayer(EffectsSource effects, Services services)
    : effects_(std::move(effects)), audioDeviceUtility_(std::make_unique<OVAudioHelperUtility>()) {
    setServices(std::move(services));
    requiresDistortionControl_ = OVDefaults::sharedDefaults()->hasDistortionMode();
    // The observation belongs to the player and goes with it, so the block may call back into it.
    sleepObservation_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceWillSleepNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification&) { ov_systemWillSleep(); });
}

// The flag is cleared before the player is stopped: the members still exist in this body, so a
// callback fired by stop() could still lock alive_ and would go on without the false value.
// Afterwards the lock itself fails.
OrvoMediaPlayer::~OrvoMediaPlayer() {
    *alive_ = false;
    if (sleepObservation_) {
        sleepObservation_->remove();
    }
    if (mediaPlayer_) {
        mediaPlayer_->stop();
    }
}

// Replaces the whole set and does not merge: a factory left empty returns to its default even if
// an earlier call had set it. A player already present stays; the new factories count from the
// next creation. The members not filled here stay empty as given.
void OrvoMediaPlayer::setServices(Services services) {
    services_ = std::move(services);
    if (!services_.helperPlayer) {
        services_.helperPlayer = helperPlayerOfService;
    }
    if (!services_.makeFilePlayer) {
        services_.makeFilePlayer = [](const fnd::Url& url) -> std::shared_ptr<OrvoAudioPlayer> {
            return OrvoFilePlayer::initWithPlayerItemURL(url);
        };
    }
    if (!services_.makeStreamPlayer) {
        services_.makeStreamPlayer = [](const fnd::Url& url) -> std::shared_ptr<OrvoAudioPlayer> {
            return OrvoStreamPlayer::initWithPlayerItemURL(url);
        };
    }
    if (!services_.makeHighResPlayer) {
        services_.makeHighResPlayer = [](const fnd::Url& url, bool appleSilicon) -> std::shared_ptr<OrvoAudioPlayer> {
            return OrvoHighResFilePlayerInterface::initWithPlayerItemURL(url, appleSilicon);
        };
    }
}

void OrvoMediaPlayer::setSessionLinks(SessionLink beginSession, SessionLink endSession) {
    beginSession_ = std::move(beginSession);
    endSession_ = std::move(endSession);
}

// Empty unless a shared_ptr owns this object, which is also the case during construction;
// configurePreparedPlayer then leaves the delegate unset.
std::weak_ptr<OrvoMediaPlayer> OrvoMediaPlayer::weakSelf() {
    return weak_from_this();
}

bool OrvoMediaPlayer::playsRadio() const {
    return activeMediaItem_ && activeMediaItem_->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
}

double OrvoMediaPlayer::currentTime() const {
    return mediaPlayer_ ? mediaPlayer_->currentTime() : 0.0;
}

double OrvoMediaPlayer::duration() const {
    return mediaPlayer_ ? mediaPlayer_->duration() : 0.0;
}

// The source decides first and the extension counts for local items alone. A local file that
// isHighResMediaFile accepts gets customCodecPlayer; the same extension on a radio item still
// gives streamMusicPlayer, and on other sources defaultMusicPlayer.
OrvoPlayerType OrvoMediaPlayer::playerTypeFor(const OVMediaItem& item, const fnd::Url& url) {
    switch (item.mediaSource()) {
    case OVMusicDataStoreType::OVMusicDataStoreTypeRadio:
        return OrvoPlayerType::streamMusicPlayer;
    case OVMusicDataStoreType::OVMusicDataStoreTypeLocal:
        return OVUtilities::isHighResMediaFile(url.pathExtension()) ? OrvoPlayerType::customCodecPlayer
                                                                    : OrvoPlayerType::defaultMusicPlayer;
    default:
        return OrvoPlayerType::defaultMusicPlayer;
    }
}

// The headphone type is the index into the table, so the order of the entries must follow the type
// values. Type 0 gives 1, type 4 gives 5 and type 5 gives 0. Types such as -1 or 10 lie outside
// the ten entries and also give 0, the same profile as the built-in speakers.
int64_t OrvoMediaPlayer::systemAudioProfileFor(int64_t headphoneType) {
    // By headphone type: on-ear, over-ear, in-canal, in-ear, Bluetooth, built-in speakers, external speakers, USB
    // speakers and the two wireless families.
    static constexpr int64_t kProfiles[] = {1, 4, 3, 2, 5, 0, 6, 7, 8, 9};
    if (headphoneType < 0 || headphoneType >= static_cast<int64_t>(std::size(kProfiles))) {
        return 0;
    }
    return kProfiles[headphoneType];
}

// ---- Engine players.

std::shared_ptr<OrvoAudioPlayer> OrvoMediaPlayer::makeEnginePlayer(OrvoPlayerType kind, const fnd::Url& url) {
    // The kind is recorded before the factory runs and stays even if it returns null, so
    // activePlayerType_ alone does not prove that a player exists; callers test mediaPlayer_ as
    // well.
    activePlayerType_ = kind;
    mediaPlayerIsStream_ = false;
    switch (kind) {
    case OrvoPlayerType::customCodecPlayer:
        return services_.makeHighResPlayer(url, OVUtilities::isAppleSiliconSystem());
    case OrvoPlayerType::streamMusicPlayer: {
        // The helper is asked first. Its player leaves mediaPlayerIsStream_ false, because the
        // flag marks the in-process stream player only.
        if (auto helper = services_.helperPlayer(url, true)) {
            return helper;
        }
        mediaPlayerIsStream_ = true;
        return services_.makeStreamPlayer(url);
    }
    case OrvoPlayerType::defaultMusicPlayer: {
        std::shared_ptr<OrvoAudioPlayer> player = services_.helperPlayer(url, false);
        if (!player) {
            player = services_.makeFilePlayer(url);
        }
        // Both the helper's player and the in-process one get their profiles here; adoptAndPrepare
        // sets them again for whatever kind it takes over.
        if (player) {
            player->setDeviceProfile(
                static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().activeDeviceProfile()));
            player->setSystemAudioProfile(systemAudioProfileFor(OVDefaults::sharedDefaults()->activeHeadphoneType()));
        }
        return player;
    }
    }
    return nullptr;
}

// Hands the player on by one of two ways: an existing player of the same kind takes the address
// and the continuation runs from its callback, or a new player is made and the continuation runs
// before this returns. Without an item the continuation does not run at all.
void OrvoMediaPlayer::createEnginePlayer(const fnd::Url& url, const std::shared_ptr<OVMediaItem>& item, PlayerCell cell,
                                         std::function<void(std::shared_ptr<OrvoAudioPlayer>)> continuation) {
    if (!item) {
        return;
    }
    const OrvoPlayerType kind = playerTypeFor(*item, url);
    // A kind not yet recorded counts as defaultMusicPlayer here, whereas loadItem's comparison
    // treats it as no match.
    if (mediaPlayer_ && activePlayerType_.value_or(OrvoPlayerType::defaultMusicPlayer) == kind) {
        // Another load made a player of this kind while the item's address was asked for: that player takes the
        // address, and it is the one handed on (the cell the caller came with is empty).
        std::weak_ptr<bool> alive = alive_;
        mediaPlayer_->replacePlayerWithURL(url, [this, alive, continuation](int32_t) {
            if (auto still = alive.lock(); !still || !*still) {
                return;
            }
            if (mediaPlayer_) {
                mediaPlayer_->setPreampGainFactor(preampGainFactor_);
                mediaPlayer_->setSurroundMode(playerSurroundMode_);
            }
            continuation(mediaPlayer_);
        });
        return;
    }
    *cell = makeEnginePlayer(kind, url);
    // Both origins arrive as an OrvoAudioPlayer, so the cast is what tells the helper's player
    // from an in-process one in the log.
    fnd::Log::debug(kLogComponent, std::string("engine player for kind ") + std::to_string(static_cast<int>(kind)) +
                                       (services_.helperPlayer && activePlayerType_ && *cell &&
                                                std::dynamic_pointer_cast<OVFilePlayerProcess>(*cell)
                                            ? ": the helper program"
                                            : ": in process"));
    if (*cell) {
        (*cell)->setPreampGainFactor(preampGainFactor_);
        (*cell)->setSurroundMode(playerSurroundMode_);
        // Soft rendering is set while a player is present; a player made later must not miss it.
        (*cell)->setSoftRendering(sofRenderingState_);
    } else {
        // The null player is still handed on below; adoptAndPrepare then stores it and stops, so
        // the load's completion and item change notice do not follow.
        fnd::Log::error(kLogComponent, "no engine player for " + url.absoluteString());
    }
    continuation(*cell);
}

void OrvoMediaPlayer::adoptAndPrepare(std::shared_ptr<OrvoAudioPlayer> player, std::function<void()> prepared) {
    // Stored before the prepare starts, since the callback accepts only the player that
    // mediaPlayer_ holds at that moment.
    mediaPlayer_ = std::move(player);
    if (!mediaPlayer_) {
        return;
    }
    applySystemAudioProfile();
    applyDeviceProfile();
    std::weak_ptr<bool> alive = alive_;
    // Held weakly so that a callback kept by the player does not keep that same player alive after
    // a reset.
    std::weak_ptr<OrvoAudioPlayer> weakPlayer = mediaPlayer_;
    mediaPlayer_->prepareWithEffects(engineEffects(), [this, alive, weakPlayer, prepared](int32_t) {
        auto still = alive.lock();
        auto preparedPlayer = weakPlayer.lock();
        // A reset or a later item replaced the player that reports.
        if (!still || !*still || !preparedPlayer || preparedPlayer != mediaPlayer_) {
            return;
        }
        configurePreparedPlayer();
        if (prepared) {
            prepared();
        }
    });
}

// Runs after each accepted prepare, on the player mediaPlayer_ holds. What was set at creation,
// such as gain and surround mode, is not repeated here.
void OrvoMediaPlayer::configurePreparedPlayer() {
    if (!mediaPlayer_) {
        return;
    }
    // While system-wide processing is on, or orvoState() is false, the player's own effects are
    // muted before the delegate is set and the settings are reloaded.
    if (systemwidePlaybackState_ || !orvoState()) {
        mediaPlayer_->muteAllEffects();
    }
    if (auto self = weakSelf().lock()) {
        mediaPlayer_->setDelegate(self);
    }
    applyDistortionControl();
    reloadFilterSettings();
    // The duration is handed over whether or not crossfade is on; crossfadeState() goes separately
    // as the switch.
    mediaPlayer_->setCrossfadeDuration(kCrossfadeDuration);
    mediaPlayer_->setEnableCrossfade(crossfadeState());
}

// Keeps the order in which the source lists the filters, and gives an empty chain without a
// source. The pointers are used unchecked, so the source must not return null entries.
std::vector<std::shared_ptr<OrvoEffect>> OrvoMediaPlayer::engineEffects() const {
    std::vector<std::shared_ptr<OrvoEffect>> chain;
    if (effects_) {
        for (OVAudioFilter* filter : effects_()) {
            chain.push_back(filter->effect());
        }
    }
    return chain;
}

// Asks the source anew, so it reaches the filters current now, which need not be those the engine
// chain was built from.
void OrvoMediaPlayer::reloadFilterSettings() {
    if (!effects_) {
        return;
    }
    for (OVAudioFilter* filter : effects_()) {
        filter->reloadSettings();
    }
}

void OrvoMediaPlayer::applySystemAudioProfile() {
    if (mediaPlayer_) {
        mediaPlayer_->setSystemAudioProfile(systemAudioProfileFor(OVDefaults::sharedDefaults()->activeHeadphoneType()));
    }
}

void OrvoMediaPlayer::applyDeviceProfile() {
    if (mediaPlayer_) {
        mediaPlayer_->setDeviceProfile(
            static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().activeDeviceProfile()));
    }
}

// ---- Loading.

void OrvoMediaPlayer::loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start,
                               std::function<void()> completion, std::shared_ptr<OVMediaItem> previous) {
    if (!item) {
        return;
    }
    const OrvoPlayerType kind = playerTypeFor(*item, url);
    std::weak_ptr<bool> alive = alive_;
    // Shared end of both load paths: play first, then the caller's completion, then the notice.
    // The former item comes in as `previous` because activeMediaItem_ already holds the new one by
    // then.
    auto finish = [this, alive, start, completion = std::move(completion), previous] {
        if (auto still = alive.lock(); !still || !*still) {
            return;
        }
        if (start && mediaPlayer_) {
            mediaPlayer_->play();
        }
        if (completion) {
            completion();
        }
        postItemChange(previous);
    };
    // Same kind: the player, its delegate and its effect chain stay, and no reset or prepare takes
    // place. For example, a second local file that also needs defaultMusicPlayer only swaps the
    // address and reloads the filter settings.
    if (mediaPlayer_ && activePlayerType_ == kind) {
        activeMediaItem_ = std::move(item);
        mediaPlayer_->replacePlayerWithURL(url, [this, alive, finish](int32_t) {
            if (auto still = alive.lock(); !still || !*still) {
                return;
            }
            reloadFilterSettings();
            finish();
        });
        return;
    }
    activePlayerType_ = kind;
    // The queue asked for the address already: the new player is made with it, not with a second ask.
    prepareItem(std::move(item), url, finish);
    activePlayerType_ = kind;
}

// The status becomes prepared before the address is known, so it does not mean that an engine
// player exists yet. A null item leaves the player reset with nothing requested.
void OrvoMediaPlayer::prepareItem(std::shared_ptr<OVMediaItem> item, std::function<void()> continuation) {
    resetPlayer();
    activeMediaItem_ = item;
    playerStatus_ = OrvoPlayerStatus::prepared;
    if (!item) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The callback holds the item, so it lives until the address arrives and can be compared by
    // pointer with the active one. Without an address the continuation is dropped.
    item->requestPlayURL([this, alive, item, continuation = std::move(continuation)](std::optional<fnd::Url> url) {
        if (auto still = alive.lock(); !still || !*still || !url) {
            return;
        }
        // A later item took the player's place while the address was asked for.
        if (activeMediaItem_ != item) {
            return;
        }
        prepareEnginePlayer(*url, item, continuation);
    });
}

void OrvoMediaPlayer::prepareItem(std::shared_ptr<OVMediaItem> item, const fnd::Url& url,
                                  std::function<void()> continuation) {
    // The reset empties mediaPlayer_, so createEnginePlayer makes a new player here instead of
    // replacing an address.
    resetPlayer();
    activeMediaItem_ = item;
    playerStatus_ = OrvoPlayerStatus::prepared;
    if (item) {
        prepareEnginePlayer(url, item, std::move(continuation));
    }
}

void OrvoMediaPlayer::prepareEnginePlayer(const fnd::Url& url, const std::shared_ptr<OVMediaItem>& item,
                                          std::function<void()> continuation) {
    std::weak_ptr<bool> alive = alive_;
    // The cell holds a newly made player until the continuation passes it to adoptAndPrepare;
    // mediaPlayer_ itself changes only there.
    auto cell = std::make_shared<std::shared_ptr<OrvoAudioPlayer>>(mediaPlayer_);
    createEnginePlayer(url, item, cell,
                       [this, alive, continuation = std::move(continuation)](std::shared_ptr<OrvoAudioPlayer> player) {
                           if (auto still = alive.lock(); !still || !*still) {
                               return;
                           }
                           adoptAndPrepare(std::move(player), continuation);
                       });
}

// Leaves activePlayerType_ as it was, so the last kind can still be read without a player. The
// delegate is cleared before pause and stop, which keeps the reports those two cause away as well.
void OrvoMediaPlayer::resetPlayer() {
    activeMediaItem_.reset();
    if (mediaPlayer_) {
        // A dropped player's late reports would otherwise land on the next item's status and sessions.
        mediaPlayer_->setDelegate(nullptr);
        mediaPlayer_->pause();
        mediaPlayer_->stop();
        mediaPlayer_.reset();
    }
    mediaPlayerIsStream_ = false;
    playerStatus_ = OrvoPlayerStatus::uninitialized;
}

// Without an engine player the position is dropped, not kept for the next one.
void OrvoMediaPlayer::seekToTime(double seconds) {
    if (mediaPlayer_) {
        mediaPlayer_->seekToTime(seconds);
    }
}
