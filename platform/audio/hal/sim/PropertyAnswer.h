#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace hal {

// One property's value as a simulated object answers it, with the size rules of the platform: a fixed-size value
// needs room for all of it, a list is cut to the whole entries that fit, a C string to the room given (always
// terminated, its size counting the terminator), and a reference travels as a value.
class PropertyAnswer {
public:
    enum class Kind { Fixed, List, CString, Reference };

    template <typename T> static PropertyAnswer of(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return PropertyAnswer(Kind::Fixed, &value, sizeof(T), 0);
    }
    template <typename T> static PropertyAnswer list(const std::vector<T>& entries) {
        static_assert(std::is_trivially_copyable_v<T>);
        return PropertyAnswer(Kind::List, entries.data(), static_cast<uint32_t>(entries.size() * sizeof(T)), sizeof(T));
    }
    static PropertyAnswer bytes(std::vector<uint8_t> bytes);
    static PropertyAnswer cString(const std::string& text);
    static PropertyAnswer reference(fnd::Value value);

    Kind kind() const { return kind_; }
    const fnd::Value& value() const { return value_; }
    uint32_t size() const;
    // Copies into the caller's room following the rules above.
    OSStatus copyOut(uint32_t& ioSize, void* outData) const;

private:
    PropertyAnswer(Kind kind, const void* data, uint32_t size, uint32_t entrySize);

    Kind kind_ = Kind::Fixed;
    std::vector<uint8_t> bytes_;
    uint32_t entrySize_ = 0;
    fnd::Value value_;
};

} // namespace hal
