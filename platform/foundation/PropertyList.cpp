#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace fnd {

// Both formats are read and written here rather than through a general property-list library: the one at hand
// kept dates in 32 bits, fetched array elements by index (quadratic on large arrays) and turned malformed XML
// values into plausible wrong ones. Every reader below refuses what it does not fully understand.

namespace {

Error readError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format. (" + description + ")");
}

Error writeError(std::string description) {
    return Error::make(PropertyList::kErrorDomain, PropertyList::kWriteInvalidError,
                       "The property list couldn't be written. (" + description + ")");
}

// ---- Text encodings ----

// Decodes one UTF-8 sequence at text[i]; false for overlong forms, surrogates and anything past U+10FFFF.
bool nextCodePoint(std::string_view text, size_t& i, char32_t& out) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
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
        c = (c << 6) | (byte & 0x3F);
    }
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    out = c;
    i += length;
    return true;
}

bool isValidUtf8(std::string_view text) {
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        if (!nextCodePoint(text, i, c)) {
            return false;
        }
    }
    return true;
}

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

// ---- Calendar arithmetic for XML dates (proleptic Gregorian, UTC) ----

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

const int64_t kReferenceDay = daysFromCivil(2001, 1, 1);

// Whole seconds stay exact in a double up to 2^53; beyond about 285 million years a calendar date means nothing.
constexpr double kLargestXmlDateSeconds = 9e15;

std::optional<std::string> formatXmlDate(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestXmlDateSeconds) {
        return std::nullopt;
    }
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole; // exact: whole and seconds are within one unit of each other
    const auto wholeSeconds = static_cast<int64_t>(whole);
    int64_t days = wholeSeconds / 86400;
    int64_t secondOfDay = wholeSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    civilFromDays(days + kReferenceDay, y, m, d);
    char buffer[96];
    const char* sign = y < 0 ? "-" : y > 9999 ? "+" : "";
    std::snprintf(buffer, sizeof buffer, "%s%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", sign,
                  static_cast<long long>(y < 0 ? -y : y), static_cast<long long>(m), static_cast<long long>(d),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    std::string text = buffer;
    if (fraction != 0) {
        // The shortest fixed form that reads back as exactly this fraction, so the date survives unchanged.
        char digits[400];
        const auto result = std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed);
        text.append(digits + 1, result.ptr); // drop the leading "0"
    }
    text += 'Z';
    return text;
}

bool parseDigits(std::string_view text, size_t& i, size_t count, int64_t& out) {
    if (i + count > text.size()) {
        return false;
    }
    out = 0;
    for (size_t k = 0; k < count; ++k) {
        const char c = text[i + k];
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    i += count;
    return true;
}

bool expect(std::string_view text, size_t& i, char c) {
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// [+|-]YYYY[Y...]-MM-DDTHH:MM:SS[.fraction]Z, every field in range.
std::optional<double> parseXmlDate(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (expect(text, i, '-')) {
        negative = true;
    } else {
        expect(text, i, '+');
    }
    size_t yearDigits = 0;
    while (i + yearDigits < text.size() && text[i + yearDigits] >= '0' && text[i + yearDigits] <= '9') {
        ++yearDigits;
    }
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    if (yearDigits < 4 || yearDigits > 9 || !parseDigits(text, i, yearDigits, year) || !expect(text, i, '-') ||
        !parseDigits(text, i, 2, month) || !expect(text, i, '-') || !parseDigits(text, i, 2, day) ||
        !expect(text, i, 'T') || !parseDigits(text, i, 2, hour) || !expect(text, i, ':') ||
        !parseDigits(text, i, 2, minute) || !expect(text, i, ':') || !parseDigits(text, i, 2, second)) {
        return std::nullopt;
    }
    if (negative) {
        year = -year;
    }
    double fraction = 0;
    if (i < text.size() && text[i] == '.') {
        const size_t start = i;
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == start + 1) {
            return std::nullopt;
        }
        const std::string decimal = "0" + std::string(text.substr(start, i - start));
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
    }
    if (!expect(text, i, 'Z') || i != text.size()) {
        return std::nullopt;
    }
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(year, month, day) - kReferenceDay;
    const int64_t whole = days * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<double>(whole) + fraction;
}

// ---- Binary format ----

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

double readDouble(const uint8_t* p) {
    const uint64_t bits = readBigEndian(p, 8);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Reads a binary property list in two passes. The first walks the object graph without recursion and refuses
// cycles, nesting deeper than the limit and shared objects that would unfold into a huge tree; only then does the
// second decode, recursing no deeper than the first allowed and decoding each object once.
class BinaryReader {
public:
    BinaryReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

    Expected<Value> read() {
        constexpr size_t kHeader = 8;
        constexpr size_t kTrailer = 32;
        if (size_ < kHeader + kTrailer) {
            return readError("binary property list too short");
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
            return readError("binary property list trailer is damaged");
        }
        // A shared object is copied wherever it is referenced, so a small file could unfold into a huge tree.
        unfoldLimit_ = std::max<uint64_t>(uint64_t{1} << 20, uint64_t{16} * size_);
        if (std::string problem = walk(top); !problem.empty()) {
            return readError(problem);
        }
        decoded_.resize(count_);
        return decode(top);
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
    bool header(uint64_t index, uint8_t& marker, uint64_t& count, uint64_t& at) const {
        const uint64_t offset = readBigEndian(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) {
            return false;
        }
        marker = p_[offset];
        const uint8_t type = marker >> 4;
        count = marker & 0x0F;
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
        uint8_t marker = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, marker, count, at)) {
            return false;
        }
        const uint8_t type = marker >> 4;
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

    uint64_t reference(uint64_t at, uint64_t n) const { return readBigEndian(p_ + at + n * refSize_, refSize_); }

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
            const uint64_t child = reference(frame.object.refsAt, frame.next);
            ++frame.next;
            if (child >= count_) {
                return "binary property list refers to a missing object";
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

    bool fits(uint64_t at, uint64_t bytes) const { return at <= tableOffset_ && bytes <= tableOffset_ - at; }

    Expected<Value> decode(uint64_t index) {
        if (decoded_[index]) {
            return *decoded_[index];
        }
        Expected<Value> value = decodeFresh(index);
        if (value) {
            decoded_[index] = *value;
        }
        return value;
    }

    Expected<Value> decodeFresh(uint64_t index) {
        uint8_t marker = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, marker, count, at)) {
            return readError("binary property list object table is damaged");
        }
        const uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                return Value(marker == 0x09);
            }
            return readError("binary property list holds an object of unknown type");
        case 0x1: {
            const uint64_t width = uint64_t{1} << std::min<uint8_t>(low, 5);
            if (low > 4 || !fits(at, width)) {
                return readError("damaged integer");
            }
            if (width == 16) {
                // The 128-bit form carries integers from 2^63 up; only its low half can hold anything we keep.
                if (readBigEndian(p_ + at, 8) != 0) {
                    return readError("an integer is out of range");
                }
                return Value(static_cast<int64_t>(readBigEndian(p_ + at + 8, 8)));
            }
            return Value(static_cast<int64_t>(readBigEndian(p_ + at, width)));
        }
        case 0x2:
            if (low == 2 && fits(at, 4)) {
                const auto bits = static_cast<uint32_t>(readBigEndian(p_ + at, 4));
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                return Value(static_cast<double>(f));
            }
            if (low == 3 && fits(at, 8)) {
                return Value(readDouble(p_ + at));
            }
            return readError("damaged real");
        case 0x3:
            if (marker != 0x33 || !fits(at, 8)) {
                return readError("damaged date");
            }
            return Value(Date(readDouble(p_ + at)));
        case 0x4:
            if (!fits(at, count)) {
                return readError("damaged data");
            }
            return Value::data(p_ + at, count);
        case 0x5: {
            if (!fits(at, count)) {
                return readError("damaged string");
            }
            // Single-byte strings are meant to be ASCII; any high byte is taken as Latin-1 so that nothing is lost.
            std::string text;
            text.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                appendUtf8(text, p_[at + k]);
            }
            return Value(std::move(text));
        }
        case 0x6: {
            if (count > tableOffset_ / 2 || !fits(at, count * 2)) {
                return readError("damaged string");
            }
            std::string text;
            text.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                char32_t c = static_cast<char32_t>(readBigEndian(p_ + at + k * 2, 2));
                if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count) {
                    const auto next = static_cast<char32_t>(readBigEndian(p_ + at + (k + 1) * 2, 2));
                    if (next >= 0xDC00 && next <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                        ++k;
                    }
                }
                if (c >= 0xD800 && c <= 0xDFFF) {
                    return readError("a string is not valid UTF-16");
                }
                appendUtf8(text, c);
            }
            return Value(std::move(text));
        }
        case 0x8:
            if (low > 7 || !fits(at, low + 1u)) {
                return readError("damaged object reference");
            }
            return Value{{PropertyList::kUidKey, Value(static_cast<int64_t>(readBigEndian(p_ + at, low + 1u)))}};
        case 0xA:
        case 0xC: {
            Array array;
            array.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                Expected<Value> item = decode(reference(at, k));
                if (!item) {
                    return item;
                }
                array.push_back(std::move(item).value());
            }
            return Value(std::move(array));
        }
        case 0xD: {
            Dictionary dictionary;
            for (uint64_t k = 0; k < count; ++k) {
                Expected<Value> key = decode(reference(at, k));
                if (!key) {
                    return key;
                }
                const std::string* name = key->asString();
                if (name == nullptr) {
                    return readError("a dictionary key is not a string");
                }
                if (name->find('\0') != std::string::npos) {
                    return readError("a dictionary key holds a NUL character");
                }
                Expected<Value> item = decode(reference(at, count + k));
                if (!item) {
                    return item;
                }
                dictionary.insert_or_assign(*name, std::move(item).value());
            }
            return Value(std::move(dictionary));
        }
        default:
            return readError("binary property list holds an object of unknown type");
        }
    }

    const uint8_t* p_;
    size_t size_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t tableOffset_ = 0;
    uint64_t unfoldLimit_ = 0;
    std::vector<std::optional<Value>> decoded_;
};

bool isUidReference(const Value& value) {
    const Dictionary* entries = value.asDictionary();
    return entries != nullptr && entries->size() == 1 && entries->begin()->first == PropertyList::kUidKey &&
           entries->begin()->second.isInteger() && entries->begin()->second.intValue() >= 0;
}

// Refuses what neither format can carry; both writers rely on it having passed.
std::string checkWritable(const Value& value, int depth, uint64_t& objects) {
    if (depth > PropertyList::kMaximumDepth) {
        return "containers nested too deeply";
    }
    ++objects;
    switch (value.type()) {
    case Value::Type::Null:
        return "null has no property-list form";
    case Value::Type::String: {
        const std::string& s = *value.asString();
        if (s.find('\0') != std::string::npos) {
            return "a string holds a NUL character";
        }
        if (!isValidUtf8(s)) {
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
        if (isUidReference(value)) {
            return {};
        }
        for (const auto& [key, item] : *value.asDictionary()) {
            if (key.find('\0') != std::string::npos) {
                return "a key holds a NUL character";
            }
            if (!isValidUtf8(key)) {
                return "a key is not valid UTF-8";
            }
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

size_t bytesFor(uint64_t largest) {
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFFull ? 4 : 8;
}

// Writes children before their container, so every object's index is known when a container lists it.
class BinaryWriter {
public:
    explicit BinaryWriter(uint64_t objects) : refSize_(bytesFor(objects == 0 ? 0 : objects - 1)) {
        out_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        offsets_.reserve(objects);
    }

    Data finish(uint64_t top) {
        const uint64_t tableOffset = out_.size();
        const size_t offsetSize = bytesFor(offsets_.empty() ? 0 : offsets_.back());
        for (uint64_t offset : offsets_) {
            appendBigEndian(offset, offsetSize);
        }
        out_.insert(out_.end(), 6, 0);
        out_.push_back(static_cast<uint8_t>(offsetSize));
        out_.push_back(static_cast<uint8_t>(refSize_));
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return std::move(out_);
    }

    uint64_t write(const Value& value) {
        switch (value.type()) {
        case Value::Type::Bool:
            begin();
            out_.push_back(value.boolValue() ? 0x09 : 0x08);
            break;
        case Value::Type::Integer: {
            const int64_t i = value.intValue();
            begin();
            if (i < 0) {
                out_.push_back(0x13);
                appendBigEndian(static_cast<uint64_t>(i), 8);
            } else {
                appendUnsigned(static_cast<uint64_t>(i));
            }
            break;
        }
        case Value::Type::Real:
            begin();
            out_.push_back(0x23);
            appendDouble(value.doubleValue());
            break;
        case Value::Type::Date:
            begin();
            out_.push_back(0x33);
            appendDouble(value.dateValue().timeIntervalSinceReferenceDate());
            break;
        case Value::Type::Data: {
            const Data& data = *value.asData();
            begin();
            appendMarker(0x4, data.size());
            out_.insert(out_.end(), data.begin(), data.end());
            break;
        }
        case Value::Type::String:
            writeString(*value.asString());
            break;
        case Value::Type::Array: {
            std::vector<uint64_t> refs;
            refs.reserve(value.size());
            for (const Value& item : *value.asArray()) {
                refs.push_back(write(item));
            }
            begin();
            appendMarker(0xA, refs.size());
            appendRefs(refs);
            break;
        }
        case Value::Type::Dictionary: {
            if (isUidReference(value)) {
                const auto uid = static_cast<uint64_t>(value[PropertyList::kUidKey].intValue());
                const size_t width = uid <= 0xFF ? 1 : uid <= 0xFFFF ? 2 : uid <= 0xFFFFFFFFull ? 4 : 8;
                begin();
                out_.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
                appendBigEndian(uid, width);
                break;
            }
            const Dictionary& entries = *value.asDictionary();
            std::vector<uint64_t> refs;
            refs.reserve(entries.size() * 2);
            for (const auto& entry : entries) {
                refs.push_back(writeString(entry.first));
            }
            for (const auto& entry : entries) {
                refs.push_back(write(entry.second));
            }
            begin();
            appendMarker(0xD, entries.size());
            appendRefs(refs);
            break;
        }
        case Value::Type::Null:
            break; // refused before writing starts
        }
        return offsets_.size() - 1;
    }

private:
    void begin() { offsets_.push_back(out_.size()); }

    void appendBigEndian(uint64_t v, size_t width) {
        for (size_t k = width; k-- > 0;) {
            out_.push_back(static_cast<uint8_t>(v >> (k * 8)));
        }
    }

    void appendUnsigned(uint64_t v) {
        const size_t width = bytesFor(v);
        out_.push_back(static_cast<uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        appendBigEndian(v, width);
    }

    void appendDouble(double d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof d);
        appendBigEndian(bits, 8);
    }

    void appendMarker(uint8_t type, uint64_t count) {
        if (count < 15) {
            out_.push_back(static_cast<uint8_t>((type << 4) | count));
        } else {
            out_.push_back(static_cast<uint8_t>((type << 4) | 0x0F));
            appendUnsigned(count);
        }
    }

    void appendRefs(const std::vector<uint64_t>& refs) {
        for (uint64_t ref : refs) {
            appendBigEndian(ref, refSize_);
        }
    }

    uint64_t writeString(const std::string& s) {
        begin();
        const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        if (ascii) {
            appendMarker(0x5, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return offsets_.size() - 1;
        }
        std::vector<uint16_t> units;
        units.reserve(s.size());
        char32_t c = 0;
        for (size_t i = 0; i < s.size() && nextCodePoint(s, i, c);) {
            if (c >= 0x10000) {
                units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<uint16_t>(c));
            }
        }
        appendMarker(0x6, units.size());
        for (uint16_t unit : units) {
            appendBigEndian(unit, 2);
        }
        return offsets_.size() - 1;
    }

    size_t refSize_;
    Data out_;
    std::vector<uint64_t> offsets_;
};

// ---- XML format ----

constexpr std::string_view kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            // Carriage returns and other control characters would be changed or refused by XML readers.
            if (static_cast<uint8_t>(c) < 0x20 && c != '\n' && c != '\t') {
                out += "&#" + std::to_string(static_cast<int>(c)) + ';';
            } else {
                out += c;
            }
        }
    }
}

void appendBase64(std::string& out, const Data& data) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t n = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < data.size()) {
        const uint32_t n = (uint32_t{data[i]} << 16) | (i + 1 < data.size() ? uint32_t{data[i + 1]} << 8 : 0);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
}

std::string formatReal(double d) {
    if (std::isnan(d)) {
        return "nan";
    }
    if (std::isinf(d)) {
        return d > 0 ? "+infinity" : "-infinity";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

std::string writeXml(const Value& value, int depth, std::string& out) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    out += indent;
    switch (value.type()) {
    case Value::Type::Bool:
        out += value.boolValue() ? "<true/>\n" : "<false/>\n";
        break;
    case Value::Type::Integer:
        out += "<integer>" + std::to_string(value.intValue()) + "</integer>\n";
        break;
    case Value::Type::Real:
        out += "<real>" + formatReal(value.doubleValue()) + "</real>\n";
        break;
    case Value::Type::Date: {
        const std::optional<std::string> text = formatXmlDate(value.dateValue().timeIntervalSinceReferenceDate());
        if (!text) {
            return "a date has no calendar form";
        }
        out += "<date>" + *text + "</date>\n";
        break;
    }
    case Value::Type::Data:
        out += "<data>";
        appendBase64(out, *value.asData());
        out += "</data>\n";
        break;
    case Value::Type::String:
        out += "<string>";
        appendEscaped(out, *value.asString());
        out += "</string>\n";
        break;
    case Value::Type::Array:
        if (value.size() == 0) {
            out += "<array/>\n";
            break;
        }
        out += "<array>\n";
        for (const Value& item : *value.asArray()) {
            if (std::string problem = writeXml(item, depth + 1, out); !problem.empty()) {
                return problem;
            }
        }
        out += indent + "</array>\n";
        break;
    case Value::Type::Dictionary:
        if (value.size() == 0) {
            out += "<dict/>\n";
            break;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : *value.asDictionary()) {
            out += indent + "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            if (std::string problem = writeXml(item, depth + 1, out); !problem.empty()) {
                return problem;
            }
        }
        out += indent + "</dict>\n";
        break;
    case Value::Type::Null:
        break; // refused before writing starts
    }
    return {};
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<int64_t> parseXmlInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (negative) {
        if (magnitude > uint64_t{1} << 63) {
            return std::nullopt;
        }
        return static_cast<int64_t>(0 - magnitude);
    }
    // Unsigned values from 2^63 up are legal in property lists; they are kept bit for bit.
    return static_cast<int64_t>(magnitude);
}

std::optional<double> parseXmlReal(std::string_view text) {
    std::string lower;
    for (char c : text) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (lower == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
        return std::numeric_limits<double>::infinity();
    }
    if (lower == "-inf" || lower == "-infinity") {
        return -std::numeric_limits<double>::infinity();
    }
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+') {
        return std::nullopt;
    }
    double d = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), d);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return d;
}

std::optional<Data> parseBase64(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        if (isXmlSpace(c)) {
            continue;
        }
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        }
        if (v < 0 || padding > 0) {
            return std::nullopt;
        }
        ++symbols;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    if (symbols % 4 != 0 || padding > 2) {
        return std::nullopt;
    }
    return out;
}

// A strict reader for the XML form: one root value, optionally inside <plist>, every element and value checked.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : t_(text) {}

    Expected<Value> read() {
        if (!isValidUtf8(t_)) {
            return readError("XML property list is not UTF-8");
        }
        if (t_.find('\0') != std::string_view::npos) {
            return readError("XML property list holds a NUL character");
        }
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") {
            i_ = 3;
        }
        if (!skipMisc() || !at("<")) {
            return fail("not an XML property list");
        }
        Tag tag;
        if (!readStartTag(tag)) {
            return fail("damaged tag");
        }
        Expected<Value> value = Value();
        if (tag.name == "plist") {
            if (tag.selfClosing) {
                return fail("empty property list");
            }
            value = readValue(0);
            if (!value) {
                return value;
            }
            if (!skipSpaceAndComments() || !readEndTag("plist")) {
                return fail("<plist> holds more than one value or is not closed");
            }
        } else {
            value = readElement(tag, 0);
            if (!value) {
                return value;
            }
        }
        if (!skipMisc() || i_ != t_.size()) {
            return fail("unexpected text after the property list");
        }
        return value;
    }

private:
    struct Tag {
        std::string_view name;
        bool selfClosing = false;
    };

    Error fail(const std::string& what) const { return readError(what + " near byte " + std::to_string(i_)); }

    bool at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

    bool skipPast(std::string_view end) {
        const size_t found = t_.find(end, i_);
        if (found == std::string_view::npos) {
            return false;
        }
        i_ = found + end.size();
        return true;
    }

    void skipSpace() {
        while (i_ < t_.size() && isXmlSpace(t_[i_])) {
            ++i_;
        }
    }

    bool skipSpaceAndComments() {
        for (;;) {
            skipSpace();
            if (!at("<!--")) {
                return true;
            }
            if (!skipPast("-->")) {
                return false;
            }
        }
    }

    // Whitespace, comments, processing instructions and the document type, as may stand outside the root.
    bool skipMisc() {
        for (;;) {
            if (!skipSpaceAndComments()) {
                return false;
            }
            if (at("<?")) {
                if (!skipPast("?>")) {
                    return false;
                }
            } else if (at("<!DOCTYPE")) {
                // An internal subset could declare entities; none is needed and none is honoured.
                const size_t end = t_.find_first_of("[>", i_);
                if (end == std::string_view::npos || t_[end] == '[') {
                    return false;
                }
                i_ = end + 1;
            } else {
                return true;
            }
        }
    }

    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '-' || c == '.';
    }

    std::string_view readName() {
        const size_t start = i_;
        while (i_ < t_.size() && isNameChar(t_[i_])) {
            ++i_;
        }
        return t_.substr(start, i_ - start);
    }

    bool readStartTag(Tag& tag) {
        if (!at("<") || at("</")) {
            return false;
        }
        ++i_;
        tag.name = readName();
        if (tag.name.empty()) {
            return false;
        }
        for (;;) {
            const size_t before = i_;
            skipSpace();
            if (at("/>")) {
                i_ += 2;
                tag.selfClosing = true;
                return true;
            }
            if (at(">")) {
                ++i_;
                tag.selfClosing = false;
                return true;
            }
            if (i_ == before || readName().empty()) {
                return false;
            }
            skipSpace();
            if (!expect(t_, i_, '=')) {
                return false;
            }
            skipSpace();
            if (i_ >= t_.size() || (t_[i_] != '"' && t_[i_] != '\'')) {
                return false;
            }
            const char quote = t_[i_++];
            const size_t end = t_.find(quote, i_);
            if (end == std::string_view::npos || t_.substr(i_, end - i_).find('<') != std::string_view::npos) {
                return false;
            }
            i_ = end + 1;
        }
    }

    bool readEndTag(std::string_view name) {
        if (!at("</")) {
            return false;
        }
        i_ += 2;
        if (readName() != name) {
            return false;
        }
        skipSpace();
        return expect(t_, i_, '>');
    }

    // Character data up to the closing tag, with references and CDATA sections resolved.
    std::optional<std::string> readText(std::string_view name) {
        std::string text;
        for (;;) {
            const size_t next = t_.find_first_of("<&", i_);
            if (next == std::string_view::npos) {
                return std::nullopt;
            }
            text.append(t_.substr(i_, next - i_));
            i_ = next;
            if (at("</")) {
                if (!readEndTag(name)) {
                    return std::nullopt;
                }
                return text;
            }
            if (at("<![CDATA[")) {
                const size_t start = i_ + 9;
                if (!skipPast("]]>")) {
                    return std::nullopt;
                }
                text.append(t_.substr(start, i_ - 3 - start));
            } else if (at("<!--")) {
                if (!skipPast("-->")) {
                    return std::nullopt;
                }
            } else if (at("<")) {
                return std::nullopt;
            } else if (!readReference(text)) {
                return std::nullopt;
            }
        }
    }

    bool readReference(std::string& text) {
        const size_t end = t_.find(';', i_);
        if (end == std::string_view::npos || end - i_ > 12) {
            return false;
        }
        const std::string_view name = t_.substr(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, c] : kNamed) {
            if (name == entity) {
                text += c;
                return true;
            }
        }
        if (name.size() < 2 || name[0] != '#') {
            return false;
        }
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        uint32_t code = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() || code == 0 ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        appendUtf8(text, code);
        return true;
    }

    Expected<Value> readValue(int depth) {
        if (!skipSpaceAndComments()) {
            return fail("unclosed comment");
        }
        Tag tag;
        if (!readStartTag(tag)) {
            return fail("expected a value");
        }
        return readElement(tag, depth);
    }

    Expected<Value> readElement(const Tag& tag, int depth) {
        const std::string_view name = tag.name;
        if (name == "dict" || name == "array") {
            if (depth >= PropertyList::kMaximumDepth) {
                return fail("containers nested too deeply");
            }
            return name == "dict" ? readDictionary(tag, depth) : readArray(tag, depth);
        }
        if (name == "true" || name == "false") {
            if (!tag.selfClosing && !readEndTag(name)) {
                return fail("<" + std::string(name) + "> holds text");
            }
            return Value(name == "true");
        }
        std::optional<std::string> text = tag.selfClosing ? std::string() : readText(name);
        if (!text) {
            return fail("damaged <" + std::string(name) + ">");
        }
        if (name == "string") {
            return Value(std::move(*text));
        }
        if (name == "integer") {
            if (std::optional<int64_t> i = parseXmlInteger(trimmed(*text))) {
                return Value(*i);
            }
            return fail("not an integer in range: \"" + *text + "\"");
        }
        if (name == "real") {
            if (std::optional<double> d = parseXmlReal(trimmed(*text))) {
                return Value(*d);
            }
            return fail("not a real number: \"" + *text + "\"");
        }
        if (name == "date") {
            if (std::optional<double> seconds = parseXmlDate(trimmed(*text))) {
                return Value(Date(*seconds));
            }
            return fail("not a date: \"" + *text + "\"");
        }
        if (name == "data") {
            if (std::optional<Data> data = parseBase64(*text)) {
                return Value(std::move(*data));
            }
            return fail("damaged base64 data");
        }
        return fail("unknown element <" + std::string(name) + ">");
    }

    Expected<Value> readArray(const Tag& tag, int depth) {
        Array array;
        if (tag.selfClosing) {
            return Value(std::move(array));
        }
        for (;;) {
            if (!skipSpaceAndComments()) {
                return fail("unclosed comment");
            }
            if (at("</")) {
                if (!readEndTag("array")) {
                    return fail("<array> closed by another element");
                }
                return Value(std::move(array));
            }
            Expected<Value> item = readValue(depth + 1);
            if (!item) {
                return item;
            }
            array.push_back(std::move(item).value());
        }
    }

    Expected<Value> readDictionary(const Tag& tag, int depth) {
        Dictionary dictionary;
        if (tag.selfClosing) {
            return Value(std::move(dictionary));
        }
        for (;;) {
            if (!skipSpaceAndComments()) {
                return fail("unclosed comment");
            }
            if (at("</")) {
                if (!readEndTag("dict")) {
                    return fail("<dict> closed by another element");
                }
                return Value(std::move(dictionary));
            }
            Tag keyTag;
            if (!readStartTag(keyTag) || keyTag.name != "key") {
                return fail("expected <key> in <dict>");
            }
            std::optional<std::string> key = keyTag.selfClosing ? std::string() : readText("key");
            if (!key) {
                return fail("damaged <key>");
            }
            Expected<Value> item = readValue(depth + 1);
            if (!item) {
                return item;
            }
            dictionary.insert_or_assign(std::move(*key), std::move(item).value());
        }
    }

    std::string_view t_;
    size_t i_ = 0;
};

} // namespace

Expected<Value> PropertyList::decode(const void* bytes, size_t size) {
    if (size == 0) {
        return readError("no data");
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (size >= 8 && std::memcmp(p, "bplist0", 7) == 0) {
        return BinaryReader(p, size).read();
    }
    return XmlReader(std::string_view(static_cast<const char*>(bytes), size)).read();
}

Expected<Data> PropertyList::encode(const Value& value, Format format) {
    uint64_t objects = 0;
    if (std::string problem = checkWritable(value, 0, objects); !problem.empty()) {
        return writeError(problem);
    }
    if (format == Format::Binary) {
        BinaryWriter writer(objects);
        const uint64_t top = writer.write(value);
        return writer.finish(top);
    }
    std::string text(kXmlHeader);
    if (std::string problem = writeXml(value, 0, text); !problem.empty()) {
        return writeError(problem);
    }
    text += "</plist>\n";
    return Data(text.begin(), text.end());
}

Expected<Value> PropertyList::readFile(const std::string& path) {
    Expected<Data> data = FileSystem::readPlacedFile(path, FileSystem::kDefaultReadLimit);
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
