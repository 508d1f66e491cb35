#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fnd {

// Reads and writes JSON text. Integers stay integers and reals stay reals in both directions; a JSON null is a null
// value. Data and dates have no JSON form, and neither have non-finite reals: writing them is an error.
class Json {
public:
    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kReadCorruptError = 3840;
    static constexpr int64_t kWriteInvalidError = 3851;
    // Containers nested deeper than this are refused on reading.
    static constexpr int kMaximumDepth = 512;

    // Any JSON value is accepted at the top level, not only objects and arrays.
    static Expected<Value> parse(std::string_view text);
    static Expected<Value> parse(const Data& data) {
        return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    // Pretty output puts one member or element on each line, indented by two spaces.
    static Expected<std::string> stringify(const Value& value, bool pretty = false);
};

} // namespace fnd
