/*
 * Sets up OVMprisPlayer for Spotify with its player name and three entry names; the commands are
 * inherited.
 */
#include "app/remote/OVSpotifyPlayer.h"

#include "app/remote/OVPlayerFactory.h"

#include <utility>

OVSpotifyPlayer::OVSpotifyPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players)
    // The distribution's entry, then the Flatpak's and the Snap's.
    : OVMprisPlayer(std::move(identifier), std::move(players), kMprisName,
                    {"spotify", "com.spotify.Client", "spotify_spotify"}) {}

// Uses the factory's fixed identifier, not the one given to the constructor.
std::optional<OVPlayerBase::AutomationTarget> OVSpotifyPlayer::automationTarget() const {
    return AutomationTarget{OVPlayerFactory::kSpotifyIdentifier, kDisplayName};
}
