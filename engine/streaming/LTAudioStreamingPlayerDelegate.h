#pragma once

#include <cstdint>

// What a streaming player tells its owner, always on the main queue and in the order things happened.
class LTAudioStreamingPlayerDelegate {
public:
    virtual ~LTAudioStreamingPlayerDelegate() = default;
    virtual void playerStateDidChanged(int64_t status) = 0;
    virtual void networkActivityDidBegin() = 0;
    virtual void networkActivityDidEnd() = 0;
};
