#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

// How a record reads one field of a radio service answer. The service is outside input, so nothing it sends can
// stop a record from building: a missing key, a null, a value of another kind or a number too wide for its field
// reads as the field's default (empty text, 0, false). Numbers sent as text and Booleans sent as numbers are
// another kind too: taking them would make the rules depend on what the service happens to send this week.
class RadiolineJson {
public:
    static std::string text(const fnd::Value& object, std::string_view key);
    static bool boolean(const fnd::Value& object, std::string_view key);

    // An integer, or a real with no fraction, that fits the field; else 0.
    template <class Integer> static Integer number(const fnd::Value& object, std::string_view key) {
        static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>);
        int64_t value = 0;
        if (!wholeNumber(object[key], value)) {
            return 0;
        }
        if constexpr (std::is_unsigned_v<Integer>) {
            if (value < 0 || static_cast<uint64_t>(value) > std::numeric_limits<Integer>::max()) {
                return 0;
            }
        } else {
            if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) {
                return 0;
            }
        }
        return static_cast<Integer>(value);
    }

    // The object's "body"; a null value when it has none.
    static const fnd::Value& body(const fnd::Value& answer);

private:
    static bool wholeNumber(const fnd::Value& value, int64_t& out);
};
