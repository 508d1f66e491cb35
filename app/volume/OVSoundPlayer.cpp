#include "app/volume/OVSoundPlayer.h"

#include "app/devices/OrvoDeviceManager.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/media/Sound.h"

#include <algorithm>

// Sounds hold their delegate weakly; this one lives as long as the player and forgets it when the player goes.
struct OVSoundPlayer::Delegate : media::SoundDelegate {
    OVSoundPlayer* player = nullptr;
    void soundDidFinishPlaying(media::Sound& sound, bool) override {
        if (player) {
            player->soundDidFinishPlaying(sound);
        }
    }
};

std::shared_ptr<OVSoundPlayer> OVSoundPlayer::shared() {
    static const auto player = std::make_shared<OVSoundPlayer>();
    return player;
}

OVSoundPlayer::OVSoundPlayer(Services services)
    : services_(std::move(services)), audioUtility_(std::make_unique<OVAudioHelperUtility>()),
      delegate_(std::make_shared<Delegate>()) {
    delegate_->player = this;
}

OVSoundPlayer::~OVSoundPlayer() {
    delegate_->player = nullptr;
}

void OVSoundPlayer::playSound(const std::shared_ptr<media::Sound>& sound) {
    if (!sound) {
        return;
    }
    // Stopping reports the end at once, which lets go of the sound; stop before taking it again, or a click that
    // interrupts itself would play on with nobody holding it.
    if (sound->isPlaying()) {
        sound->stop();
    }
    soundObjects_.push_back(sound);
    updateHostPlayerActiveState(true);
    sound->setDelegate(delegate_);
    sound->play();
}

void OVSoundPlayer::soundDidFinishPlaying(media::Sound& sound) {
    updateHostPlayerActiveState(false);
    // The caller may hold the sound only through this list: keep it until the call is done.
    std::vector<std::shared_ptr<media::Sound>> ended;
    auto held = std::stable_partition(soundObjects_.begin(), soundObjects_.end(),
                                      [&](const std::shared_ptr<media::Sound>& s) { return s.get() != &sound; });
    ended.assign(std::make_move_iterator(held), std::make_move_iterator(soundObjects_.end()));
    soundObjects_.erase(held, soundObjects_.end());
}

void OVSoundPlayer::updateHostPlayerActiveState(bool active) {
    const OVDeviceAccessState state = services_.isSystemwideEnabled
                                          ? services_.isSystemwideEnabled()
                                          : OrvoDeviceManager::shared()->isSystemwideEnabled();
    if (state != OVDeviceAccessState::enabled) {
        return;
    }
    const hal::ObjectID device =
        services_.orvoDeviceId ? services_.orvoDeviceId() : OrvoDeviceManager::shared()->orvoDeviceId();
    if (services_.updateHostPlayerActiveState) {
        services_.updateHostPlayerActiveState(active, device);
    } else {
        audioUtility_->updateHostPlayerActiveState(active ? 1 : 0, device);
    }
}
