#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>

// What an HTTP audio stream tells its reader of bytes (the streaming player). Bytes, the end of the data, a lost
// connection and the end of reading arrive on the stream's reader thread; errors, the end after an unsatisfiable
// range and the start of a restarted download arrive on the main queue.
class LTAudioStreamDelegate {
public:
    virtual ~LTAudioStreamDelegate() = default;
    virtual void didReceiveDataBytes(const uint8_t* bytes, uint64_t length) = 0;
    virtual void didCompletedReading() = 0;
    virtual void didEncounteredAnError(const std::optional<fnd::Error>& error) = 0;
    virtual void seekStarted() = 0;
    virtual void connectionDidLost() = 0;
    virtual void didEndReading() = 0;
};
