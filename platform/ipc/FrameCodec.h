#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ipc {

// Turns messages into frames and a byte stream back into messages. A frame is a 32-bit little-endian length
// followed by that many bytes of a binary property list holding one dictionary. The length is checked before
// anything is buffered for it, so a peer cannot make us allocate more than one frame's cap.
//
// Decoding is incremental: feed whatever a read returned, then take messages until none is complete. The first
// malformed frame poisons the stream for good, because after it the framing can no longer be trusted; the
// connection is expected to close.
class FrameCodec {
public:
    static constexpr const char* kErrorDomain = "ipc.FrameCodec";
    enum ErrorCode : int64_t { kMalformedFrameError = 1, kFrameTooLargeError = 2, kNotADictionaryError = 3 };

    static constexpr size_t kHeaderSize = 4;
    // The payload's cap; a frame on the wire is at most this plus the header.
    static constexpr size_t kMaximumPayloadSize = size_t{1} << 20;

    // Fails for anything but a dictionary, for values without a property-list form and past the cap.
    static fnd::Expected<fnd::Data> encode(const fnd::Value& message);

    void append(const void* bytes, size_t size);
    // The next complete message, nullopt while more bytes are needed, or the error that ended the stream.
    fnd::Expected<std::optional<fnd::Value>> next();

    bool failed() const { return failure_.has_value(); }
    // Bytes received but not yet consumed as a message.
    size_t bufferedSize() const { return buffer_.size() - consumed_; }

private:
    fnd::Data buffer_;
    size_t consumed_ = 0;
    std::optional<fnd::Error> failure_;
};

} // namespace ipc
