#pragma once

#include "app/remote/OVMprisPlayer.h"

// VLC, as the desktop's media player "vlc": play/pause (only with something to play), next and previous; no fast
// forward or rewind.
class OVVlcPlayer : public OVMprisPlayer {
public:
    static constexpr const char* kMprisName = "vlc";
    static constexpr const char* kDisplayName = "VLC";

    OVVlcPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players);

    // Raises VLC, then toggles play and pause.
    void togglePlayer() override;

    std::optional<AutomationTarget> automationTarget() const override;
};
