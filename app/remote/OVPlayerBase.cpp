/*
 * Builds the phone's view of a player from the virtual queries, so adapters change it by
 * overriding those, and denies operations by default.
 */
#include "app/remote/OVPlayerBase.h"

fnd::Value OVPlayerBase::playerState() const {
    fnd::Dictionary state;
    state[kPlayerIdentifierKey] = fnd::Value(identifier_);
    state[kIsPlayingKey] = fnd::Value(isPlaying());
    state[kTrackTitleKey] = fnd::Value(trackTitle());
    state[kIsInstalledKey] = fnd::Value(isInstalled());
    return fnd::Value(std::move(state));
}

bool OVPlayerBase::hasOperation(Operation) const {
    return false;
}
