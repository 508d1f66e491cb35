/*
 * Turns the player's calls into calls on one engine made by the host, and reports the outcome as
 * player statuses. Preparing, replacing and seeking after a stop start the file paused; play then
 * resumes it, or starts it when nothing is paused. Tags and properties are read on demand and
 * cached for the current file. When the output changes, the engine is thrown away and rebuilt in a
 * later turn of the main queue at the saved position.
 */
#include "OrvoHighResFilePlayer.h"

#include "engine/chain/OrvoPlayerStatus.h"

#include <any>
#include <string_view>

namespace {

constexpr const char* kOpenFailureLogFormat = "Orvo3D_HighRes_Debug _playerURL: %@ error: %@";
// The end is reported this long after the engine's own report.
constexpr double kEndReportDelay = 0.1;

// The completion's status for a failure: never 0, which means success.
int32_t statusOf(const fnd::Error& error) {
    // A failure whose code is 0 becomes -1, so the completion can't mistake it for success.
    const auto code = static_cast<int32_t>(error.code());
    return code != 0 ? code : -1;
}

} // namespace

std::shared_ptr<OrvoHighResFilePlayer> OrvoHighResFilePlayer::initWithPlayerItemURL(const OrvoHighResPlugInHost& host,
                                                                                    const fnd::Url& url) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    return std::make_shared<OrvoHighResFilePlayer>(host, url);
}

OrvoHighResFilePlayer::OrvoHighResFilePlayer(const OrvoHighResPlugInHost& host, fnd::Url url)
    : host_(host), playerURL_(std::move(url)) {
    // Nobody can listen yet: the status is only stored.
    updatePlayerStatus(kOrvoPlayerStatusItemSet);
}

void OrvoHighResFilePlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& /*effects*/,
                                               StatusCompletion completion) {
    int32_t status = 0;
    // Without a file there is nothing to start: no engine is made, and isPrepared_ keeps its
    // value.
    if (playerURL_ == fnd::Url{}) {
        updatePlayerStatus(kOrvoPlayerStatusCompleted);
    } else {
        prepareMusicSystem();
        status = startPaused();
        isPrepared_ = status == 0;
    }
    if (completion) {
        completion(status);
    }
}

void OrvoHighResFilePlayer::prepareMusicSystem() {
    if (!player_) {
        // The engine reports to this object through a weak pointer, which is empty during
        // construction. That is why the engine is made here on first need and not in the
        // constructor.
        player_ = host_.makeEngine(weak_from_this());
    }
}

void OrvoHighResFilePlayer::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    // Compared before playerURL_ is overwritten. Loading the same file again, as seekToTime does
    // after a stop, keeps what was read.
    if (!(url == playerURL_)) {
        // What was read belongs to the previous file.
        metaData_.reset();
        properties_.reset();
    }
    playerURL_ = url;
    prepareMusicSystem();
    const int32_t status = startPaused();
    if (completion) {
        completion(status);
    }
}

// Needs an engine, so callers run prepareMusicSystem first.
int32_t OrvoHighResFilePlayer::startPaused() {
    // Started paused, the file sends nothing to the device before play.
    const fnd::Status started = player_->start(playerURL_);
    if (!started.ok()) {
        failWith(started.error());
        return statusOf(started.error());
    }
    updatePlayerStatus(kOrvoPlayerStatusReady);
    return 0;
}

void OrvoHighResFilePlayer::play() {
    // The tags are read before the engine is touched, so an unreadable file fails here and starts
    // nothing.
    if (!metaData_) {
        if (const auto error = loadMeataData()) {
            failWith(*error);
            return;
        }
    }
    prepareMusicSystem();
    if (!player_->isPlaying()) {
        // A paused engine keeps its position, be it the beginning after a prepare or the target of
        // a seek. Only an engine that is neither playing nor paused starts the file anew.
        if (player_->isPaused()) {
            player_->resume();
        } else if (const fnd::Status started = player_->play(playerURL_); !started.ok()) {
            failWith(started.error());
            return;
        }
    }
    updatePlayerStatus(kOrvoPlayerStatusPlaying);
}

void OrvoHighResFilePlayer::pause() {
    if (player_ && player_->isPlaying()) {
        player_->pause();
    }
    // Reported even when nothing was playing.
    updatePlayerStatus(kOrvoPlayerStatusPaused);
}

void OrvoHighResFilePlayer::stop() {
    if (player_) {
        player_->stop();
    }
}

void OrvoHighResFilePlayer::seekToTime(double seconds) {
    if (!player_) {
        return;
    }
    if (player_->isStopped()) {
        // Leaves the file paused and reports ready or failed; the empty completion drops only the
        // code, as a failure still goes out as a status.
        replacePlayerWithURL(playerURL_, [](int32_t) {});
    }
    player_->seek(seconds);
}

double OrvoHighResFilePlayer::currentTime() const {
    return player_ ? player_->currentTime() : 0;
}

double OrvoHighResFilePlayer::duration() const {
    // An engine that doesn't know the length yet gives 0, and the file's properties answer in its
    // place.
    if (player_ && player_->totalTime() > 0) {
        return player_->totalTime();
    }
    return durationFromProperties();
}

double OrvoHighResFilePlayer::durationFromProperties() const {
    loadProperties();
    return properties_ ? properties_->duration : 0;
}

std::shared_ptr<ui::Image> OrvoHighResFilePlayer::albumArtImage() const {
    loadMeataData();
    if (!metaData_ || metaData_->pictures.empty()) {
        return nullptr;
    }
    return host_.imageWithData(metaData_->pictures.front());
}

// Only success is cached. After a failure the next call opens the file again and logs again.
std::optional<fnd::Error> OrvoHighResFilePlayer::loadMeataData() const {
    if (metaData_) {
        return std::nullopt;
    }
    auto metadata = host_.readMetadata(playerURL_);
    if (!metadata.ok()) {
        logOpenFailure(metadata.error());
        return metadata.error();
    }
    metaData_ = std::move(metadata).value();
    return std::nullopt;
}

std::optional<fnd::Error> OrvoHighResFilePlayer::loadProperties() const {
    if (properties_) {
        return std::nullopt;
    }
    auto properties = host_.readProperties(playerURL_);
    if (!properties.ok()) {
        logOpenFailure(properties.error());
        return properties.error();
    }
    properties_ = std::move(properties).value();
    return std::nullopt;
}

void OrvoHighResFilePlayer::logOpenFailure(const fnd::Error& error) const {
    std::string line = kOpenFailureLogFormat;
    const std::string arguments[] = {host_.describe(playerURL_), host_.describe(error)};
    size_t from = 0;
    for (const std::string& argument : arguments) {
        from = line.find("%@", from);
        line.replace(from, 2, argument);
        // The search goes on behind the inserted text, so a "%@" inside the URL is not taken for
        // the second placeholder.
        from += argument.size();
    }
    host_.log(line);
}

void OrvoHighResFilePlayer::updatePlayerStatus(int64_t status, const std::optional<OrvoPlayerInfo>& info) {
    reportPlayerStatus(status, info);
}

void OrvoHighResFilePlayer::failWith(const fnd::Error& error) {
    updatePlayerStatus(kOrvoPlayerStatusFailed, OrvoPlayerInfo{{kOrvoPlayerErrorKey, std::any(error)}});
}

void OrvoHighResFilePlayer::renderingStarted() {
    // Nothing to stop: a prepared file starts paused and never plays ahead of play.
}

void OrvoHighResFilePlayer::renderingComplete() {
    // The delayed call holds only a weak pointer, so it neither keeps the player alive nor reaches
    // one that is gone.
    std::weak_ptr<OrvoHighResFilePlayer> weak = weak_from_this();
    host_.afterOnMainQueue(kEndReportDelay, [weak] {
        if (auto self = weak.lock()) {
            self->updatePlayerStatus(kOrvoPlayerStatusCompleted);
        }
    });
}

void OrvoHighResFilePlayer::outputConfigurationChanged() {
    if (!player_) {
        return;
    }
    // State and position are taken before the stop, while the old engine still has them.
    const bool wasPlaying = player_->isPlaying();
    const bool wasPaused = player_->isPaused();
    cachedPlayerCurrentTime_ = player_->currentTime();
    player_->stop();
    player_.reset();
    metaData_.reset();
    properties_.reset();
    // The old engine goes first; its successor opens the output that is now the default.
    std::weak_ptr<OrvoHighResFilePlayer> weak = weak_from_this();
    host_.afterOnMainQueue(0, [weak, wasPlaying, wasPaused] {
        auto self = weak.lock();
        // An engine that exists by now was made by another call in the meantime, and it is left
        // alone.
        if (!self || self->player_) {
            return;
        }
        self->prepareMusicSystem();
        self->loadMeataData();
        self->loadProperties();
        // A file that was neither playing nor paused gets a new engine but is not started.
        if (!wasPlaying && !wasPaused) {
            return;
        }
        // Back at the saved position without a blip of the beginning; a paused file stays paused there.
        if (const fnd::Status started = self->player_->start(self->playerURL_); !started.ok()) {
            self->failWith(started.error());
            return;
        }
        self->player_->seek(self->cachedPlayerCurrentTime_);
        if (wasPlaying) {
            // The engine is paused at the saved position, so play resumes there and reports
            // playing.
            self->play();
        }
    });
}
