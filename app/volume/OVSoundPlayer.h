#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "platform/audio/hal/Types.h"

#include <functional>
#include <memory>
#include <vector>

class OVAudioHelperUtility;

namespace media {
class Sound;
}

// Plays the program's own short interface sounds and, while system-wide processing can run, tells the virtual
// device that the program itself is playing ('hpac', around each sound), so that the device does not take the
// sound for an application's.
// Holds each sound until its end is reported. Main thread only.
class OVSoundPlayer {
public:
    struct Services {
        // The device manager's access state. Empty: the shared device manager's.
        std::function<OVDeviceAccessState()> isSystemwideEnabled;
        // The virtual device. Empty: the shared device manager's.
        std::function<hal::ObjectID()> orvoDeviceId;
        // Sets the virtual device's host-player state. Empty: through the audio helper utility.
        std::function<void(bool active, hal::ObjectID device)> updateHostPlayerActiveState;
    };

    // The one the program's interface sounds share, made on first use.
    static std::shared_ptr<OVSoundPlayer> shared();

    explicit OVSoundPlayer(Services services = {});
    ~OVSoundPlayer();
    OVSoundPlayer(const OVSoundPlayer&) = delete;
    OVSoundPlayer& operator=(const OVSoundPlayer&) = delete;

    // Starts the sound from the beginning, stopping it first when it plays.
    void playSound(const std::shared_ptr<media::Sound>& sound);

    // The sounds that are playing now.
    const std::vector<std::shared_ptr<media::Sound>>& soundObjects() const { return soundObjects_; }

private:
    struct Delegate;

    void soundDidFinishPlaying(media::Sound& sound);
    void updateHostPlayerActiveState(bool active);

    Services services_;
    std::vector<std::shared_ptr<media::Sound>> soundObjects_;
    std::unique_ptr<OVAudioHelperUtility> audioUtility_;
    std::shared_ptr<Delegate> delegate_;
};
