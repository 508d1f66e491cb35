/*
 * Forwards playback requests for one item over the link and passes the player's reports to the
 * delegate. A prepare or replace parks its completion in prepareCompletion_; didPrepareWithStatus
 * answers it, or failPending does when the request did not get through or the link died. The link
 * must be set before the first request, because a request without a valid one marks the item lost
 * for good.
 */
#include "app/core/OVFilePlayerProcess.h"

#include "app/core/OVEffectSnapshot.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/OrvoStreamPlayerDelegate.h"
#include "engine/units/OrvoEffect.h"
#include "frameworks/helperlink/OrvoPlayerProtocol.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/Connection.h"

using Protocol = OrvoPlayerProtocol;

namespace {

constexpr const char* kLogComponent = "OVFilePlayerProcess";

} // namespace

std::shared_ptr<OVFilePlayerProcess> OVFilePlayerProcess::initWithPlayerItemURL(const fnd::Url& url) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    // Must be owned by a shared_ptr: linkLost uses weak_from_this, which is empty for an object
    // that is not, and the failed status would then go unreported.
    auto player = std::make_shared<OVFilePlayerProcess>(url, kFileType);
    player->updatePlayerStatus(kOrvoPlayerStatusItemSet);
    return player;
}

std::shared_ptr<OVFilePlayerProcess> OVFilePlayerProcess::initWithRadioPlayerItemURL(const fnd::Url& url) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    auto player = std::make_shared<OVFilePlayerProcess>(url, kRadioType);
    player->updatePlayerStatus(kOrvoPlayerStatusItemSet);
    return player;
}

OVFilePlayerProcess::OVFilePlayerProcess(fnd::Url url, uint64_t type) : playerURL_(std::move(url)), type_(type) {
    playerStatus_ = kOrvoPlayerStatusItemSet;
}

void OVFilePlayerProcess::updatePlayerStatus(int64_t status) {
    // The failed status travels with an error under kOrvoPlayerErrorKey; other statuses carry no
    // info.
    if (status == kOrvoPlayerStatusFailed) {
        reportPlayerStatus(status, OrvoPlayerInfo{{kOrvoPlayerErrorKey, fnd::Error("", 1)}});
    } else {
        reportPlayerStatus(status);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Requests

std::optional<fnd::Value> OVFilePlayerProcess::send(const char* selector, fnd::Array arguments) const {
    if (linkLost_) {
        return std::nullopt;
    }
    // A link that was never set counts as lost, not as still to come.
    if (!daemonProxy_ || !daemonProxy_->isValid()) {
        linkLost();
        return std::nullopt;
    }
    auto result = daemonProxy_->call(selector, arguments, requestTimeout_);
    if (!result) {
        // A refused argument leaves the link standing; anything else ended it.
        if (daemonProxy_->isValid()) {
            fnd::Log::error(kLogComponent,
                            std::string(selector) + " refused: " + result.error().localizedDescription());
            return std::nullopt;
        }
        linkLost();
        return std::nullopt;
    }
    // A null reply is still a success: callers test whether the optional holds a value, not what
    // the value is.
    return std::move(result.value());
}

// Const because duration() and currentTime() can be the calls that discover the loss; hence the
// mutable flag, and the const cast before the status is reported.
void OVFilePlayerProcess::linkLost() const {
    if (linkLost_) {
        return;
    }
    linkLost_ = true;
    fnd::Log::error(kLogComponent, "the player program is gone; this item plays no more");
    // Told from the main queue, so that the delegate never hears of it inside one of its own calls.
    std::weak_ptr<const OVFilePlayerProcess> weak = weak_from_this();
    // The weak pointer means an item released before the block runs reports nothing.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = std::const_pointer_cast<OVFilePlayerProcess>(weak.lock())) {
            self->updatePlayerStatus(kOrvoPlayerStatusFailed);
        }
    });
}

void OVFilePlayerProcess::daemonDidDie() {
    // Comes first so that failPending sees linkLost_ set and answers -1 (kLinkLostStatus) instead
    // of -50 (kRefusedStatus).
    linkLost();
    if (prepareCompletion_) {
        failPending(std::exchange(prepareCompletion_, nullptr));
    }
}

void OVFilePlayerProcess::failPending(StatusCompletion completion) {
    const int32_t status = linkLost_ ? kLinkLostStatus : kRefusedStatus;
    // The status is fixed now and the block does not hold the item, so the completion is called
    // even if the item is gone by then.
    fnd::DispatchQueue::main()->async([completion = std::move(completion), status] {
        if (completion) {
            completion(status);
        }
    });
}

void OVFilePlayerProcess::sendEffects() {
    // The result can be ignored, since send has already logged a refusal or marked the link lost.
    // The whole list goes each time, not just the effect that changed.
    send(Protocol::kUpdateEffects, {Protocol::encodeEffects(OVEffectSnapshot::snapshot(effects_))});
}

void OVFilePlayerProcess::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                             StatusCompletion completion) {
    isPrepared_ = false;
    effects_ = effects;
    // Stored before anything is sent, so a report that arrived during a request would find it; the
    // check after a failure allows for it having been answered already.
    prepareCompletion_ = std::move(completion);
    const char* load = type_ == kFileType ? Protocol::kLoadPlayerItemURL : Protocol::kLoadRadioPlayerItemURL;
    // The || stops at the first failure: if the load does not get through, the prepare is not
    // sent.
    if (!send(load, {playerURL_.absoluteString()}) ||
        !send(Protocol::kPrepareWithEffects, {Protocol::encodeEffects(OVEffectSnapshot::snapshot(effects_))})) {
        // No answer will come for a request that did not arrive.
        if (prepareCompletion_) {
            failPending(std::exchange(prepareCompletion_, nullptr));
        }
    }
}

void OVFilePlayerProcess::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    // Unlike prepareWithEffects, this leaves isPrepared_ and playerURL_ alone, so the current item
    // stays in force until the report. A set pendingURL_ is how didPrepareWithStatus knows that it
    // answers a replace.
    prepareCompletion_ = std::move(completion);
    pendingURL_ = url;
    if (!send(Protocol::kReplacePlayerWithURL, {url.absoluteString()})) {
        // Left set, it would let the next successful report make this URL the item's own.
        pendingURL_.reset();
        if (prepareCompletion_) {
            failPending(std::exchange(prepareCompletion_, nullptr));
        }
    }
}

void OVFilePlayerProcess::play() {
    send(Protocol::kPlay);
}

void OVFilePlayerProcess::pause() {
    send(Protocol::kPause);
}

void OVFilePlayerProcess::stop() {
    send(Protocol::kStop);
}

void OVFilePlayerProcess::seekToTime(double seconds) {
    send(Protocol::kSeekToTime, {fnd::Value(seconds)});
}

double OVFilePlayerProcess::duration() const {
    const auto result = send(Protocol::kDuration);
    // 0 stands for a lost link or a refused request as well as for a real zero.
    return result ? result->doubleValue() : 0;
}

double OVFilePlayerProcess::currentTime() const {
    const auto result = send(Protocol::kCurrentTime);
    return result ? result->doubleValue() : 0;
}

// The media list's effects are the ones the item was prepared with; a switch here changes them as an in-process
// chain would, and the player takes the new values.
void OVFilePlayerProcess::muteAllEffects() {
    for (const auto& effect : effects_) {
        effect->setMute(true);
    }
    sendEffects();
}

void OVFilePlayerProcess::unMuteAllEffects() {
    for (const auto& effect : effects_) {
        effect->setMute(false);
    }
    sendEffects();
}

void OVFilePlayerProcess::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    // The shared effect object itself is changed, so its other holders see the mute too. An effect
    // that is not in effects_ is muted here, but its state is not part of what is sent. With null,
    // the list is just sent again.
    if (effect) {
        effect->setMute(true);
    }
    sendEffects();
}

void OVFilePlayerProcess::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    if (effect) {
        effect->setMute(false);
    }
    sendEffects();
}

void OVFilePlayerProcess::reloadEffects() {
    // The values go ahead of the reload request, so the player has them when it is told to reload.
    sendEffects();
    send(Protocol::kReloadEffects);
}

void OVFilePlayerProcess::reloadChainEffects(Completion completion) {
    reloadEffects();
    if (completion) {
        completion(true);
    }
}

void OVFilePlayerProcess::updateChainSurroundMode(uint64_t, Completion completion) {
    if (completion) {
        completion(true);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reports

void OVFilePlayerProcess::didPrepareWithStatus(int32_t status) {
    if (pendingURL_) {
        // A next file that failed leaves the current one prepared.
        if (status == 0) {
            // Replacing a.wav with b.wav: status 0 makes b.wav the item's URL, while any other
            // status keeps a.wav and leaves isPrepared_ as it was.
            playerURL_ = *pendingURL_;
            isPrepared_ = true;
        }
        pendingURL_.reset();
    } else {
        isPrepared_ = status == 0;
    }
    if (prepareCompletion_) {
        // The member is emptied before the call, so a completion that starts another prepare can
        // store its own without losing it here.
        std::exchange(prepareCompletion_, nullptr)(status);
    }
}

void OVFilePlayerProcess::playerStatusDidChange(int32_t status) {
    updatePlayerStatus(status);
}

void OVFilePlayerProcess::handlePlaybackError(const fnd::Error& error) {
    // The delegate is held weakly and under a more general type; one that is gone, or does not
    // take stream reports, gives null here and is skipped.
    if (auto delegate = std::dynamic_pointer_cast<OrvoStreamPlayerDelegate>(delegate_.lock())) {
        delegate->handlePlaybackError(error);
    }
}

void OVFilePlayerProcess::showProgress() {
    if (auto delegate = std::dynamic_pointer_cast<OrvoStreamPlayerDelegate>(delegate_.lock())) {
        delegate->showProgress();
    }
}

void OVFilePlayerProcess::stopProgress() {
    if (auto delegate = std::dynamic_pointer_cast<OrvoStreamPlayerDelegate>(delegate_.lock())) {
        delegate->stopProgress();
    }
}
