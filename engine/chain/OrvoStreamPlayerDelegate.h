#pragma once

#include "engine/chain/OrvoPlayerDelegate.h"
#include "platform/foundation/Error.h"

// What the stream player reports besides statuses: progress and playback errors.
class OrvoStreamPlayerDelegate : public OrvoPlayerDelegate {
public:
    virtual void showProgress() = 0;
    virtual void stopProgress() = 0;
    virtual void handlePlaybackError(const fnd::Error& error) = 0;
};
