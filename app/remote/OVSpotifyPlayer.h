#pragma once

#include "app/remote/OVMprisPlayer.h"

// Spotify, as the desktop's media player "spotify": play/pause, next and previous; no fast forward or rewind.
class OVSpotifyPlayer : public OVMprisPlayer {
public:
    static constexpr const char* kMprisName = "spotify";
    static constexpr const char* kDisplayName = "Spotify";

    OVSpotifyPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players);

    std::optional<AutomationTarget> automationTarget() const override;
};
