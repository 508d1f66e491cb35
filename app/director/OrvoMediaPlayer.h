#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerDataSource.h"
#include "engine/chain/OrvoStreamPlayerDelegate.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVAudioFilter;
class OVAudioHelperUtility;
class OVMediaItem;
class OVPlaybackSessionTracker;
class OrvoAudioPlayer;
class OrvoEffect;

// The kind of engine player an item needs.
enum class OrvoPlayerType : int64_t { defaultMusicPlayer = 0, customCodecPlayer = 1, streamMusicPlayer = 2 };

// What the music player is doing, as the menus and the player views read it.
enum class OrvoPlayerStatus : int64_t {
    uninitialized = 0,
    prepared = 1,
    playing = 2,
    pause = 3,
    error = 4,
    stop = 5,
    buffering = 6,
};

// The front of the program's own music player towards the engine: it holds at most one engine player for the
// active item (the helper program's, an in-process file or stream player, or the high-resolution plug-in's), picks
// the kind an item needs, prepares it over the music list's effects, plays and pauses it, turns the engine
// player's reports into its own status, notices and sessions, and moves the queue on at the end of a track. It is
// also the audio system's effects player while system-wide processing is off.
//
// A player it drops (a reset, or another kind of item) stops being heard first, so that a late report of the old
// player never lands on the next item's status or sessions. The notices carry values only: an error as
// errorValue's dictionary, an item as its identifier.
//
// One instance, the director's, made through std::make_shared (the engine player holds it weakly as its
// delegate). Main thread only: the playing, paused, buffering and error notices are posted on the main queue, and
// the completions of URL requests, prepares and replaces do nothing once the player is gone. Its definitions are
// split by job: OrvoMediaPlayer.cpp (engine choice and loading), OrvoMediaPlayerPlayback.cpp (starting, pausing,
// the engine's reports and the notices) and OrvoMediaPlayerEffects.cpp (the audio system's effect calls and
// distortion control).
class OrvoMediaPlayer : public OrvoEffectsPlayer,
                        public OVMusicPlayQueueDelegate,
                        public OrvoStreamPlayerDelegate,
                        public std::enable_shared_from_this<OrvoMediaPlayer> {
public:
    // ---- Notices (default centre, object the media player).
    // {"State": 0} when the engine plays, {"State": 1} when it paused.
    static constexpr const char* kPlaybackStateChangeNotification = "ovPlayerPlaybackStateChangeNotification";
    // {"State": true} while the engine buffers, {"State": false} after.
    static constexpr const char* kBufferingStateNotification = "kMediaPlayerBufferingState";
    // {"error": see errorValue} when the engine failed.
    static constexpr const char* kPlayBackErrorNotification = "PlayBackErrorNotification";
    // {"error": see errorValue} for the engine's playback errors and reportPlaybackError.
    static constexpr const char* kMediaPlayBackErrorNotification = "MediaPlayBackError";
    // A track ended and the queue has nothing to follow.
    static constexpr const char* kPlaybackDidCompletedNotification = "orvoPlaybackDidCompleted";
    // {"OVPlayerItem": the identifier of the item active before a load}, after the load.
    static constexpr const char* kPlayerItemDidChangeNotification = "OVPlayerItemDidChangeNotification";
    static constexpr const char* kStateKey = "State";
    static constexpr const char* kErrorKey = "error";
    static constexpr const char* kPlayerItemKey = "OVPlayerItem";

    // User defaults read besides the effects state.
    static constexpr const char* kCrossfadeStateKey = "ovcrossfadeState";
    static constexpr float kCrossfadeDuration = 5.0f;

    // The analytics' names of the engine players' sessions.
    static constexpr const char* kRadioSessionName = "Radio";
    static constexpr const char* kOrvoSessionName = "Orvo";

    // Legacy names still used by the status menu; they go once it reads the player's own.
    using PlayerStatus = OrvoPlayerStatus;

    // Gives the music list's models in chain order, read each time a chain is built (a profile change replaces
    // them).
    using EffectsSource = std::function<std::vector<OVAudioFilter*>()>;
    using SessionLink = std::function<void(const std::string& name)>;

    // What the player works with besides the engine; every member may be left empty, the default named applies.
    struct Services {
        // The helper program's player for an item (a station's stream when `radio`), already holding the link and
        // made its delegate; null while the helper is not connected or it cannot take the item. Empty: the shared
        // player process service.
        std::function<std::shared_ptr<OrvoAudioPlayer>(const fnd::Url& url, bool radio)> helperPlayer;
        // In-process players. Empty: the engine's file, stream and high-resolution players.
        std::function<std::shared_ptr<OrvoAudioPlayer>(const fnd::Url& url)> makeFilePlayer;
        std::function<std::shared_ptr<OrvoAudioPlayer>(const fnd::Url& url)> makeStreamPlayer;
        std::function<std::shared_ptr<OrvoAudioPlayer>(const fnd::Url& url, bool appleSilicon)> makeHighResPlayer;
        // The device manager's access state and virtual device. Empty: the shared device manager's.
        std::function<OVDeviceAccessState()> isSystemwideEnabled;
        std::function<hal::ObjectID()> virtualDeviceId;
        // Tells the virtual device whether the program itself plays ('hpac'). Empty: the audio helper utility.
        std::function<void(bool active, hal::ObjectID device)> updateHostPlayerActiveState;
        // Counts a finished track. Empty: the shared store coordinator.
        std::function<void(const std::shared_ptr<OVMediaItem>& item)> recordPlay;
    };

    explicit OrvoMediaPlayer(EffectsSource effects, Services services = {});
    ~OrvoMediaPlayer() override;
    OrvoMediaPlayer(const OrvoMediaPlayer&) = delete;
    OrvoMediaPlayer& operator=(const OrvoMediaPlayer&) = delete;

    void setServices(Services services);
    // The day session of the analytics (held); none: no day session is kept.
    void setSessionTracker(std::shared_ptr<OVPlaybackSessionTracker> tracker) { sessionTracker_ = std::move(tracker); }
    // The router's named playback sessions ("Radio", "Orvo"), filled at start-up. Empty: none.
    void setSessionLinks(SessionLink beginSession, SessionLink endSession);

    // ---- Queries.
    bool isPlaying() const override { return playerStatus_ == OrvoPlayerStatus::playing; }
    OrvoPlayerStatus playerStatus() const { return playerStatus_; }
    const std::shared_ptr<OrvoAudioPlayer>& mediaPlayer() const { return mediaPlayer_; }
    std::optional<OrvoPlayerType> activePlayerType() const { return activePlayerType_; }
    // Whether the active item is a radio station.
    bool playsRadio() const;
    // The engine player's times; 0 without one.
    double currentTime() const;
    double duration() const;
    // Held weakly; the queue the player plays from.
    std::shared_ptr<OVMusicPlayerDataSource> datasource() const { return datasource_.lock(); }
    void setDatasource(const std::shared_ptr<OVMusicPlayerDataSource>& queue) { datasource_ = queue; }
    // The kind an item needs for its play address.
    static OrvoPlayerType playerTypeFor(const OVMediaItem& item, const fnd::Url& url);
    // The system audio profile for a headphone type.
    static int64_t systemAudioProfileFor(int64_t headphoneType);

    // ---- Playback control.
    void togglePlayer();
    void resumePlayback();
    void pausePlayback();
    // Resets, makes the item active, creates an engine player for it and prepares it; `continuation` runs once
    // the player is prepared and configured (never when the item has no play address).
    void prepareItem(std::shared_ptr<OVMediaItem> item, std::function<void()> continuation);
    // The same with the item's address already known: the item is not asked for it again.
    void prepareItem(std::shared_ptr<OVMediaItem> item, const fnd::Url& url, std::function<void()> continuation);
    // Posts "MediaPlayBackError" with the error.
    void reportPlaybackError(const fnd::Error& error);
    // After the active device profile changed: distortion control alone while the player plays on its own with the
    // effects on; its effects reload otherwise.
    void deviceProfileChanged();
    void ov_systemWillSleep() { pausePlayback(); }

    // ---- The director's states.
    double preampGainFactor() const { return preampGainFactor_; }
    // Stored, and handed to the engine player when there is one.
    void setPreampGainFactor(double factor);
    bool systemwidePlaybackState() const { return systemwidePlaybackState_; }
    void setSystemwidePlaybackState(bool on) { systemwidePlaybackState_ = on; }
    bool sofRenderingState() const { return sofRenderingState_; }
    uint64_t playerSurroundMode() const { return playerSurroundMode_; }
    void setPlayerSurroundMode(uint64_t mode) { playerSurroundMode_ = mode; }
    // Stores the mode and rebuilds the engine player's chain for it; `completion` runs when the engine player
    // reports, never when there is none.
    void updateSurroundMode(uint64_t mode, std::function<void(bool)> completion);
    bool requiresDistortionControl() const { return requiresDistortionControl_; }

    // ---- The queue's calls.
    std::shared_ptr<OVMediaItem> activeMediaItem() const override { return activeMediaItem_; }
    void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) override { activeMediaItem_ = std::move(item); }
    void loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start, std::function<void()> completion,
                  std::shared_ptr<OVMediaItem> previous) override;
    // Forgets the active item; the engine player is paused, stopped and dropped.
    void resetPlayer() override;
    void seekToTime(double seconds) override;

    // ---- The audio system's effect calls, forwarded to the engine player when there is one.
    void muteAllEffects() override;
    void muteEffect(OVAudioFilter& effect) override;
    void unMuteEffect(OVAudioFilter& effect) override;
    void reloadEffects() override;
    void reloadEffectsWithCompletion(std::function<void(bool)> completion) override;
    void setSoftRendering(bool on) override;
    void setRequiresDistortionControl(bool on) override;
    void updateEffectStates(const std::map<std::string, EffectState>& states,
                            std::function<void()> completion) override;

    // ---- The engine player's reports.
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override;
    void playbackDidCompleted() override;
    void showProgress() override;
    void stopProgress() override;
    void handlePlaybackError(const fnd::Error& error) override;

    // The form an error takes in the "error" entry of the error notices, and back.
    static fnd::Value errorValue(const fnd::Error& error);
    static std::optional<fnd::Error> errorFromValue(const fnd::Value& value);

    // ---- Legacy entry point of the stand-in, kept until the status menu's and the view model's tests drive the
    // engine's own reports. Acts as the engine reporting that status.
    void setPlayerStatus(OrvoPlayerStatus status);

private:
    using PlayerCell = std::shared_ptr<std::shared_ptr<OrvoAudioPlayer>>;

    void createEnginePlayer(const fnd::Url& url, const std::shared_ptr<OVMediaItem>& item, PlayerCell cell,
                            std::function<void(std::shared_ptr<OrvoAudioPlayer>)> continuation);
    std::shared_ptr<OrvoAudioPlayer> makeEnginePlayer(OrvoPlayerType kind, const fnd::Url& url);
    // Creates the engine player for the item at the address and prepares it; `continuation` runs once it is ready.
    void prepareEnginePlayer(const fnd::Url& url, const std::shared_ptr<OVMediaItem>& item,
                             std::function<void()> continuation);
    // Takes a created player and prepares it over the music list; `prepared` runs after the configuration.
    void adoptAndPrepare(std::shared_ptr<OrvoAudioPlayer> player, std::function<void()> prepared);
    void configurePreparedPlayer();
    void applyDistortionControl();
    void applySystemAudioProfile();
    void applyDeviceProfile();
    std::vector<std::shared_ptr<OrvoEffect>> engineEffects() const;
    void reloadFilterSettings();
    void finishTrack();
    void updateHostPlayerActiveState(bool active);
    bool orvoState() const;
    bool crossfadeState() const;
    void beginNamedSession();
    void endNamedSession(const std::string& name);
    // The session name of the engine player present now; empty without one.
    std::string sessionName() const;
    void postOnMain(const char* name, fnd::Value userInfo);
    void postItemChange(const std::shared_ptr<OVMediaItem>& previous);
    std::weak_ptr<OrvoMediaPlayer> weakSelf();

    EffectsSource effects_;
    Services services_;
    std::unique_ptr<OVAudioHelperUtility> audioDeviceUtility_;
    OrvoPlayerStatus playerStatus_ = OrvoPlayerStatus::uninitialized;
    std::shared_ptr<OrvoAudioPlayer> mediaPlayer_;
    // Whether the engine player present is the in-process stream player (its sessions are the radio's).
    bool mediaPlayerIsStream_ = false;
    std::optional<OrvoPlayerType> activePlayerType_;
    std::shared_ptr<OVMediaItem> activeMediaItem_;
    std::weak_ptr<OVMusicPlayerDataSource> datasource_;
    bool systemwidePlaybackState_ = false;
    bool sofRenderingState_ = false;
    uint64_t playerSurroundMode_ = 0;
    double preampGainFactor_ = 1.0;
    bool requiresDistortionControl_ = false;
    hal::ObjectID virtualDeviceId_ = 0;
    std::shared_ptr<OVPlaybackSessionTracker> sessionTracker_;
    SessionLink beginSession_;
    SessionLink endSession_;
    std::shared_ptr<fnd::NotificationCenter::Observation> sleepObservation_;
    // Held by the posts on the main queue, which outlive nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
