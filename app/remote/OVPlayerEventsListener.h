#pragma once

#include "app/remote/OVPlayerBase.h"
#include "app/remote/OVRemoteServices.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
class Value;
} // namespace fnd

// The connected phone's view of the music players: one adapter per known player, whose states go to the phone once
// a second (type 18), and the phone's player commands, carried out on the player it chose. Before a command
// reaches an outside player the program asks, without waiting, whether the user allows driving it; a refusal shows
// one alert per player in 30 seconds at most and leaves the player alone. A command never launches a player: one
// that runs is raised. One per connection; main thread.
class OVPlayerEventsListener : public std::enable_shared_from_this<OVPlayerEventsListener> {
public:
    static constexpr const char* kQuickTimePlayerIdentifier = "com.apple.QuickTimePlayerX";
    static constexpr const char* kVlcPlayerIdentifier = "org.videolan.vlc";
    static constexpr const char* kITunesPlayerIdentifier = "com.apple.iTunes";
    static constexpr const char* kSpotifyPlayerIdentifier = "com.spotify.client";
    static constexpr const char* kOrvoPlayerIdentifier = "com.lumentide.Orvo3DPlayer";
    // Seconds between two player-information packets, and the timer's tolerance.
    static constexpr double kInformationInterval = 1.0;
    static constexpr double kInformationTolerance = 2.0;
    // Seconds during which a player's refusal is not shown again.
    static constexpr double kDeniedAlertInterval = 30.0;

    // The five known players in list order.
    static const std::vector<std::string>& knownPlayerIdentifiers();

    explicit OVPlayerEventsListener(OVRemoteServices services = {});
    ~OVPlayerEventsListener();
    OVPlayerEventsListener(const OVPlayerEventsListener&) = delete;
    OVPlayerEventsListener& operator=(const OVPlayerEventsListener&) = delete;

    // Fills the player list and starts the one-second timer (the first packet one second later).
    void startListenining();
    // Stops the timer and drops the player list.
    void stopListening();
    bool isListening() const { return informationTimer_ != nullptr; }

    // The state dictionary of every listed player, in list order.
    fnd::Value runningPlayersInformation() const;
    // The listed player with that identifier becomes the active one (none when there is none).
    void changeActivePlayerTo(const std::string& identifier);
    bool isActivePlayerPlaying() const;

    // Commands for the active player; nothing without one. All but the end of a rate change wait for the
    // permission check.
    void togglePlayer();
    void gotoNextTrack();
    void gotoPreviousTrack();
    void fastforward();
    void rewind();
    void rateChangeDidEnded();

    // Asks whether the player may be driven and calls `then` with the answer, on the main queue (the program's own
    // player at once). A refusal shows the alert, at most once per player in kDeniedAlertInterval.
    void checkForAppAccessPermissionAndHandleError(const std::shared_ptr<OVPlayerBase>& player,
                                                   std::function<void(bool allowed)> then);

    const std::vector<std::shared_ptr<OVPlayerBase>>& playerList() const { return playerList_; }
    const std::shared_ptr<OVPlayerBase>& activePlayer() const { return activePlayer_; }
    const std::shared_ptr<fnd::Timer>& informationTimer() const { return informationTimer_; }

private:
    void ov_updateRunningApplications();
    std::shared_ptr<OVPlayerBase> ov_playerForIdentifier(const std::string& identifier) const;
    void ov_scheduleSendingOfPlayerInformation();
    void sendPlayerInformation();
    // Runs `command` on the active player once the permission check allowed it.
    void whenAllowed(std::function<void(OVPlayerBase& player)> command);
    void refused(const OVPlayerBase::AutomationTarget& target);

    std::vector<std::shared_ptr<OVPlayerBase>> playerList_;
    std::shared_ptr<OVPlayerBase> activePlayer_;
    std::shared_ptr<fnd::Timer> informationTimer_;
    OVRemoteServices services_;
    // When each player's refusal was last shown (run-loop clock).
    std::map<std::string, double> lastDeniedAlert_;
};
