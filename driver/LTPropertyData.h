#pragma once

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// Reading and writing property data as the plug-in interface carries it: fixed-size values, lists cut to the whole
// entries that fit, and values by reference (see PlugInInterface.h).
class LTPropertyData {
public:
    template <typename T>
    static hal::OSStatus WriteScalar(const T& value, uint32_t dataSize, uint32_t& outSize, void* out) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (dataSize < sizeof(T)) {
            return hal::kAudioHardwareBadPropertySizeError;
        }
        std::memcpy(out, &value, sizeof(T));
        outSize = sizeof(T);
        return hal::kAudioHardwareNoError;
    }

    template <typename T>
    static hal::OSStatus WriteList(const T* entries, size_t count, uint32_t dataSize, uint32_t& outSize, void* out) {
        static_assert(std::is_trivially_copyable_v<T>);
        const size_t n = std::min<size_t>(count, dataSize / sizeof(T));
        if (n > 0) {
            std::memcpy(out, entries, n * sizeof(T));
        }
        outSize = static_cast<uint32_t>(n * sizeof(T));
        return hal::kAudioHardwareNoError;
    }

    // Fills the caller's value that `out` points to.
    static hal::OSStatus WriteValue(fnd::Value value, uint32_t dataSize, uint32_t& outSize, void* out) {
        if (dataSize < hal::kPlugInReferenceSize) {
            return hal::kAudioHardwareBadPropertySizeError;
        }
        fnd::Value* target = nullptr;
        std::memcpy(&target, out, sizeof(target));
        if (target != nullptr) {
            *target = std::move(value);
        }
        outSize = hal::kPlugInReferenceSize;
        return hal::kAudioHardwareNoError;
    }

    // The value a reference in `data` points to; nullptr for a null reference or no data.
    static const fnd::Value* ReadValue(const void* data, uint32_t dataSize) {
        if (data == nullptr || dataSize < hal::kPlugInReferenceSize) {
            return nullptr;
        }
        const fnd::Value* value = nullptr;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }

    // Exactly sizeof(T) bytes.
    template <typename T> static hal::OSStatus ReadScalar(const void* data, uint32_t dataSize, T& out) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (dataSize != sizeof(T)) {
            return hal::kAudioHardwareBadPropertySizeError;
        }
        if (data == nullptr) {
            return hal::kAudioHardwareIllegalOperationError;
        }
        std::memcpy(&out, data, sizeof(T));
        return hal::kAudioHardwareNoError;
    }

    // A string's integer value, read leniently as the programs expect: leading spaces, a sign, then digits up to the
    // first other character; 0 when there are none ("1x" is 1, "true" is 0).
    static int64_t IntegerValue(const std::string& text);
    // The same for a decimal number with a fraction and an exponent.
    static double DoubleValue(const std::string& text);
    // printf-style formatting into a string.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
