#include "app/volume/OVNotificationSoundPlayer.h"

#include "app/settings/OVDefaults.h"
#include "app/volume/OVSoundPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/Sound.h"

#include <map>
#include <string>

namespace {

// A named sound is one object per resource while anybody holds it (the sound player does while it plays), so that a
// click player made on the spot finds the click that another one started, and a second click restarts it instead
// of playing over it. Held weakly, so that no sound outlives the audio layer at exit.
std::shared_ptr<media::Sound> namedSound(const std::shared_ptr<const fnd::Bundle>& bundle, const std::string& name) {
    static std::map<std::string, std::weak_ptr<media::Sound>> sounds;
    if (!bundle) {
        return nullptr;
    }
    const std::string key = bundle->bundlePath() + "/" + name;
    if (auto held = sounds[key].lock()) {
        return held;
    }
    auto sound = media::Sound::soundNamed(name, bundle);
    sounds[key] = sound;
    return sound;
}

} // namespace

OVNotificationSoundPlayer::OVNotificationSoundPlayer(Services services) : services_(std::move(services)) {}

OVNotificationSoundPlayer::~OVNotificationSoundPlayer() = default;

void OVNotificationSoundPlayer::playVolumeChangeSound() {
    const bool wanted =
        services_.playFeedbackState ? services_.playFeedbackState() : OVDefaults::sharedDefaults()->playFeedbackState();
    if (!wanted) {
        return;
    }
    if (!volumeChangeSound_) {
        volumeChangeSound_ =
            namedSound(services_.bundle ? services_.bundle : fnd::Bundle::main(), kVolumeChangeSoundName);
        if (!volumeChangeSound_) {
            return;
        }
    }
    const auto player = services_.soundPlayer ? services_.soundPlayer : OVSoundPlayer::shared();
    player->playSound(volumeChangeSound_);
}
