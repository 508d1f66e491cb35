/*
 * Holds a property value either as raw bytes or as a reference and hands the bytes to a caller's
 * buffer. The factories choose the kind, and the kind alone decides in copyOut() whether a small
 * buffer is an error or shortens the answer.
 */
#include "platform/audio/hal/sim/PropertyAnswer.h"

#include <algorithm>

namespace hal {

PropertyAnswer::PropertyAnswer(Kind kind, const void* data, uint32_t size, uint32_t entrySize)
    : kind_(kind), bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
      entrySize_(entrySize) {}

PropertyAnswer PropertyAnswer::bytes(std::vector<uint8_t> bytes) {
    PropertyAnswer a(Kind::Fixed, nullptr, 0, 0);
    a.bytes_ = std::move(bytes);
    return a;
}

PropertyAnswer PropertyAnswer::cString(const std::string& text) {
    // The extra byte is the terminator, so even an empty text has one byte to copy.
    return PropertyAnswer(Kind::CString, text.c_str(), static_cast<uint32_t>(text.size() + 1), 0);
}

PropertyAnswer PropertyAnswer::reference(fnd::Value value) {
    PropertyAnswer a(Kind::Reference, nullptr, 0, 0);
    a.value_ = std::move(value);
    return a;
}

uint32_t PropertyAnswer::size() const {
    return kind_ == Kind::Reference ? kPropertyReferenceSize : static_cast<uint32_t>(bytes_.size());
}

OSStatus PropertyAnswer::copyOut(uint32_t& ioSize, void* outData) const {
    if (outData == nullptr || kind_ == Kind::Reference) {
        return kAudioHardwareIllegalOperationError;
    }
    const auto full = static_cast<uint32_t>(bytes_.size());
    uint32_t n = full;
    switch (kind_) {
    case Kind::Fixed:
        if (ioSize < full) {
            return kAudioHardwareBadPropertySizeError;
        }
        break;
    case Kind::List:
        // Rounds the room down to whole entries: 10 bytes of room with 4-byte entries give 8.
        n = std::min(full, ioSize / entrySize_ * entrySize_);
        break;
    case Kind::CString:
        if (ioSize == 0) {
            return kAudioHardwareBadPropertySizeError;
        }
        n = std::min(full, ioSize);
        break;
    case Kind::Reference:
        break;
    }
    std::memcpy(outData, bytes_.data(), n);
    if (kind_ == Kind::CString) {
        // Overwrites the last byte when the text was cut: "hello" takes 6 bytes, and in 4 it
        // becomes "hel" with its terminator.
        static_cast<char*>(outData)[n - 1] = '\0';
    }
    // Reports the bytes copied; on the error returns the caller's size stays as it was.
    ioSize = n;
    return kAudioHardwareNoError;
}

} // namespace hal
