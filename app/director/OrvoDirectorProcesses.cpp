// The director's small services: the processes a tap captures, the driver's left and right volume, soft
// rendering, the system player's silence and the reset of radio selections when the account changes.
#include "app/director/OrvoDirector.h"

#include "app/music/OVMusicPlayerQueue.h"
#include "app/director/OrvoMediaPlayer.h"

#include "app/core/OVAppStateRegistry.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVConfig.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kLogComponent = "OrvoDirector";
// The system audio player counts as silent after this many seconds without sound.
constexpr double kSilentAfter = 1.0;

// Accepts an integer or a real, so int64_t 1 becomes 1.0f. A payload that is not a dictionary, a
// missing key or a string such as "0.5" gives nullopt, which the caller must check before it
// dereferences.
std::optional<float> volumeNumber(const fnd::Value& userInfo, const char* key) {
    const fnd::Value* value = userInfo.isDictionary() ? userInfo.find(key) : nullptr;
    if (!value || !(value->isInteger() || value->isReal())) {
        return std::nullopt;
    }
    return static_cast<float>(value->doubleValue());
}

} // namespace

// An empty optional means there is no engine object to ask, which keeps that case apart from
// whatever value the engine itself reports.
std::optional<fnd::Value> OrvoDirector::getAudioProcessInfo() const {
    if (!systemPlayer_ || !systemPlayer_->systemPlayer()) {
        return std::nullopt;
    }
    return systemPlayer_->systemPlayer()->getAudioProcessInfo();
}

void OrvoDirector::updateAudioProcessInfo(const fnd::Value& info) {
    if (!systemPlayer_ || !systemPlayer_->systemPlayer()) {
        return;
    }
    // Anything but a dictionary is forwarded as a null value instead of being dropped, so the
    // engine still receives one update for each call.
    systemPlayer_->systemPlayer()->updateAudioProcessInfo(info.isDictionary() ? info : fnd::Value());
}

std::optional<std::vector<hal::ObjectID>> OrvoDirector::ordereredAudioProcessList() const {
    if (!systemPlayer_ || !systemPlayer_->systemPlayer()) {
        return std::nullopt;
    }
    return systemPlayer_->systemPlayer()->ordereredAudioProcessList();
}

void OrvoDirector::updateDriverVolume(const fnd::Value& userInfo) {
    const std::optional<float> left = volumeNumber(userInfo, kLeftVolumeInfoKey);
    const std::optional<float> right = volumeNumber(userInfo, kRightVolumeInfoKey);
    // Both channels go to the device in one call, so a payload with only a left volume changes
    // nothing.
    if (!left || !right) {
        return;
    }
    OVAudioHelperUtility().setLeftVolume(*left, *right, manager().orvoDeviceId());
}

void OrvoDirector::updateSoftRendering(bool value) {
    // Stored before a player is chosen, so the choice survives when system-wide playback is on but
    // no system player exists yet.
    softRenderingValue_ = value;
    // Only one player receives the value. While system-wide playback is on, the music player keeps
    // its earlier setting.
    if (isSystemWideEnabled_) {
        if (systemPlayer_) {
            systemPlayer_->setSoftRendering(value);
        }
        return;
    }
    mediaPlayer().setSoftRendering(value);
}

// Silence is the default answer: it holds with no engine object and with any status other than
// playing, whatever duration the engine reports.
bool OrvoDirector::playerSilenceState() const {
    if (!systemPlayer_ || !systemPlayer_->systemPlayer()) {
        return true;
    }
    const auto& engine = systemPlayer_->systemPlayer();
    if (engine->playerStatus() != OVPlaythroughEngine::kPlayingStatus) {
        return true;
    }
    // The comparison is strict: exactly 1.0 second still counts as heard, 1.5 seconds as silent.
    return engine->silenceDuration() > kSilentAfter;
}

// Acts only when nobody is signed in and radio depends on a login. Each hook in links_ replaces
// the shared state when it is set.
void OrvoDirector::accountUpdated() {
    const bool signedIn = links_.isAccountSignedIn
                              ? links_.isAccountSignedIn()
                              : !OVAppStateRegistry::appStateRegistry().activeUserAccount().isNull();
    if (signedIn) {
        return;
    }
    if (!(links_.isRadioLoginBased ? links_.isRadioLoginBased() : OVConfig::isRadioLoginBased())) {
        return;
    }
    fnd::Log::info(kLogComponent, "signed out: radio selections reset");
    // The player view's item is read as it was before the stream player stopped.
    const bool playedRadio = mediaPlayer().playsRadio();
    if (mediaPlayer().activePlayerType() == OrvoPlayerType::streamMusicPlayer) {
        mediaPlayer().resetPlayer();
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (auto selected = defaults->dictionaryForKey(kSelectedCollectionIdentifier)) {
        // The stored selection is rewritten only if its type is radio; this does not depend on
        // whether radio was playing.
        const auto type = selected->find("CollectionType");
        if (type != selected->end() && type->second.intValue(-1) == kRadioCollectionType) {
            defaults->setObject(kSelectedCollectionIdentifier,
                                fnd::Value{{"CollectionType", int64_t{0}}, {"Identifier", kAllSongsCollection}});
        }
    }
    if (playedRadio) {
        if (!defaults->object(kActiveRadioItem).isNull()) {
            defaults->removeObject(kActiveRadioItem);
        }
        // The player is reset before the queue advances, whichever player type was active.
        mediaPlayer().resetPlayer();
        if (links_.playNextOrStop) {
            links_.playNextOrStop();
        } else {
            OVMusicPlayerQueue::sharedQueue()->playNextOrStop();
        }
    }
}
