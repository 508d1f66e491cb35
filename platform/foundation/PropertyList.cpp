#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileSystem.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace fnd {

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

Error readError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format. (" + description + ")");
}

Error writeError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kWriteInvalidError,
                       "The property list couldn't be written. (" + description + ")");
}

// libplist parses and frees nested containers recursively, so a hostile file could exhaust the stack before any
// of our checks ran. The two scanners below measure the nesting (and, for binary files, how far shared objects
// would unfold) without recursion, before libplist sees the bytes.

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

std::string checkXmlNesting(std::string_view text) {
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view closing;
        if (startsWith(text, i, "<!--")) {
            closing = "-->";
        } else if (startsWith(text, i, "<![CDATA[")) {
            closing = "]]>";
        } else if (startsWith(text, i, "<?")) {
            closing = "?>";
        }
        if (!closing.empty()) {
            const size_t end = text.find(closing, i);
            if (end == std::string_view::npos) {
                return {};
            }
            i = end + closing.size();
            continue;
        }
        const size_t end = text.find('>', i);
        if (end == std::string_view::npos) {
            return {};
        }
        const bool isClose = startsWith(text, i, "</");
        const size_t nameStart = i + (isClose ? 2 : 1);
        const size_t nameEnd = text.find_first_of(" \t\r\n/>", nameStart);
        const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        const bool isContainer = name == "array" || name == "dict";
        const bool selfClosing = text[end - 1] == '/';
        if (isContainer && isClose) {
            --depth;
        } else if (isContainer && !selfClosing && ++depth > PropertyList::kMaximumDepth) {
            return "containers nested too deeply";
        }
        i = end + 1;
    }
    return {};
}

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

class BinaryScanner {
public:
    BinaryScanner(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

    std::string check() {
        constexpr size_t kHeader = 8;
        constexpr size_t kTrailer = 32;
        if (size_ < kHeader + kTrailer) {
            return "binary property list too short";
        }
        const uint8_t* trailer = p_ + size_ - kTrailer;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = readBigEndian(trailer + 8, 8);
        const uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const uint64_t tableSpace = size_ - kTrailer;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
            tableOffset_ < kHeader || tableOffset_ > tableSpace || count_ > (tableSpace - tableOffset_) / offsetSize_) {
            return "binary property list trailer is damaged";
        }
        // A shared object is copied wherever it is referenced, so a small file could unfold into a huge tree.
        unfoldLimit_ = std::max<uint64_t>(uint64_t{1} << 20, uint64_t{16} * size_);
        return walk(top);
    }

private:
    struct Object {
        uint64_t refsAt = 0;
        uint64_t refCount = 0;
        bool container = false;
        bool dictionary = false;
    };
    struct Frame {
        uint64_t index;
        Object object;
        uint64_t next = 0;
        int height = 0;
        uint64_t unfolded = 1;
    };

    // The type of the object at an index, and where its count ends; false when the object lies outside the file.
    bool header(uint64_t index, uint8_t& type, uint64_t& count, uint64_t& at) const {
        const uint64_t offset = readBigEndian(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) {
            return false;
        }
        type = p_[offset] >> 4;
        count = p_[offset] & 0x0F;
        at = offset + 1;
        if (count == 0x0F && (type == 0x4 || type == 0x5 || type == 0x6 || type >= 0xA)) {
            if (at >= tableOffset_ || (p_[at] >> 4) != 0x1) {
                return false;
            }
            const size_t width = size_t{1} << (p_[at] & 0x0F);
            if (width > 8 || at + 1 + width > tableOffset_) {
                return false;
            }
            count = readBigEndian(p_ + at + 1, width);
            at += 1 + width;
        }
        return true;
    }

    bool objectAt(uint64_t index, Object& out) const {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, type, count, at)) {
            return false;
        }
        out = Object{};
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) {
            return true;
        }
        const uint64_t perEntry = type == 0xD ? 2 : 1;
        if (count > (tableOffset_ - at) / refSize_ / perEntry) {
            return false;
        }
        out = Object{at, count * perEntry, true, type == 0xD};
        return true;
    }

    // libplist aborts on a dictionary key with a NUL character inside, so such keys must not reach it.
    bool keyHoldsNul(uint64_t index) const {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, type, count, at)) {
            return false;
        }
        const uint64_t width = type == 0x6 ? 2 : 1;
        if ((type != 0x5 && type != 0x6) || count > (tableOffset_ - at) / width) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (readBigEndian(p_ + at + i * width, width) == 0) {
                return true;
            }
        }
        return false;
    }

    std::string walk(uint64_t top) {
        enum State : uint8_t { Unseen, Open, Done };
        std::vector<uint8_t> state(count_, Unseen);
        std::vector<int> height(count_, 0);
        std::vector<uint64_t> unfolded(count_, 1);
        std::vector<Frame> stack;

        Object object;
        if (!objectAt(top, object)) {
            return "binary property list object table is damaged";
        }
        if (!object.container) {
            return {};
        }
        stack.push_back({top, object});
        state[top] = Open;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.object.refCount) {
                const int h = frame.height + 1;
                if (h > PropertyList::kMaximumDepth) {
                    return "containers nested too deeply";
                }
                state[frame.index] = Done;
                height[frame.index] = h;
                unfolded[frame.index] = frame.unfolded;
                const uint64_t doneUnfolded = frame.unfolded;
                stack.pop_back();
                if (!stack.empty()) {
                    stack.back().height = std::max(stack.back().height, h);
                    stack.back().unfolded += doneUnfolded;
                }
                continue;
            }
            const bool isKey = frame.object.dictionary && frame.next < frame.object.refCount / 2;
            const uint64_t child = readBigEndian(p_ + frame.object.refsAt + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= count_) {
                return "binary property list refers to a missing object";
            }
            if (isKey && keyHoldsNul(child)) {
                return "a dictionary key holds a NUL character";
            }
            if (state[child] == Open) {
                return "binary property list refers to itself";
            }
            if (state[child] == Done) {
                frame.height = std::max(frame.height, height[child]);
                frame.unfolded += unfolded[child];
            } else {
                if (!objectAt(child, object)) {
                    return "binary property list object table is damaged";
                }
                if (object.container) {
                    if (static_cast<int>(stack.size()) >= PropertyList::kMaximumDepth) {
                        return "containers nested too deeply";
                    }
                    state[child] = Open;
                    stack.push_back({child, object});
                    continue;
                }
                state[child] = Done;
                frame.unfolded += 1;
            }
            if (frame.unfolded > unfoldLimit_) {
                return "binary property list unfolds into too many values";
            }
        }
        return {};
    }

    const uint8_t* p_;
    size_t size_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t tableOffset_ = 0;
    uint64_t unfoldLimit_ = 0;
};

// Dates are stored by libplist as seconds and microseconds in 32-bit fields.
constexpr double kEarliestDate = std::numeric_limits<int32_t>::min();
constexpr double kLatestDate = std::numeric_limits<int32_t>::max();

plist_t newDate(Date date) {
    double seconds = date.timeIntervalSinceReferenceDate();
    if (std::isnan(seconds)) {
        seconds = 0;
    }
    seconds = std::clamp(seconds, kEarliestDate, kLatestDate);
    double whole = std::floor(seconds);
    double micros = std::round((seconds - whole) * 1e6);
    if (micros >= 1e6) {
        whole += 1;
        micros = 0;
    }
    if (whole > kLatestDate) {
        whole = kLatestDate;
        micros = 0;
    }
    return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(micros));
}

Date readDate(plist_t node) {
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    // The microseconds come back without their sign.
    const double fraction = micros / 1e6;
    return Date(seconds < 0 ? seconds - fraction : seconds + fraction);
}

Expected<Value> toValue(plist_t node, int depth) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t i = 0;
        plist_get_uint_val(node, &i);
        return Value(static_cast<int64_t>(i));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value::data(bytes, bytes ? length : 0);
    }
    case PLIST_DATE:
        return Value(readDate(node));
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value{{PropertyList::kUidKey, Value(static_cast<int64_t>(uid))}};
    }
    case PLIST_ARRAY: {
        if (depth >= PropertyList::kMaximumDepth) {
            return readError("containers nested too deeply");
        }
        Array array;
        const uint32_t size = plist_array_get_size(node);
        array.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            Expected<Value> item = toValue(plist_array_get_item(node, i), depth + 1);
            if (!item) {
                return item;
            }
            array.push_back(std::move(item).value());
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        if (depth >= PropertyList::kMaximumDepth) {
            return readError("containers nested too deeply");
        }
        Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
            if (item == nullptr) {
                break;
            }
            Expected<Value> value = toValue(item, depth + 1);
            if (!value) {
                return value;
            }
            dictionary.insert_or_assign(std::string(key ? key : ""), std::move(value).value());
        }
        return Value(std::move(dictionary));
    }
    default:
        return readError("unknown node type");
    }
}

Expected<PlistPtr> toNode(const Value& value, int depth) {
    if (depth > PropertyList::kMaximumDepth) {
        return writeError("containers nested too deeply");
    }
    switch (value.type()) {
    case Value::Type::Null:
        return writeError("null has no property-list form");
    case Value::Type::Bool:
        return PlistPtr(plist_new_bool(value.boolValue() ? 1 : 0));
    case Value::Type::Integer:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.intValue())));
    case Value::Type::Real:
        return PlistPtr(plist_new_real(value.doubleValue()));
    case Value::Type::String: {
        const std::string& s = *value.asString();
        if (s.find('\0') != std::string::npos) {
            return writeError("a string holds a NUL character");
        }
        return PlistPtr(plist_new_string(s.c_str()));
    }
    case Value::Type::Data: {
        const Data& data = *value.asData();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case Value::Type::Date:
        return PlistPtr(newDate(value.dateValue()));
    case Value::Type::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& item : *value.asArray()) {
            Expected<PlistPtr> node = toNode(item, depth + 1);
            if (!node) {
                return node;
            }
            plist_array_append_item(array.get(), node->release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        const Dictionary& entries = *value.asDictionary();
        if (entries.size() == 1 && entries.begin()->first == PropertyList::kUidKey &&
            entries.begin()->second.isInteger() && entries.begin()->second.intValue() >= 0) {
            return PlistPtr(plist_new_uid(static_cast<uint64_t>(entries.begin()->second.intValue())));
        }
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, item] : entries) {
            if (key.find('\0') != std::string::npos) {
                return writeError("a key holds a NUL character");
            }
            Expected<PlistPtr> node = toNode(item, depth + 1);
            if (!node) {
                return node;
            }
            plist_dict_set_item(dictionary.get(), key.c_str(), node->release());
        }
        return dictionary;
    }
    }
    return writeError("unknown value type");
}

} // namespace

Expected<Value> PropertyList::decode(const void* bytes, size_t size) {
    if (size == 0) {
        return readError("no data");
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        return readError("data too large");
    }
    const char* text = static_cast<const char*>(bytes);
    const auto length = static_cast<uint32_t>(size);
    const bool binary = plist_is_binary(text, length) != 0;
    const std::string problem = binary ? BinaryScanner(static_cast<const uint8_t*>(bytes), size).check()
                                       : checkXmlNesting(std::string_view(text, size));
    if (!problem.empty()) {
        return readError(problem);
    }
    plist_t root = nullptr;
    if (binary) {
        plist_from_bin(text, length, &root);
    } else {
        plist_from_xml(text, length, &root);
    }
    PlistPtr owner(root);
    if (root == nullptr) {
        return readError(binary ? "damaged binary property list" : "not an XML property list");
    }
    return toValue(root, 0);
}

Expected<Data> PropertyList::encode(const Value& value, Format format) {
    Expected<PlistPtr> root = toNode(value, 0);
    if (!root) {
        return root.error();
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(root->get(), &bytes, &length);
    } else {
        plist_to_bin(root->get(), &bytes, &length);
    }
    if (bytes == nullptr) {
        return writeError("the writer produced nothing");
    }
    Data data(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
    if (format == Format::Xml) {
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin_free(bytes);
    }
    return data;
}

Expected<Value> PropertyList::readFile(const std::string& path) {
    Expected<Data> data = FileSystem::read(path);
    if (!data) {
        const int64_t code = data.error().code();
        const bool missing = code == ENOENT || code == ENOTDIR;
        Value info{{Error::kLocalizedDescriptionKey, Value(data.error().localizedDescription())},
                   {Error::kFilePathKey, Value(path)}};
        return Error(kErrorDomain, missing ? kFileReadNoSuchFileError : kFileReadUnknownError, std::move(info));
    }
    return decode(*data);
}

} // namespace fnd
