#pragma once

#include "app/remote/OVPlayerBase.h"
#include "platform/system/MediaPlayers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// An outside player reached as one of the desktop's media players ("org.mpris.MediaPlayer2.<name>", or a second
// instance's "<name>.instance<pid>"). What it is doing is read from the media players' cache, so a query never calls
// the player and never starts it; commands go to a running player only, so nothing the phone sends starts an
// application either. Main thread only.
class OVMprisPlayer : public OVPlayerBase {
public:
    static constexpr const char* kBusNamePrefix = "org.mpris.MediaPlayer2.";

    bool isActive() const override;
    // Raises the running player.
    void activate() override;
    std::string trackTitle() const override;
    bool isPlaying() const override;
    // A running player, or one of the desktop entries found.
    bool isInstalled() const override;

    // Play/pause, next and previous, sent to a running player only.
    bool hasOperation(Operation operation) const override;
    void togglePlayer() override;
    void gotoNextTrack() override;
    void gotoPreviousTrack() override;

    // The player listed under the name: the plain name first, else its first other instance.
    std::optional<sys::MediaPlayers::Player> runningPlayer() const;

protected:
    OVMprisPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players, std::string mprisName,
                  std::vector<std::string> desktopIds);

    sys::MediaPlayers* players() const { return players_.get(); }
    // The completion that logs a refused or unanswered command.
    sys::MediaPlayers::Completion logFailure(const char* command) const;

private:
    std::shared_ptr<sys::MediaPlayers> players_;
    std::string busName_;
    std::vector<std::string> desktopIds_;
};
