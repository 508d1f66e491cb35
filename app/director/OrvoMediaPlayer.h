#pragma once

#include "app/effects/OrvoEffectsPlayer.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerDataSource.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVAudioFilter;
class OVMusicPlayerQueue;
class OrvoAudioPlayer;
class RadioLineDisplayObject;

// The program's own music player as the director sees it: the factor, states and surround mode the director hands
// it, the engine player it plays through (an in-process file player), and the effect calls the audio system makes
// while it is the active player. A stand-in until the music player itself joins; it answers only what the
// director asks. Main thread only.
class OrvoMediaPlayer : public OrvoEffectsPlayer, public OVMusicPlayQueueDelegate {
public:
    // What the player plays through; the file or stream player it makes for an item.
    enum class PlayerType : int64_t { file = 0, customCodec = 1, stream = 2 };
    // The engine players' status codes it keeps.
    static constexpr int64_t kStatusUninitialized = 1;
    static constexpr int64_t kStatusPlaying = 2;
    // What the player is doing, as the menus and the player views read it.
    enum class PlayerStatus : int64_t {
        uninitialized = 0,
        prepared = 1,
        playing = 2,
        pause = 3,
        error = 4,
        stop = 5,
        buffering = 6,
    };
    // Posted on the main queue with {"State": 0} when playing starts and {"State": 1} when it pauses.
    static constexpr const char* kPlaybackStateChangeNotification = "ovPlayerPlaybackStateChangeNotification";
    // Posted with {"State": true} when buffering starts and {"State": false} when it ends.
    static constexpr const char* kBufferingStateNotification = "kMediaPlayerBufferingState";
    static constexpr const char* kStateKey = "State";

    using EngineFactory = std::function<std::shared_ptr<OrvoAudioPlayer>(const fnd::Url& item)>;

    // Gives the music list's models in chain order, read each time a chain is built (a profile change replaces
    // them).
    using EffectsSource = std::function<std::vector<OVAudioFilter*>()>;

    explicit OrvoMediaPlayer(EffectsSource effects);
    ~OrvoMediaPlayer() override;
    OrvoMediaPlayer(const OrvoMediaPlayer&) = delete;
    OrvoMediaPlayer& operator=(const OrvoMediaPlayer&) = delete;

    // Empty: the in-process file player.
    void setEngineFactory(EngineFactory factory) { engineFactory_ = std::move(factory); }

    // Makes an engine player for the item, hands it the stored factor, states and surround mode, builds its chain
    // over the effects and plays; a station plays through the stream player type. False when no player could be
    // made for the item.
    bool playItem(const fnd::Url& item, bool isRadio = false);
    // Plays the station's stream and keeps the station as the active item.
    bool playRadioStation(std::shared_ptr<RadioLineDisplayObject> station);
    void pausePlayback();
    // Forgets the active item, stops and drops the engine player.
    void stopPlayback();

    PlayerStatus playerStatus() const { return playerStatus_; }
    // Records what the engine player reports and announces the changes observers follow: playing and pause post
    // the playback state, entering and leaving buffering the buffering state.
    void setPlayerStatus(PlayerStatus status);
    // The station being played; none when the active item is no station.
    const std::shared_ptr<RadioLineDisplayObject>& activeRadioStation() const { return activeRadioStation_; }

    // After the output's kind changed: while the player plays on its own with the effects on, its engine player
    // takes the distortion control the new output wants; otherwise it reloads its own effects.
    void refreshDistortionControl();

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
    std::optional<PlayerType> activePlayerType() const { return activePlayerType_; }
    // Whether the active media item is a radio station.
    bool playsRadio() const { return playsRadio_; }
    int64_t status() const { return status_; }
    const std::shared_ptr<OrvoAudioPlayer>& mediaPlayer() const { return mediaPlayer_; }
    // Held weakly; the queue the player plays from.
    std::shared_ptr<OVMusicPlayerQueue> datasource() const { return datasource_.lock(); }
    void setDatasource(const std::shared_ptr<OVMusicPlayerQueue>& queue) { datasource_ = queue; }

    // ---- The queue's calls; the stand-in keeps only the active item.
    std::shared_ptr<OVMediaItem> activeMediaItem() const override { return activeMediaItem_; }
    void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) override { activeMediaItem_ = std::move(item); }
    void loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start, std::function<void()> completion,
                  std::shared_ptr<OVMediaItem> /*previous*/) override {
        activeMediaItem_ = std::move(item);
        if (start ? playItem(url) : true) {
            if (completion) {
                completion();
            }
        }
    }
    void resetPlayer() override { stopPlayback(); }
    void seekToTime(double /*seconds*/) override {}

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

private:
    // The decision for the output the engine player plays on.
    static bool wantsDistortionControl();

    EffectsSource effects_;
    EngineFactory engineFactory_;
    std::shared_ptr<OrvoAudioPlayer> mediaPlayer_;
    std::weak_ptr<OVMusicPlayerQueue> datasource_;
    double preampGainFactor_ = 1.0;
    bool systemwidePlaybackState_ = false;
    bool sofRenderingState_ = false;
    bool requiresDistortionControl_ = false;
    uint64_t playerSurroundMode_ = 0;
    std::optional<PlayerType> activePlayerType_;
    bool playsRadio_ = false;
    int64_t status_ = kStatusUninitialized;
    PlayerStatus playerStatus_ = PlayerStatus::uninitialized;
    std::shared_ptr<RadioLineDisplayObject> activeRadioStation_;
    std::shared_ptr<OVMediaItem> activeMediaItem_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
