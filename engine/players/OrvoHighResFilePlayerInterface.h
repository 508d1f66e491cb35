#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/players/OrvoHighResPlugInHost.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"

#include <memory>
#include <optional>
#include <string>

// The factory a high-resolution player plug-in exports (its Info names it under kOrvoHighResFactoryKey): puts a
// new player for the file into `player`, working with the host's table, which outlives it. False when the module
// was made for another version of the table.
extern "C" {
using OrvoHighResFilePlayerFactory = bool (*)(uint32_t hostVersion, const OrvoHighResPlugInHost& host,
                                              const fnd::Url& url, std::shared_ptr<OrvoAudioPlayer>& player);
}
inline constexpr const char* kOrvoHighResFactoryKey = "OrvoPrincipalFactory";

// The player the music player holds for files that the high-resolution plug-in plays: it loads the plug-in bundle
// once for the process, from the program's own plug-ins folder only, makes one plug-in player per file and
// forwards the player calls to it. The plug-in plays on its own; the effects do not act on it. Without the plug-in
// every call does nothing and answers 0, and preparing or replacing fails with status 7 and the reason.
class OrvoHighResFilePlayerInterface : public OrvoPlayerBase<OrvoAudioPlayer>,
                                       public std::enable_shared_from_this<OrvoHighResFilePlayerInterface> {
public:
    // The bundle's file name: the plug-in is built under the name the lookup asks for on this architecture.
    static const char* bundleName(bool isAppleSiliconSystem);
    static constexpr const char* kErrorDomain = "OrvoHighResFilePlayerInterface";
    enum ErrorCode { kPlugInMissing = 1, kPlugInForAnotherHost = 2, kPlugInUnloadable = 3, kPlugInWithoutFactory = 4 };

    // The plug-in's factory, decided by the first call for the life of the process; null when the bundle is
    // missing or does not load.
    static OrvoHighResFilePlayerFactory OrvoHighResFilePlayerPricipalClass(bool isAppleSiliconSystem);
    // Why that first call found no factory; none when it found one.
    static std::optional<fnd::Error> plugInError(bool isAppleSiliconSystem);
    // The plug-in's factory from a plug-ins folder (an absolute path), or why there is none.
    static fnd::Expected<OrvoHighResFilePlayerFactory> loadPlugIn(const std::string& plugInsFolder,
                                                                  bool isAppleSiliconSystem);
    static std::shared_ptr<OrvoHighResFilePlayerInterface> initWithPlayerItemURL(const fnd::Url& url,
                                                                                 bool isAppleSiliconSystem = false);
    OrvoHighResFilePlayerInterface(fnd::Url url, bool isAppleSiliconSystem);
    // A player on a plug-in loaded by loadPlugIn (or on none, when that failed).
    OrvoHighResFilePlayerInterface(fnd::Url url, const fnd::Expected<OrvoHighResFilePlayerFactory>& plugIn);

    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) override;
    void setRequiresDistortionControl(bool value) override;
    void play() override;
    void pause() override;
    void stop() override;
    void muteAllEffects() override;
    void unMuteAllEffects() override;
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void reloadEffects() override;
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    double duration() const override;
    void seekToTime(double seconds) override;
    double currentTime() const override;
    // The plug-in's status: 2 when it replaced the file (0), 7 when it could not (or there is no plug-in).
    void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) override;
    bool playerWideEffectApplied() const override { return false; }
    bool shouldCrossfadeForNextItem() const { return true; }
    std::shared_ptr<ui::Image> albumArtImage() const override;

    // Stores the status; nobody is told (the plug-in reports to the delegate itself).
    void updatePlayerStatus(int64_t status) { playerStatus_ = status; }
    // The plug-in renders on its own: these settings are not its, and keep their initial values here.
    void setSoftRendering(bool) override {}
    void setCrossfadeDuration(float) override {}
    void setEnableCrossfade(bool) override {}
    void prepareMusicSystem() {}
    void reloadPlayer() {}

    const fnd::Url& playerURL() const { return playerURL_; }
    void setPlayerURL(fnd::Url url) { playerURL_ = std::move(url); }
    bool hasPlugInPlayer() const { return player_ != nullptr; }
    const std::optional<fnd::Error>& plugInFailure() const { return plugInFailure_; }

protected:
    // The plug-in player stands for the chain: it answers these calls itself, by the same rule.
    bool hasChain() const override { return player_ != nullptr; }
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    void reloadChainEffects(Completion completion) override;

private:
    // Status 7 with the reason there is no plug-in player.
    void reportMissingPlugIn();

    std::shared_ptr<OrvoAudioPlayer> player_;
    fnd::Url playerURL_;
    std::optional<fnd::Error> plugInFailure_; // why there is no plug-in player
};

// Reads a high-resolution file's duration and artwork through the same plug-in.
class OrvoHighResPlayerDuration {
public:
    static std::shared_ptr<OrvoHighResPlayerDuration> initWithPlayerItemURL(const fnd::Url& url,
                                                                            bool isAppleSiliconSystem = false);
    double duration() const;
    std::shared_ptr<ui::Image> albumArtImage() const;
    void prepare() {}
    void prepareMusicSystem() {}

private:
    std::shared_ptr<OrvoAudioPlayer> player_;
};
