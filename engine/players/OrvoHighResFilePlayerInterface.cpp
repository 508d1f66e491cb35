/*
 * Plays files through a player made by a separately loaded plug-in bundle, standing in front of it
 * as an ordinary player. The bundle is looked up, version-checked and loaded once per process, and
 * the resulting factory, or the error, is shared by the objects created from a URL and a processor
 * flag. Construction asks the factory for a player for one URL; transport, effect and seek calls
 * are then forwarded to it. When there is no player, the reason is kept and handed to the delegate
 * on preparing or replacing a file. A smaller reader at the end uses the same factory just for a
 * file's duration and album art.
 */
#include "engine/players/OrvoHighResFilePlayerInterface.h"

#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/OrvoHighResPlugInServices.h"
#include "platform/audio/units/Status.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <any>
#include <mutex>

namespace {

constexpr const char* kLogComponent = "OrvoHighResFilePlayerInterface";

// The first call decides the outcome for the whole process: its flag picks the bundle, and later
// calls get the same result whatever flag they pass. A failed load is kept as well, so it is
// logged once and not tried again. The reference stays valid because the result is a
// function-local static.
const fnd::Expected<OrvoHighResFilePlayerFactory>& processPlugIn(bool isAppleSiliconSystem) {
    static std::once_flag once;
    // A placeholder, since the type needs a value before the load has run; call_once overwrites it
    // before any caller can read it.
    static fnd::Expected<OrvoHighResFilePlayerFactory> plugIn = fnd::Error::make(
        OrvoHighResFilePlayerInterface::kErrorDomain, OrvoHighResFilePlayerInterface::kPlugInMissing, "Not loaded.");
    std::call_once(once, [isAppleSiliconSystem] {
        // Only the program's own plug-ins folder, never a path from the environment or the working folder.
        plugIn =
            OrvoHighResFilePlayerInterface::loadPlugIn(fnd::Bundle::main()->builtInPlugInsPath(), isAppleSiliconSystem);
        if (!plugIn.ok()) {
            fnd::Log::error(kLogComponent, plugIn.error().localizedDescription());
        }
    });
    return plugIn;
}

// Null has three causes here: no factory was loaded, the factory returned false, or it returned
// true without filling in the player. The ok() test comes first because value() holds a factory
// only after a successful load.
std::shared_ptr<OrvoAudioPlayer> makePlugInPlayer(const fnd::Url& url,
                                                  const fnd::Expected<OrvoHighResFilePlayerFactory>& plugIn) {
    std::shared_ptr<OrvoAudioPlayer> player;
    if (!plugIn.ok() ||
        !plugIn.value()(OrvoHighResPlugInHost::kVersion, OrvoHighResPlugInServices::shared(), url, player)) {
        return nullptr;
    }
    return player;
}

fnd::Error loadFailure(OrvoHighResFilePlayerInterface::ErrorCode code, const std::string& why) {
    return fnd::Error::make(OrvoHighResFilePlayerInterface::kErrorDomain, code, why);
}

} // namespace

const char* OrvoHighResFilePlayerInterface::bundleName(bool isAppleSiliconSystem) {
    // The platform version is always new enough, so the processor decides.
    return isAppleSiliconSystem ? "OrvoHighResFilePlayer.bundle" : "OrvoHighResFilePlayer_Intel.bundle";
}

// Each step has its own error code, so a caller can tell a missing bundle from a wrong version,
// code that does not load, or an absent factory. With the folder "/P" and the flag true, the path
// tried is "/P/OrvoHighResFilePlayer.bundle". A successful result is never a null factory.
fnd::Expected<OrvoHighResFilePlayerFactory> OrvoHighResFilePlayerInterface::loadPlugIn(const std::string& plugInsFolder,
                                                                                       bool isAppleSiliconSystem) {
    const std::string path = plugInsFolder + "/" + bundleName(isAppleSiliconSystem);
    const auto bundle = fnd::Bundle::withPath(path);
    if (!bundle) {
        return loadFailure(kPlugInMissing, "There is no high-resolution player plug-in at " + path + ".");
    }
    // Checked before any of its code runs: a module made for another table would call the wrong entries.
    const fnd::Value& version = bundle->objectForInfoDictionaryKey(OrvoHighResPlugInHost::kVersionInfoKey);
    // Only an equal version passes: a higher one is refused like a lower one, and so is an entry
    // that is not an integer. The type is tested before the number is read.
    if (!version.isInteger() || version.intValue() != OrvoHighResPlugInHost::kVersion) {
        return loadFailure(kPlugInForAnotherHost, "The plug-in at " + path + " was made for host version " +
                                                      version.description() + ", this program is version " +
                                                      std::to_string(OrvoHighResPlugInHost::kVersion) + ".");
    }
    if (!bundle->load()) {
        return loadFailure(kPlugInUnloadable, "The plug-in at " + path + " has no code that loads.");
    }
    // The symbol comes back untyped and the cast checks nothing, so the signature rests on the
    // version comparison above. A change to the factory's parameters therefore needs a new
    // kVersion.
    auto factory =
        reinterpret_cast<OrvoHighResFilePlayerFactory>(bundle->symbolForInfoDictionaryKey(kOrvoHighResFactoryKey));
    if (!factory) {
        return loadFailure(kPlugInWithoutFactory,
                           "The plug-in at " + path + " has no factory named under " + kOrvoHighResFactoryKey + ".");
    }
    return factory;
}

OrvoHighResFilePlayerFactory
OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerPricipalClass(bool isAppleSiliconSystem) {
    const auto& plugIn = processPlugIn(isAppleSiliconSystem);
    return plugIn.ok() ? plugIn.value() : nullptr;
}

// Gives the reason exactly when the factory lookup above returns null; both read the same stored
// result.
std::optional<fnd::Error> OrvoHighResFilePlayerInterface::plugInError(bool isAppleSiliconSystem) {
    const auto& plugIn = processPlugIn(isAppleSiliconSystem);
    return plugIn.ok() ? std::nullopt : std::optional<fnd::Error>(plugIn.error());
}

// Null means an empty URL and nothing else. A plug-in that failed to load still yields an object,
// which reports the failure later.
std::shared_ptr<OrvoHighResFilePlayerInterface>
OrvoHighResFilePlayerInterface::initWithPlayerItemURL(const fnd::Url& url, bool isAppleSiliconSystem) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    return std::make_shared<OrvoHighResFilePlayerInterface>(url, isAppleSiliconSystem);
}

OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerInterface(fnd::Url url, bool isAppleSiliconSystem)
    : OrvoHighResFilePlayerInterface(std::move(url), processPlugIn(isAppleSiliconSystem)) {}

// The player must be made before the URL is moved into playerURL_. Members are initialised in the
// order of their declaration, not of this list, so player_ has to stay declared ahead of
// playerURL_.
OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerInterface(
    fnd::Url url, const fnd::Expected<OrvoHighResFilePlayerFactory>& plugIn)
    : player_(makePlugInPlayer(url, plugIn)), playerURL_(std::move(url)) {
    playerStatus_ = kOrvoPlayerStatusItemSet;
    if (!player_) {
        // Without a player, a usable factory means that it declined this host or URL; otherwise
        // the load's own error is kept.
        plugInFailure_ = plugIn.ok()
                             ? loadFailure(kPlugInForAnotherHost, "The plug-in made no player for this program.")
                             : plugIn.error();
    }
}

// Kept here as well as passed on, because without a plug-in player this object has to report the
// failure itself.
void OrvoHighResFilePlayerInterface::setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) {
    delegate_ = delegate;
    if (player_) {
        player_->setDelegate(delegate);
    }
}

// Passed on only: the interface's own setting stays false.
void OrvoHighResFilePlayerInterface::setRequiresDistortionControl(bool value) {
    if (player_) {
        player_->setRequiresDistortionControl(value);
    }
}

// Without a player this and the similar forwards below do nothing and report nothing; the owner
// learns of the failure from prepareWithEffects or replacePlayerWithURL.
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

void OrvoHighResFilePlayerInterface::reloadChainEffects(Completion completion) {
    player_->reloadEffectsWithCompletion(std::move(completion));
}

void OrvoHighResFilePlayerInterface::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                                        StatusCompletion completion) {
    // Both reports happen before this call returns, the delegate's first and then the completion
    // with a non-zero status.
    if (!player_) {
        reportMissingPlugIn();
        if (completion) {
            completion(au::kErrUninitialized);
        }
        return;
    }
    player_->prepareWithEffects(effects, std::move(completion));
}

void OrvoHighResFilePlayerInterface::reportMissingPlugIn() {
    updatePlayerStatus(kOrvoPlayerStatusFailed);
    if (auto delegate = delegate_.lock(); delegate && plugInFailure_) {
        delegate->playerStatusDidChange(kOrvoPlayerStatusFailed,
                                        OrvoPlayerInfo{{kOrvoPlayerErrorKey, std::any(*plugInFailure_)}});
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
        reportMissingPlugIn();
        if (completion) {
            completion(au::kErrUninitialized);
        }
        return;
    }
    // The callback holds this object weakly, so a pending replacement does not keep it alive. The
    // object must be owned by a shared_ptr, or the weak pointer is empty and the status is not
    // updated.
    std::weak_ptr<OrvoHighResFilePlayerInterface> weak = weak_from_this();
    player_->replacePlayerWithURL(url, [weak, completion](int32_t status) {
        if (auto self = weak.lock()) {
            self->updatePlayerStatus(status == 0 ? kOrvoPlayerStatusReady : kOrvoPlayerStatusFailed);
        }
        // Called even if this object is gone by then, and after the status update, so a completion
        // that reads the status sees the new one. A status of -1, for example, sets failed and is
        // passed on as -1.
        if (completion) {
            completion(status);
        }
    });
}

void OrvoHighResFilePlayerInterface::updateChainSurroundMode(uint64_t mode, Completion completion) {
    player_->updateSurroundMode(mode, std::move(completion));
}

std::shared_ptr<ui::Image> OrvoHighResFilePlayerInterface::albumArtImage() const {
    return player_ ? player_->albumArtImage() : nullptr;
}

// Like the player above, returns null just for an empty URL. If the plug-in makes no player, the
// reader still exists, with a duration of 0 and no image.
std::shared_ptr<OrvoHighResPlayerDuration> OrvoHighResPlayerDuration::initWithPlayerItemURL(const fnd::Url& url,
                                                                                            bool isAppleSiliconSystem) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    auto reader = std::make_shared<OrvoHighResPlayerDuration>();
    reader->player_ = makePlugInPlayer(url, processPlugIn(isAppleSiliconSystem));
    return reader;
}

double OrvoHighResPlayerDuration::duration() const {
    return player_ ? player_->duration() : 0;
}

std::shared_ptr<ui::Image> OrvoHighResPlayerDuration::albumArtImage() const {
    return player_ ? player_->albumArtImage() : nullptr;
}
