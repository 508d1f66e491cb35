/*
 * Connects the program's own music player to the interface that the phone's commands use. The
 * methods just call the functions in links_, and the constructor fills the empty ones, so none
 * needs a check before its call. By default, toggling and the playing state go to the director's
 * media player, stepping and the title to the shared queue.
 */
#include "app/remote/OVOrvoPlayer.h"

#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/music/OVMusicPlayerQueue.h"

#include <utility>

namespace {

// Dereferences without a check: the shared queue must exist by the time a default link runs.
OVMusicPlayerQueue& sharedQueue() {
    return *OVMusicPlayerQueue::sharedQueue();
}

} // namespace

OVOrvoPlayer::OVOrvoPlayer(std::string identifier, Links links)
    : OVPlayerBase(std::move(identifier)), links_(std::move(links)) {
    // The defaults look up the director or the queue when called, so constructing the adapter
    // touches neither.
    if (!links_.togglePlayer) {
        links_.togglePlayer = [] { OrvoDirector::director().mediaPlayer().togglePlayer(); };
    }
    if (!links_.isPlaying) {
        links_.isPlaying = [] { return OrvoDirector::director().mediaPlayer().isPlaying(); };
    }
    if (!links_.playNextItem) {
        links_.playNextItem = [] { sharedQueue().playNextItem(); };
    }
    if (!links_.playPreviousItem) {
        links_.playPreviousItem = [] { sharedQueue().playPreviousItem(); };
    }
    if (!links_.currentPlayingItemTitle) {
        links_.currentPlayingItemTitle = [] { return sharedQueue().currentPlayingItemTitle(); };
    }
}

bool OVOrvoPlayer::isPlaying() const {
    return links_.isPlaying();
}

std::string OVOrvoPlayer::trackTitle() const {
    return links_.currentPlayingItemTitle();
}

bool OVOrvoPlayer::hasOperation(Operation) const {
    // Fast forward, rewind and their end are present and do nothing.
    return true;
}

void OVOrvoPlayer::togglePlayer() {
    links_.togglePlayer();
}

void OVOrvoPlayer::gotoNextTrack() {
    links_.playNextItem();
}

void OVOrvoPlayer::gotoPreviousTrack() {
    links_.playPreviousItem();
}
