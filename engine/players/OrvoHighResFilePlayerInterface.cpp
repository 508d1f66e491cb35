#include "engine/players/OrvoHighResFilePlayerInterface.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "platform/audio/units/Status.h"
#include "platform/foundation/Bundle.h"

#include <mutex>

namespace {

std::shared_ptr<OrvoAudioPlayer> makePlugInPlayer(const fnd::Url& url, bool isAppleSiliconSystem) {
    OrvoHighResFilePlayerFactory factory =
        OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerPricipalClass(isAppleSiliconSystem);
    if (!factory) {
        return nullptr;
    }
    return std::shared_ptr<OrvoAudioPlayer>(factory(url.absoluteString().c_str()));
}

} // namespace

const char* OrvoHighResFilePlayerInterface::bundleName(bool isAppleSiliconSystem) {
    // The platform version is always new enough, so the processor decides.
    return isAppleSiliconSystem ? "OrvoHighResFilePlayer.bundle" : "OrvoHighResFilePlayer_Intel.bundle";
}

OrvoHighResFilePlayerFactory
OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerPricipalClass(bool isAppleSiliconSystem) {
    static std::once_flag once;
    static OrvoHighResFilePlayerFactory factory = nullptr;
    std::call_once(once, [isAppleSiliconSystem] {
        // Only the program's own plug-ins folder, never a path from the environment or the working folder.
        const auto bundle =
            fnd::Bundle::withPath(fnd::Bundle::main()->builtInPlugInsPath() + "/" + bundleName(isAppleSiliconSystem));
        if (bundle && bundle->load()) {
            factory = reinterpret_cast<OrvoHighResFilePlayerFactory>(
                bundle->symbolForInfoDictionaryKey(kOrvoHighResFactoryKey));
        }
    });
    return factory;
}

std::shared_ptr<OrvoHighResFilePlayerInterface>
OrvoHighResFilePlayerInterface::initWithPlayerItemURL(const fnd::Url& url, bool isAppleSiliconSystem) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    return std::make_shared<OrvoHighResFilePlayerInterface>(url, isAppleSiliconSystem);
}

OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerInterface(fnd::Url url, bool isAppleSiliconSystem)
    : player_(makePlugInPlayer(url, isAppleSiliconSystem)), playerURL_(std::move(url)) {}

void OrvoHighResFilePlayerInterface::setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) {
    if (player_) {
        player_->setDelegate(delegate);
    }
}

void OrvoHighResFilePlayerInterface::setRequiresDistortionControl(bool value) {
    if (player_) {
        player_->setRequiresDistortionControl(value);
    }
}

void OrvoHighResFilePlayerInterface::play() {
    if (player_) {
        player_->play();
    }
}

void OrvoHighResFilePlayerInterface::pause() {
    if (player_) {
        player_->pause();
    }
}

void OrvoHighResFilePlayerInterface::stop() {
    if (player_) {
        player_->stop();
    }
}

void OrvoHighResFilePlayerInterface::muteAllEffects() {
    if (player_) {
        player_->muteAllEffects();
    }
}

void OrvoHighResFilePlayerInterface::unMuteAllEffects() {
    if (player_) {
        player_->unMuteAllEffects();
    }
}

void OrvoHighResFilePlayerInterface::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    if (player_) {
        player_->muteEffect(effect);
    }
}

void OrvoHighResFilePlayerInterface::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    if (player_) {
        player_->unMuteEffect(effect);
    }
}

void OrvoHighResFilePlayerInterface::reloadEffects() {
    if (player_) {
        player_->reloadEffects();
    }
}

void OrvoHighResFilePlayerInterface::reloadEffectsWithCompletion(Completion completion) {
    reloadEffects();
    if (completion) {
        completion(true);
    }
}

void OrvoHighResFilePlayerInterface::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                                        StatusCompletion completion) {
    if (player_) {
        player_->prepareWithEffects(effects, std::move(completion));
    }
}

double OrvoHighResFilePlayerInterface::duration() const {
    return player_ ? player_->duration() : 0;
}

void OrvoHighResFilePlayerInterface::seekToTime(double seconds) {
    if (player_) {
        player_->seekToTime(seconds);
    }
}

double OrvoHighResFilePlayerInterface::currentTime() const {
    return player_ ? player_->currentTime() : 0;
}

void OrvoHighResFilePlayerInterface::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    playerURL_ = url;
    if (!player_) {
        updatePlayerStatus(kOrvoPlayerStatusFailed);
        if (completion) {
            completion(au::kErrUninitialized);
        }
        return;
    }
    std::weak_ptr<OrvoHighResFilePlayerInterface> weak = weak_from_this();
    player_->replacePlayerWithURL(url, [weak, completion](int32_t status) {
        if (auto self = weak.lock()) {
            self->updatePlayerStatus(status == 0 ? kOrvoPlayerStatusReady : kOrvoPlayerStatusFailed);
        }
        if (completion) {
            completion(status);
        }
    });
}

void OrvoHighResFilePlayerInterface::updateSurroundMode(uint64_t mode, Completion completion) {
    surroundMode_ = mode;
    if (completion) {
        completion(true);
    }
}

std::shared_ptr<ui::Image> OrvoHighResFilePlayerInterface::albumArtImage() const {
    return player_ ? player_->albumArtImage() : nullptr;
}

std::shared_ptr<OrvoHighResPlayerDuration> OrvoHighResPlayerDuration::initWithPlayerItemURL(const fnd::Url& url,
                                                                                            bool isAppleSiliconSystem) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    auto reader = std::make_shared<OrvoHighResPlayerDuration>();
    reader->player_ = makePlugInPlayer(url, isAppleSiliconSystem);
    return reader;
}

double OrvoHighResPlayerDuration::duration() const {
    return player_ ? player_->duration() : 0;
}

std::shared_ptr<ui::Image> OrvoHighResPlayerDuration::albumArtImage() const {
    return player_ ? player_->albumArtImage() : nullptr;
}
