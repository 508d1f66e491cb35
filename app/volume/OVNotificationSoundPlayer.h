#pragma once

#include <functional>
#include <memory>

class OVSoundPlayer;

namespace fnd {
class Bundle;
}
namespace media {
class Sound;
}

// The click that confirms a volume change. Callers (volume sliders at the end of a drag, the phone's volume
// changes, the hotkeys' feedback) make one on the spot and call it; the shared sound player keeps the sound alive
// while it plays. Main thread only.
class OVNotificationSoundPlayer {
public:
    static constexpr const char* kVolumeChangeSoundName = ".pop3.mp3";

    struct Services {
        // The user's "PlayFeedback" choice. Empty: the shared defaults'.
        std::function<bool()> playFeedbackState;
        // Plays through this player. Empty: the shared sound player.
        std::shared_ptr<OVSoundPlayer> soundPlayer;
        // Where the click is found. Empty: the main bundle.
        std::shared_ptr<const fnd::Bundle> bundle;
    };

    explicit OVNotificationSoundPlayer(Services services = {});
    ~OVNotificationSoundPlayer();

    // Plays the click when the user wants feedback; a click that cannot be loaded is tried again next time.
    void playVolumeChangeSound();

private:
    Services services_;
    std::shared_ptr<media::Sound> volumeChangeSound_;
};
