// Checking a value before it is written, detecting the format, and the UTF-8 rules both formats share. The
// binary form is in PropertyListBinary.cpp, the XML form in PropertyListXml.cpp.
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyListSupport.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace fnd {

// Both formats are read and written by these files rather than through a general property-list library: the one at
// hand kept dates in 32 bits, fetched array elements by index (quadratic on large arrays) and turned malformed XML
// values into plausible wrong ones. Every reader refuses what it does not fully understand.

namespace {

Error writeError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kWriteInvalidError,
                       "The property list couldn't be written. (" + description + ")");
}

// Refuses what neither format can carry; both writers rely on it having passed.
std::string checkWritable(const Value& value, int depth, uint64_t& objects) {
    // The outermost value has depth 0, so a value at depth 512 passes and one at 513 is refused.
    // The same bound limits the recursion here and in the writers that run afterwards.
    if (depth > PropertyList::kMaximumDepth) {
        return "containers nested too deeply";
    }
    // The total must match the number of objects the binary writer records, since it fixes the
    // width of references there. {"a": [1, 2]} counts 5: the dictionary, its key, the array and
    // two integers.
    ++objects;
    switch (value.type()) {
    case Value::Type::Null:
        return "null has no property-list form";
    case Value::Type::String: {
        const std::string& s = *value.asString();
        if (s.find('\0') != std::string::npos) {
            return "a string holds a NUL character";
        }
        if (!propertylist::isValidUtf8(s)) {
            return "a string is not valid UTF-8";
        }
        return {};
    }
    case Value::Type::Array:
        for (const Value& item : *value.asArray()) {
            if (std::string problem = checkWritable(item, depth + 1, objects); !problem.empty()) {
                return problem;
            }
        }
        return {};
    case Value::Type::Dictionary:
        // A reference is written as one object without a key or a nested integer, so it returns
        // before either is counted.
        if (propertylist::isUidReference(value)) {
            return {};
        }
        for (const auto& [key, item] : *value.asDictionary()) {
            if (key.find('\0') != std::string::npos) {
                return "a key holds a NUL character";
            }
            if (!propertylist::isValidUtf8(key)) {
                return "a key is not valid UTF-8";
            }
            // Keys are objects of their own in the binary form, even when the same key text occurs
            // elsewhere.
            ++objects;
            if (std::string problem = checkWritable(item, depth + 1, objects); !problem.empty()) {
                return problem;
            }
        }
        return {};
    default:
        return {};
    }
}

} // namespace

namespace propertylist {

// Decodes one UTF-8 sequence at text[i]; false for overlong forms, surrogates and anything past U+10FFFF.
bool nextCodePoint(std::string_view text, size_t& i, char32_t& out) {
    // The caller must keep i below text.size(), as this read is not checked. Both i and out change
    // only on success.
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and
    // leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return false;
    }
    if (i + length > text.size()) {
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<uint8_t>(text[i + k]);
        if ((byte & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not exclude every bad value. E0 80 80 decodes to 0, below the
    // minimum of 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    out = c;
    i += length;
    return true;
}

// Empty text is valid, and so is a NUL, which is why checkWritable looks for NUL separately. The
// loop has no step of its own because nextCodePoint moves i.
bool isValidUtf8(std::string_view text) {
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        if (!nextCodePoint(text, i, c)) {
            return false;
        }
    }
    return true;
}

// The inverse of nextCodePoint, but without its checks: a surrogate would be encoded as three
// bytes, so callers must exclude those first. 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Anything short of an exact match, such as a negative number or a second entry, stays an ordinary
// dictionary. The size is tested before begin() is dereferenced.
bool isUidReference(const Value& value) {
    const Dictionary* entries = value.asDictionary();
    return entries != nullptr && entries->size() == 1 && entries->begin()->first == PropertyList::kUidKey &&
           entries->begin()->second.isInteger() && entries->begin()->second.intValue() >= 0;
}

} // namespace propertylist

Expected<Value> PropertyList::decode(const void* bytes, size_t size) {
    // Tested before the pointer is used, so an empty buffer may come with a null pointer.
    if (size == 0) {
        return propertylist::readError("no data");
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Only seven bytes are compared, so any version digit in the eighth is let through. Input
    // shorter than the eight-byte header goes to the XML reader.
    if (size >= 8 && std::memcmp(p, "bplist0", 7) == 0) {
        return propertylist::readBinary(p, size);
    }
    return propertylist::readXml(std::string_view(static_cast<const char*>(bytes), size));
}

Expected<Data> PropertyList::encode(const Value& value, Format format) {
    uint64_t objects = 0;
    // Has to run before either writer: it rules out values they cannot express and yields the
    // object count that writeBinary needs.
    if (std::string problem = checkWritable(value, 0, objects); !problem.empty()) {
        return writeError(problem);
    }
    if (format == Format::Binary) {
        return propertylist::writeBinary(value, objects);
    }
    std::string text;
    if (std::string problem = propertylist::writeXmlDocument(value, text); !problem.empty()) {
        return writeError(problem);
    }
    return Data(text.begin(), text.end());
}

Expected<Value> PropertyList::readFile(const std::string& path) {
    Expected<Data> data = FileSystem::readPlacedFile(path, FileSystem::kDefaultReadLimit);
    if (!data) {
        const int64_t code = data.error().code();
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either. Other failures become the unknown-error code, with the original description kept
        // to tell them apart.
        const bool missing = code == ENOENT || code == ENOTDIR;
        Value info{{Error::kLocalizedDescriptionKey, Value(data.error().localizedDescription())},
                   {Error::kFilePathKey, Value(path)}};
        return Error(kErrorDomain, missing ? kFileReadNoSuchFileError : kFileReadUnknownError, std::move(info));
    }
    return decode(*data);
}

} // namespace fnd
