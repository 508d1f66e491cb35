#pragma once

#include "engine/chain/OrvoStreamPlayerDelegate.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/PeerPolicy.h"
#include "platform/ipc/Server.h"
#include "player/OrvoPlayerEffects.h"

#include <cstdint>
#include <memory>
#include <string>

class OrvoAudioPlayer;
class OrvoBackgroundFilePlayer;
class OrvoStreamPlayer;

// The player program's one object: serves the owner's requests under the player's name and sends the players'
// reports to the owner, found once at start-up under the owner's name.
//
// Only the programs of the request policy may call; only an owner program of the owner policy receives reports, so
// a process squatting on the owner's name hears nothing. Reports hop to the main queue before they leave, in the
// order the players made them, and every one has a time-out: an owner that does not take it in time counts as dead.
// After the owner's death the player keeps serving requests and drops its reports; it never looks the owner up again.
//
// Threads: main thread only (requests arrive on the main run loop).
class OrvoPlayerController : public OrvoStreamPlayerDelegate,
                             public std::enable_shared_from_this<OrvoPlayerController> {
public:
    static constexpr const char* kLogComponent = "OrvoPlayer";
    static constexpr const char* kRegistrationErrorMessage = "player connection player error";
    static constexpr uint64_t kFilePlayerType = 1;
    static constexpr uint64_t kStreamPlayerType = 2;

    struct Options {
        // The folder of registered names; empty: the product's.
        std::string folder;
        std::string playerName;
        std::string ownerName;
        ipc::PeerPolicy requestPolicy;
        ipc::PeerPolicy ownerPolicy;
        double requestTimeout = 2.0;
    };

    explicit OrvoPlayerController(Options options);
    ~OrvoPlayerController() override;

    // Registers the player's name (logging the failure and going on), looks the owner up once and makes the file
    // player. Call once, on the main thread, after the object is in a shared pointer.
    void start();

    uint64_t playerType() const { return playerType_; }
    bool isServing() const { return server_ != nullptr; }
    bool hasOwner() const { return ownerConnection_ != nullptr; }
    const std::shared_ptr<OrvoBackgroundFilePlayer>& filePlayer() const { return filePlayer_; }
    const std::shared_ptr<OrvoStreamPlayer>& streamPlayer() const { return streamPlayer_; }

    // ---- OrvoStreamPlayerDelegate (both players report here).
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override;
    void playbackDidCompleted() override {}
    void showProgress() override;
    void stopProgress() override;
    void handlePlaybackError(const fnd::Error& error) override;

private:
    void registerRequests();
    void generateOwnerProxy();
    void connectionDidDie();
    // Sends a report to the owner from the main queue, after those made before it.
    void report(std::string selector, fnd::Array arguments);
    OrvoAudioPlayer* activePlayer() const;
    // Mutes and un-mutes what the owner switched in the effects the chain holds.
    void applyMuteChanges(OrvoAudioPlayer& player, const OrvoPlayerEffects::Update& update);

    fnd::Expected<fnd::Value> loadPlayerItemURL(const fnd::Array& arguments);
    fnd::Expected<fnd::Value> loadRadioPlayerItemURL(const fnd::Array& arguments);
    fnd::Expected<fnd::Value> prepareWithEffects(const fnd::Array& arguments);
    fnd::Expected<fnd::Value> replacePlayerWithURL(const fnd::Array& arguments);
    fnd::Expected<fnd::Value> updateEffects(const fnd::Array& arguments);

    Options options_;
    std::unique_ptr<ipc::Server> server_;
    std::unique_ptr<ipc::Connection> ownerConnection_;
    std::shared_ptr<fnd::NotificationCenter::Observation> ownerDeath_;
    std::shared_ptr<OrvoBackgroundFilePlayer> filePlayer_;
    std::shared_ptr<OrvoStreamPlayer> streamPlayer_;
    std::unique_ptr<OrvoPlayerEffects> effects_;
    uint64_t playerType_ = kFilePlayerType;
};
