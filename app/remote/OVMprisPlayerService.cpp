/*
 * Offers the app's own music player to the desktop as an MPRIS player. Commands from the desktop
 * arrive in perform, which drives the player control, and refresh carries state the other way,
 * from the player control to the exported service. refresh runs once at the start, after each
 * playback or item notification and after each playback command. start has to set service_ before
 * any of this, because refresh uses it unchecked.
 */
#include "app/remote/OVMprisPlayerService.h"

#include "app/core/OVRouterBase.h"
#include "app/core/SystemInformation.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"

#include <cmath>

namespace {

constexpr const char* kLogComponent = "remote";
// Used only if the caller gives no identity and no bundle name is available.
constexpr const char* kDefaultIdentity = "Orvo 3D";

using Command = sys::MprisPlayerService::Command;
using PlaybackStatus = sys::MprisPlayerService::PlaybackStatus;

// Buffering counts as playing, as the desktop shows it: a pause asked for then must pause.
bool isPlaying(OVPlayerControl::Status status) {
    return status == OVPlayerControl::Status::playing || status == OVPlayerControl::Status::buffering;
}

// Leaves out what is not known instead of exporting an empty artist, a zero length or a URL made
// from an empty path.
sys::MprisPlayerService::Metadata metadataOf(const OVNowPlaying& playing) {
    sys::MprisPlayerService::Metadata metadata;
    metadata.trackId = playing.identifier;
    metadata.title = playing.title;
    if (!playing.artist.empty()) {
        metadata.artists = {playing.artist};
    }
    metadata.album = playing.album;
    // MPRIS counts in microseconds: a duration of 215.5 seconds becomes 215500000. An infinite,
    // NaN, zero or negative duration sets no length.
    if (std::isfinite(playing.duration) && playing.duration > 0) {
        metadata.length = std::llround(playing.duration * 1e6);
    }
    if (!playing.artworkFile.empty()) {
        metadata.artUrl = fnd::Url::fileURLWithPath(playing.artworkFile).absoluteString();
    }
    return metadata;
}

} // namespace

// Returns null if the service cannot be started, so the caller must check. On success the service
// is registered, observed and already showing the current state.
std::unique_ptr<OVMprisPlayerService> OVMprisPlayerService::start(Options options) {
    std::unique_ptr<OVMprisPlayerService> player(new OVMprisPlayerService());
    if (options.identity.empty()) {
        options.identity = currentBundleName().value_or(kDefaultIdentity);
    }
    // The options move into the player here, so the lines below read them from player->options_
    // and not from the emptied argument.
    player->options_ = std::move(options);

    sys::MprisPlayerService::Options exported;
    exported.busAddress = player->options_.busAddress;
    exported.name = kPlayerName;
    exported.identity = player->options_.identity;
    exported.desktopEntry = kDesktopEntry;
    exported.canRaise = true;
    // The player control has no seeking of its own.
    exported.capabilities.canSeek = false;
    sys::MprisPlayerService::Handlers handlers;
    OVMprisPlayerService* self = player.get();
    handlers.command = [self](Command command) { self->perform(command); };
    auto started = sys::MprisPlayerService::start(exported, std::move(handlers));
    if (!started) {
        fnd::Log::error(kLogComponent,
                        "the music player is not offered to the desktop: " + started.error().localizedDescription());
        // No observer has been added yet, so the half-built player is destroyed with nothing to
        // withdraw.
        return nullptr;
    }
    player->service_ = std::move(*started);

    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<bool> alive = player->alive_;
    for (const char* name :
         {OrvoMediaPlayer::kPlaybackStateChangeNotification, OrvoMediaPlayer::kPlayerItemDidChangeNotification}) {
        player->observations_.push_back(center.addObserver(name, nullptr, fnd::DispatchQueue::main(),
                                                           [self, alive](const fnd::NotificationCenter::Notification&) {
                                                               if (alive.lock()) {
                                                                   self->refresh();
                                                               }
                                                           }));
    }
    // Publishes the state at once; otherwise a track already playing would stay unseen until the
    // next notification.
    player->refresh();
    return player;
}

OVMprisPlayerService::~OVMprisPlayerService() {
    *alive_ = false;
    // Withdraws the registrations made in start. After a failed start the list is empty.
    for (const auto& observation : observations_) {
        observation->remove();
    }
}

const std::string& OVMprisPlayerService::busName() const {
    // Needs no null test, as start hands out an object only once service_ is set.
    return service_->busName();
}

// Asked anew on every use, with no reference stored. The option takes the place of the shared
// router when it is set.
OVPlayerControl& OVMprisPlayerService::playerControl() {
    return options_.playerControl ? options_.playerControl() : OVRouter::sharedRouter().playerControl();
}

void OVMprisPlayerService::refresh() {
    OVPlayerControl& player = playerControl();
    const std::optional<OVNowPlaying> playing = player.nowPlaying();
    // Stays Stopped when there is no current item, whatever the player's status says, and also for
    // a status that is neither playing, buffering nor paused.
    PlaybackStatus status = PlaybackStatus::Stopped;
    if (playing) {
        const OVPlayerControl::Status state = player.playerStatus();
        if (isPlaying(state)) {
            status = PlaybackStatus::Playing;
        } else if (state == OVPlayerControl::Status::pause) {
            status = PlaybackStatus::Paused;
        }
    }
    // Passing nullopt removes the old track's details when nothing is current.
    service_->setMetadata(playing ? std::optional(metadataOf(*playing)) : std::nullopt);
    service_->setPlaybackStatus(status);
}

// The media keys' rules (OVRouter::mediaKeyPressed), spelled out for the desktop's separate play and pause.
void OVMprisPlayerService::perform(Command command) {
    // Handled first and apart, since raising the window needs no player control and changes no
    // playback state to refresh.
    if (command == Command::Raise) {
        if (options_.showMainWindow) {
            options_.showMainWindow();
        } else {
            OVRouterBase::shared().showMainWindow();
        }
        return;
    }
    OVPlayerControl& player = playerControl();
    // Read once before acting, so each command is judged by the state it found.
    const bool playing = isPlaying(player.playerStatus());
    switch (command) {
    case Command::PlayPause:
        playing ? player.pausePlayback() : player.startPlayback();
        break;
    case Command::Play:
        // Play while already playing does nothing, unlike PlayPause, which would pause.
        if (!playing) {
            player.startPlayback();
        }
        break;
    // Stop takes the same path as Pause: it pauses playback if something is playing and otherwise
    // does nothing.
    case Command::Pause:
    case Command::Stop:
        if (playing) {
            player.pausePlayback();
        }
        break;
    case Command::Next:
        player.playNext();
        break;
    case Command::Previous:
        player.playPrevious();
        break;
    case Command::Raise:
        break;
    }
    // Publishes the state right after the command, without waiting for a notification. A command
    // that changed nothing publishes it again.
    refresh();
}
