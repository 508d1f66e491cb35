/*
 * Finds an outside player in the list of desktop media players and answers queries or sends
 * commands through that entry. Each public method looks the player up again with runningPlayer, so
 * no entry is kept between calls and a player that has gone simply yields neutral answers.
 * Commands go to the bus name found, which may be that of another instance, and report failures
 * through logFailure.
 */
#include "app/remote/OVMprisPlayer.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kLogComponent = "remote";
constexpr std::string_view kInstanceInfix = ".instance";

// Accepts the plain name followed by ".instance" and digits only: for
// "org.mpris.MediaPlayer2.demo" it takes "org.mpris.MediaPlayer2.demo.instance4321" but not
// "org.mpris.MediaPlayer2.demo2".
bool isOtherInstance(std::string_view busName, std::string_view plainName) {
    // The size test demands at least one character after the infix; all_of alone would accept an
    // empty rest.
    if (busName.size() <= plainName.size() + kInstanceInfix.size() || !busName.starts_with(plainName)) {
        return false;
    }
    busName.remove_prefix(plainName.size());
    if (!busName.starts_with(kInstanceInfix)) {
        return false;
    }
    busName.remove_prefix(kInstanceInfix.size());
    // The cast matters because isdigit is undefined for negative char values.
    return std::all_of(busName.begin(), busName.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace

OVMprisPlayer::OVMprisPlayer(std::string identifier, std::shared_ptr<sys::MediaPlayers> players, std::string mprisName,
                             std::vector<std::string> desktopIds)
    : OVPlayerBase(std::move(identifier)), players_(std::move(players)), busName_(kBusNamePrefix + mprisName),
      desktopIds_(std::move(desktopIds)) {}

std::optional<sys::MediaPlayers::Player> OVMprisPlayer::runningPlayer() const {
    if (!players_) {
        return std::nullopt;
    }
    const sys::MediaPlayers::List list = players_->players();
    // A missing list is treated like a list without the player.
    if (!list) {
        return std::nullopt;
    }
    // Points into the list, so the result is copied out before the list goes away.
    const sys::MediaPlayers::Player* other = nullptr;
    for (const auto& player : *list) {
        if (player.busName == busName_) {
            return player;
        }
        // The first match is kept while the loop goes on, as the plain name may still follow and
        // takes precedence.
        if (!other && isOtherInstance(player.busName, busName_)) {
            other = &player;
        }
    }
    return other ? std::optional(*other) : std::nullopt;
}

bool OVMprisPlayer::isActive() const {
    return runningPlayer().has_value();
}

void OVMprisPlayer::activate() {
    // A player that cannot be raised is left alone, without a log entry.
    if (auto player = runningPlayer(); player && player->canRaise) {
        players_->activate(player->busName, logFailure("Raise"));
    }
}

std::string OVMprisPlayer::trackTitle() const {
    auto player = runningPlayer();
    return player ? player->title : std::string();
}

bool OVMprisPlayer::isPlaying() const {
    auto player = runningPlayer();
    return player && player->isPlaying();
}

bool OVMprisPlayer::isInstalled() const {
    // The entries are searched only when the player is not running. Testing players_ first
    // protects the second call; isActive copes with null itself.
    return players_ && (isActive() || players_->isInstalled(desktopIds_));
}

bool OVMprisPlayer::hasOperation(Operation operation) const {
    return operation == Operation::togglePlayer || operation == Operation::gotoNextTrack ||
           operation == Operation::gotoPreviousTrack;
}

void OVMprisPlayer::togglePlayer() {
    // A player found implies that players_ is set, so it needs no test of its own here or in the
    // two methods below.
    if (auto player = runningPlayer()) {
        players_->playPause(player->busName, logFailure("PlayPause"));
    }
}

void OVMprisPlayer::gotoNextTrack() {
    if (auto player = runningPlayer()) {
        players_->next(player->busName, logFailure("Next"));
    }
}

void OVMprisPlayer::gotoPreviousTrack() {
    if (auto player = runningPlayer()) {
        players_->previous(player->busName, logFailure("Previous"));
    }
}

sys::MediaPlayers::Completion OVMprisPlayer::logFailure(const char* command) const {
    // Captures a copy of the identifier and not this, so the completion may run after the player
    // object is gone.
    return [command, identifier = identifier()](fnd::Status status) {
        if (!status) {
            fnd::Log::info(kLogComponent, std::string(command) + " to " + identifier +
                                              " failed: " + status.error().localizedDescription());
        }
    };
}
