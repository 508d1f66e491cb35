/*
 * Frames property-list dictionaries for a byte stream and takes them out again. Received bytes
 * gather in one buffer, and an offset marks how much of it has already been handed out as
 * messages; the consumed part is dropped on the next append, or at once when nothing is left. The
 * first error is stored and the buffer emptied, after which further input is ignored and the same
 * error is given again.
 */
#include "platform/ipc/FrameCodec.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>

namespace ipc {

namespace {

constexpr char kBinaryMagic[] = "bplist00";
// Leaves out the literal's terminator, which is not on the wire: 8 bytes.
constexpr size_t kBinaryMagicSize = sizeof(kBinaryMagic) - 1;

fnd::Error makeError(int64_t code, std::string description) {
    return fnd::Error::make(FrameCodec::kErrorDomain, code, std::move(description));
}

} // namespace

fnd::Expected<fnd::Data> FrameCodec::encode(const fnd::Value& message) {
    if (!message.isDictionary()) {
        return makeError(kNotADictionaryError, "A message must be a dictionary.");
    }
    fnd::Expected<fnd::Data> payload = fnd::PropertyList::encode(message, fnd::PropertyList::Format::Binary);
    if (!payload) {
        return payload.error();
    }
    // Comes before the cast below: a size within the cap of 1048576 fits 32 bits without loss.
    if (payload->size() > kMaximumPayloadSize) {
        return makeError(kFrameTooLargeError, "The message is larger than a frame may be.");
    }
    const auto size = static_cast<uint32_t>(payload->size());
    fnd::Data frame;
    frame.reserve(kHeaderSize + payload->size());
    // Lowest byte first: a payload of 300 bytes, 0x12C, gets the header 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<uint8_t>(size >> shift));
    }
    frame.insert(frame.end(), payload->begin(), payload->end());
    return frame;
}

void FrameCodec::append(const void* bytes, size_t size) {
    if (failure_ || size == 0) {
        return;
    }
    // Drop what was consumed before growing, so a long-lived stream keeps at most about one frame buffered.
    if (consumed_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), first, first + size);
}

fnd::Expected<std::optional<fnd::Value>> FrameCodec::next() {
    if (failure_) {
        return *failure_;
    }
    // Every refusal goes through here, so that the stored error, the emptied buffer and the reset
    // offset stay in step.
    auto fail = [this](int64_t code, std::string description) -> fnd::Expected<std::optional<fnd::Value>> {
        failure_ = makeError(code, std::move(description));
        buffer_.clear();
        consumed_ = 0;
        return *failure_;
    };
    const size_t available = buffer_.size() - consumed_;
    if (available < kHeaderSize) {
        return std::optional<fnd::Value>();
    }
    const uint8_t* header = buffer_.data() + consumed_;
    uint32_t size = 0;
    for (size_t i = 0; i < kHeaderSize; ++i) {
        size |= static_cast<uint32_t>(header[i]) << (8 * i);
    }
    // The claimed length is judged from the header alone, before any of the payload has to be
    // present.
    if (size > kMaximumPayloadSize) {
        return fail(kFrameTooLargeError, "A frame is larger than the limit.");
    }
    if (size < kBinaryMagicSize) {
        return fail(kMalformedFrameError, "A frame is too short to hold a message.");
    }
    // The magic is checked as soon as it arrives, so a stream of garbage fails before its claimed length is read.
    const size_t magicAvailable = std::min(available - kHeaderSize, kBinaryMagicSize);
    if (std::memcmp(header + kHeaderSize, kBinaryMagic, magicAvailable) != 0) {
        return fail(kMalformedFrameError, "A frame does not hold a binary property list.");
    }
    // The offset has not moved, so the next call starts again at this same header once more bytes
    // are in.
    if (available - kHeaderSize < size) {
        return std::optional<fnd::Value>();
    }
    fnd::Expected<fnd::Value> message = fnd::PropertyList::decode(header + kHeaderSize, size);
    if (!message) {
        return fail(kMalformedFrameError,
                    "A frame's property list is malformed: " + message.error().localizedDescription());
    }
    if (!message->isDictionary()) {
        return fail(kNotADictionaryError, "A frame does not hold a dictionary.");
    }
    // Moves on only after the message has decoded. Several frames from one append are thus taken
    // by advancing the offset, without shifting the buffer for each.
    consumed_ += kHeaderSize + size;
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    return std::optional<fnd::Value>(std::move(message).value());
}

} // namespace ipc
