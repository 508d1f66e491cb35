#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fnd {

// Reads and writes property lists in the XML and binary formats.
//
// Object references of keyed archives (binary UIDs) read as the dictionary {"CF$UID": n}, the form XML property
// lists give them; such a dictionary is written back as a reference. Dates keep their full double value in both
// formats (XML writes a fraction of a second only when there is one). Strings must be valid UTF-8 without NUL
// characters to be written; readers refuse malformed values rather than guess at them.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kReadCorruptError = 3840;
    static constexpr int64_t kWriteInvalidError = 3851;
    static constexpr int64_t kFileReadNoSuchFileError = 260;
    static constexpr int64_t kFileReadUnknownError = 256;
    static constexpr const char* kUidKey = "CF$UID";
    // Containers nested deeper than this are refused on reading.
    static constexpr int kMaximumDepth = 512;

    // Detects the format from the bytes.
    static Expected<Value> decode(const void* bytes, size_t size);
    static Expected<Value> decode(const Data& data) { return decode(data.data(), data.size()); }
    // Null has no property-list form, anywhere in the value.
    static Expected<Data> encode(const Value& value, Format format);
    static Expected<Value> readFile(const std::string& path);
};

} // namespace fnd
