/*
 * Controls the front-most QuickTime document through a scripting link that may be null, in which
 * case the player counts as neither running nor installed and commands do nothing. The document is
 * looked up afresh for each request. Fast-forward and rewind step through a table of rates, and
 * the rate from before the first press is held until the rate change ends.
 */
#include "app/remote/OVQuickTimePlayer.h"

#include "app/remote/OVPlayerFactory.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

OVQuickTimePlayer::OVQuickTimePlayer(std::string identifier, std::shared_ptr<Scripting> scripting)
    : OVPlayerBase(std::move(identifier)), scripting_(std::move(scripting)) {}

bool OVQuickTimePlayer::isActive() const {
    return scripting_ && scripting_->isRunning();
}

void OVQuickTimePlayer::activate() {
    if (scripting_) {
        scripting_->activate();
    }
}

// Null without a link, when the application is not running, or when it has no open document;
// callers must test for it.
std::shared_ptr<OVQuickTimePlayer::Document> OVQuickTimePlayer::frontMostDocument() const {
    if (!isActive()) {
        return nullptr;
    }
    auto documents = scripting_->documents();
    return documents.empty() ? nullptr : documents.front();
}

std::string OVQuickTimePlayer::trackTitle() const {
    auto document = frontMostDocument();
    return document ? document->name() : std::string();
}

bool OVQuickTimePlayer::isPlaying() const {
    auto document = frontMostDocument();
    return document && document->playing();
}

bool OVQuickTimePlayer::isInstalled() const {
    return scripting_ && scripting_->isInstalled();
}

// Answers by operation alone, without looking at the link or at open documents.
bool OVQuickTimePlayer::hasOperation(Operation operation) const {
    return operation == Operation::togglePlayer || operation == Operation::fastforward ||
           operation == Operation::rewind || operation == Operation::endRateChange;
}

void OVQuickTimePlayer::togglePlayer() {
    auto document = frontMostDocument();
    if (!document) {
        return;
    }
    if (document->playing()) {
        document->pause();
        return;
    }
    // Only starting playback raises the application; pausing returned earlier and leaves it where
    // it is.
    activate();
    document->play();
}

// Matches exactly, which works for rates taken from the table itself. Index 0 leads to index 1,
// the last index wraps to 0, and a rate not in the table also starts at 0.
float OVQuickTimePlayer::nextRate(float current) {
    const auto* found = std::find(std::begin(kAvailableRates), std::end(kAvailableRates), current);
    const auto next = found == std::end(kAvailableRates) ? 0 : std::distance(std::begin(kAvailableRates), found) + 1;
    return next < static_cast<std::ptrdiff_t>(std::size(kAvailableRates)) ? kAvailableRates[next] : kAvailableRates[0];
}

void OVQuickTimePlayer::stepRate(bool forward) {
    auto document = frontMostDocument();
    if (!document) {
        return;
    }
    const float rate = document->rate();
    // Kept from the first press of a run, as it was: later presses would record a rate of our own stepping, and a
    // rate such as 0.5 must come back as 0.5, not truncated to a stop.
    if (!previousRate_) {
        // A rate that is not finite could not be restored sensibly, so normal speed, 1.0, is
        // remembered for it.
        previousRate_ = std::isfinite(rate) ? rate : 1.0f;
    }
    if (forward) {
        // A negative rate is raised to 0 before the lookup, so a rewinding document does not carry
        // its rewind step over into fast-forward.
        document->setRate(nextRate(std::isfinite(rate) ? std::max(0.0f, rate) : 0.0f));
    } else {
        // A document playing forwards starts rewinding at the first rate.
        document->setRate(-nextRate(std::isfinite(rate) && rate <= 0.0f ? -rate : 0.0f));
    }
}

void OVQuickTimePlayer::fastforward() {
    stepRate(true);
}

void OVQuickTimePlayer::rewind() {
    stepRate(false);
}

void OVQuickTimePlayer::endRateChange() {
    if (!previousRate_) {
        return;
    }
    // Emptied before the document is looked up, so the remembered rate is given up even when the
    // document has gone. A second end then does nothing, and the next press records a fresh rate.
    const float rate = *std::exchange(previousRate_, std::nullopt);
    if (auto document = frontMostDocument()) {
        document->setRate(rate);
    }
}

// Without a link there is nothing to drive, hence no target to ask the user about.
std::optional<OVPlayerBase::AutomationTarget> OVQuickTimePlayer::automationTarget() const {
    if (!scripting_) {
        return std::nullopt;
    }
    return AutomationTarget{OVPlayerFactory::kQuickTimeIdentifier, kDisplayName};
}
