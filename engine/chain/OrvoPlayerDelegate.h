#pragma once

#include "platform/audio/units/BufferList.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Details of a status change: by key, e.g. the fnd::Error of a failure under kOrvoPlayerErrorKey.
using OrvoPlayerInfo = std::map<std::string, std::any, std::less<>>;

// How a player reports back to its owner. Calls arrive on the main queue unless noted.
class OrvoPlayerDelegate {
public:
    virtual ~OrvoPlayerDelegate() = default;

    virtual void playerIsReadyPlayback() = 0;
    virtual void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) = 0;
    virtual void playbackDidCompleted() = 0;
    // The rendered audio. Optional.
    virtual void didPlayAudio(const au::BufferList& /*buffers*/) {}
};
