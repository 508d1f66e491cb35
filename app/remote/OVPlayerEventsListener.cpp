/*
 * Reports the known players to the phone at a fixed interval and passes the phone's commands to
 * the player it has chosen. startListenining() builds the adapters and starts the timer, whose
 * ticks send the state of the whole list. changeActivePlayerTo() picks the target; a command then
 * goes through whenAllowed, which settles the automation permission, raises the player and runs
 * the command. The object must be owned by a shared_ptr, because the timer and the permission
 * answers reach it through weak_from_this().
 */
#include "app/remote/OVPlayerEventsListener.h"

#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "app/remote/OVAutomationPermissionPrompt.h"
#include "app/remote/OVPlayerBase.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/system/AutomationPermission.h"

#include <algorithm>

// The adapters are created in this order, and their states are sent in it.
const std::vector<std::string>& OVPlayerEventsListener::knownPlayerIdentifiers() {
    static const std::vector<std::string> identifiers = {kQuickTimePlayerIdentifier, kVlcPlayerIdentifier,
                                                         kITunesPlayerIdentifier, kSpotifyPlayerIdentifier,
                                                         kOrvoPlayerIdentifier};
    return identifiers;
}

OVPlayerEventsListener::OVPlayerEventsListener(OVRemoteServices services) : services_(std::move(services)) {}

OVPlayerEventsListener::~OVPlayerEventsListener() {
    stopListening();
}

void OVPlayerEventsListener::startListenining() {
    // Emptied first so that no adapter of an earlier session is found and reused by the next step.
    playerList_.clear();
    ov_updateRunningApplications();
    ov_scheduleSendingOfPlayerInformation();
}

// Also run by the destructor, and harmless when repeated: without a timer it just clears the list.
void OVPlayerEventsListener::stopListening() {
    if (informationTimer_) {
        informationTimer_->invalidate();
        informationTimer_.reset();
    }
    playerList_.clear();
}

void OVPlayerEventsListener::ov_updateRunningApplications() {
    // The new list is built aside because the old one is still searched in the loop. An adapter
    // that exists is kept along with whatever it holds; an identifier for which makePlayer returns
    // nothing is left out.
    std::vector<std::shared_ptr<OVPlayerBase>> players;
    for (const std::string& identifier : knownPlayerIdentifiers()) {
        auto player = ov_playerForIdentifier(identifier);
        if (!player) {
            player = services_.makePlayer(identifier);
        }
        if (player) {
            players.push_back(std::move(player));
        }
    }
    playerList_ = std::move(players);
}

std::shared_ptr<OVPlayerBase> OVPlayerEventsListener::ov_playerForIdentifier(const std::string& identifier) const {
    const auto found = std::find_if(playerList_.begin(), playerList_.end(),
                                    [&identifier](const auto& player) { return player->identifier() == identifier; });
    return found == playerList_.end() ? nullptr : *found;
}

void OVPlayerEventsListener::ov_scheduleSendingOfPlayerInformation() {
    // The old timer has to stop first, or two of them would send the same information.
    if (informationTimer_) {
        informationTimer_->invalidate();
    }
    // A strong reference here would form a cycle, since the listener holds the timer and the timer
    // holds this function; the listener would then outlive its last user.
    const std::weak_ptr<OVPlayerEventsListener> weakSelf = weak_from_this();
    informationTimer_ = fnd::Timer::make(kInformationInterval, true, [weakSelf](fnd::Timer&) {
        if (const auto self = weakSelf.lock()) {
            self->sendPlayerInformation();
        }
    });
    informationTimer_->setTolerance(kInformationTolerance);
    fnd::RunLoop::main().addTimer(informationTimer_, fnd::kDefaultRunLoopMode);
}

// Sends the full list, changed or not. Nothing goes out when no packet could be made.
void OVPlayerEventsListener::sendPlayerInformation() {
    if (auto packet = OVMacPacketGenerator::packetForNotifyingPlayerInfo(runningPlayersInformation())) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

fnd::Value OVPlayerEventsListener::runningPlayersInformation() const {
    // A copy: asking a player may reach code that changes the list.
    const auto players = playerList_;
    fnd::Array states;
    states.reserve(players.size());
    for (const auto& player : players) {
        states.push_back(player->playerState());
    }
    return fnd::Value(std::move(states));
}

// An identifier that is not in the list leaves no active player, and commands then do nothing. The
// shared pointer keeps the chosen adapter alive even after the list is cleared.
void OVPlayerEventsListener::changeActivePlayerTo(const std::string& identifier) {
    activePlayer_ = ov_playerForIdentifier(identifier);
}

bool OVPlayerEventsListener::isActivePlayerPlaying() const {
    return activePlayer_ && activePlayer_->isPlaying();
}

// Needs no hasOperation check, since an adapter without a toggle inherits the empty one of the
// base.
void OVPlayerEventsListener::togglePlayer() {
    whenAllowed([](OVPlayerBase& player) { player.togglePlayer(); });
}

void OVPlayerEventsListener::gotoNextTrack() {
    // The function runs after the permission is settled and the player raised, so hasOperation is
    // asked at that moment and not when the phone sent the command.
    whenAllowed([](OVPlayerBase& player) {
        if (player.hasOperation(OVPlayerBase::Operation::gotoNextTrack)) {
            player.gotoNextTrack();
        }
    });
}

void OVPlayerEventsListener::gotoPreviousTrack() {
    whenAllowed([](OVPlayerBase& player) {
        if (player.hasOperation(OVPlayerBase::Operation::gotoPreviousTrack)) {
            player.gotoPreviousTrack();
        }
    });
}

void OVPlayerEventsListener::fastforward() {
    whenAllowed([](OVPlayerBase& player) {
        if (player.hasOperation(OVPlayerBase::Operation::fastforward)) {
            player.fastforward();
        }
    });
}

void OVPlayerEventsListener::rewind() {
    whenAllowed([](OVPlayerBase& player) {
        if (player.hasOperation(OVPlayerBase::Operation::rewind)) {
            player.rewind();
        }
    });
}

// Goes straight to the player, without the permission step and without raising it, so the end of a
// fast forward or rewind cannot open a question of its own.
void OVPlayerEventsListener::rateChangeDidEnded() {
    if (activePlayer_ && activePlayer_->hasOperation(OVPlayerBase::Operation::endRateChange)) {
        activePlayer_->endRateChange();
    }
}

void OVPlayerEventsListener::whenAllowed(std::function<void(OVPlayerBase& player)> command) {
    // Fixed when the command arrives: if the phone picks another player while the permission
    // question is open, the command still goes to the one it was meant for.
    const auto player = activePlayer_;
    if (!player) {
        return;
    }
    const std::weak_ptr<OVPlayerEventsListener> weakSelf = weak_from_this();
    checkForAppAccessPermissionAndHandleError(player, [weakSelf, player, command](bool allowed) {
        // A command for a connection that has ended goes nowhere.
        const auto self = weakSelf.lock();
        if (!allowed || !self || !self->isListening()) {
            return;
        }
        // Raised when it runs; a player that does not run is never started from the phone.
        if (!player->isOwnPlayer() && player->isActive()) {
            player->activate();
        }
        command(*player);
    });
}

// Answers through then, before returning for a missing player, the own player or one without a
// target, and otherwise later on the main queue. Callers must cope with both.
void OVPlayerEventsListener::checkForAppAccessPermissionAndHandleError(const std::shared_ptr<OVPlayerBase>& player,
                                                                       std::function<void(bool allowed)> then) {
    if (!player) {
        then(false);
        return;
    }
    // Must come before the target is looked at: the own player inherits the base's empty
    // automationTarget and would be refused below.
    if (player->isOwnPlayer()) {
        then(true);
        return;
    }
    const auto target = player->automationTarget();
    if (!target) {
        then(false);
        return;
    }
    // Set before the permission is requested, so the name is in place if a prompt appears.
    OVAutomationPermissionPrompt::setDisplayName(target->applicationId, target->displayName);
    const std::weak_ptr<OVPlayerEventsListener> weakSelf = weak_from_this();
    services_.permissions().determine(
        target->applicationId, true, fnd::DispatchQueue::main(),
        [weakSelf, target = *target, then = std::move(then)](sys::AutomationPermission::Status status) {
            const bool allowed = status == sys::AutomationPermission::Status::Authorized;
            if (!allowed) {
                if (const auto self = weakSelf.lock()) {
                    self->refused(target);
                }
            }
            then(allowed);
        });
}

void OVPlayerEventsListener::refused(const OVPlayerBase::AutomationTarget& target) {
    // Pressing play again and again must not pile alerts up: one per player in a while is enough.
    const double now = fnd::Clock::current()->now();
    // Times are kept by application, so a refusal for one player does not silence the alert for
    // another.
    const auto last = lastDeniedAlert_.find(target.applicationId);
    if (last != lastDeniedAlert_.end() && now - last->second < kDeniedAlertInterval) {
        return;
    }
    // Noted before the question, so a refusal that comes in while it is open already counts as
    // recent. Suppressed refusals do not move the time: after an alert at 100 the next may come at
    // 100 + kDeniedAlertInterval, however many were dropped in between.
    lastDeniedAlert_[target.applicationId] = now;
    if (services_.askAfterRefusedPermission(target.displayName)) {
        // The user wants to be asked again at the next command.
        services_.forgetAutomationDecision(target.applicationId);
        // The status held by the permission object has to go back as well as the remembered
        // decision, so that the next command starts from an undetermined state.
        services_.permissions().setStatus(target.applicationId, sys::AutomationPermission::Status::NotDetermined);
    }
}
