#pragma once

// What the files of PropertyList share: the read error, the UTF-8 rules, keyed-archive references, and the entry
// points of the binary and the XML form.

#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fnd::propertylist {

inline Error readError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format. (" + description + ")");
}

bool nextCodePoint(std::string_view text, size_t& i, char32_t& out);
bool isValidUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t c);

// The dictionary {"CF$UID": n} that stands for a binary object reference.
bool isUidReference(const Value& value);

Expected<Value> readBinary(const uint8_t* bytes, size_t size);
// The value has passed the writability check, which counted its objects.
Data writeBinary(const Value& value, uint64_t objects);

Expected<Value> readXml(std::string_view text);
// Appends the whole document to out; the problem that stopped it, or empty.
std::string writeXmlDocument(const Value& value, std::string& out);

} // namespace fnd::propertylist
