#include "app/remote/OVVlcPlayer.h"

#include "app/remote/OVPlayerFactory.h"

#include <utility>

OVVlcPlayer::OVVlcPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players)
    // The distribution's entry, then the Flatpak's and the Snap's.
    : OVMprisPlayer(std::move(identifier), std::move(players), kMprisName, {"vlc", "org.videolan.VLC", "vlc_vlc"}) {}

void OVVlcPlayer::togglePlayer() {
    auto player = runningPlayer();
    // An empty VLC has nothing to start; the command would only come back refused.
    if (!player || !(player->canPlay || player->isPlaying())) {
        return;
    }
    activate();
    players()->playPause(player->busName, logFailure("PlayPause"));
}

std::optional<OVPlayerBase::AutomationTarget> OVVlcPlayer::automationTarget() const {
    return AutomationTarget{OVPlayerFactory::kVlcIdentifier, kDisplayName};
}
