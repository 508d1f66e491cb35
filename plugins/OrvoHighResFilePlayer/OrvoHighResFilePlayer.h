#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/players/OrvoHighResPlugInHost.h"

#include <memory>
#include <optional>

// Plays one local file, high-resolution ones among them, on the default output device at the file's own rate,
// outside the effect chain: every effect call is accepted and ignored. The engine, the file's tags and the main
// queue are the program's, reached through the host's table. Main thread only; the engine reports there too.
class OrvoHighResFilePlayer : public OrvoPlayerBase<OrvoAudioPlayer>,
                              public OrvoHighResPlugInHost::EngineDelegate,
                              public std::enable_shared_from_this<OrvoHighResFilePlayer> {
public:
    // Null without a file.
    static std::shared_ptr<OrvoHighResFilePlayer> initWithPlayerItemURL(const OrvoHighResPlugInHost& host,
                                                                        const fnd::Url& url);
    OrvoHighResFilePlayer(const OrvoHighResPlugInHost& host, fnd::Url url);

    // Starts the file paused at its beginning: status 2 and 0, or 7 and the failure's code when it cannot start;
    // without a file, status 6 and 0.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void prepareMusicSystem();
    // The same for another file.
    void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) override;
    // Resumes, or starts the file from its beginning; status 4, or 7 with the error when the file's tags cannot be
    // read or it cannot start.
    void play() override;
    void pause() override;
    // Sends no status.
    void stop() override;
    // After a stop, loads the file again first.
    void seekToTime(double seconds) override;
    double currentTime() const override;
    // The engine's, once it knows the file; before that, the file's own.
    double duration() const override;
    double durationFromProperties() const;
    std::shared_ptr<ui::Image> albumArtImage() const override;
    // Read once and kept; the error when the file cannot be opened (logged).
    std::optional<fnd::Error> loadMeataData() const;
    std::optional<fnd::Error> loadProperties() const;
    void updatePlayerStatus(int64_t status, const std::optional<OrvoPlayerInfo>& info = std::nullopt);

    void muteAllEffects() override {}
    void unMuteAllEffects() override {}
    void muteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void unMuteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void reloadEffects() override {}
    void reloadPlayer() {}
    bool playerWideEffectApplied() const override { return false; }
    bool shouldCrossfadeForNextItem() const { return true; }

    // The settings keep what they are given; the forwarding player answers them itself.
    const fnd::Url& playerURL() const { return playerURL_; }
    void setPlayerURL(fnd::Url url) { playerURL_ = std::move(url); }
    double cachedPlayerCurrentTime() const { return cachedPlayerCurrentTime_; }

    void renderingStarted() override;
    void renderingComplete() override;
    void outputConfigurationChanged() override;

protected:
    // No chain plays this sound: a prepared file stands for one, and the calls are accepted (true) and ignored.
    bool hasChain() const override { return isPrepared_; }
    void updateChainSurroundMode(uint64_t, Completion completion) override {
        if (completion) {
            completion(true);
        }
    }
    void reloadChainEffects(Completion completion) override {
        if (completion) {
            completion(true);
        }
    }

private:
    // Starts the file paused and reports 2, or reports 7; the status for the completion.
    int32_t startPaused();
    void failWith(const fnd::Error& error);
    // Opening the file failed: the log line of the player.
    void logOpenFailure(const fnd::Error& error) const;

    const OrvoHighResPlugInHost& host_;
    fnd::Url playerURL_;
    std::unique_ptr<OrvoHighResPlugInHost::Engine> player_;
    mutable std::optional<OrvoHighResPlugInHost::Metadata> metaData_;
    mutable std::optional<OrvoHighResPlugInHost::Properties> properties_;
    double cachedPlayerCurrentTime_ = 0;
};
