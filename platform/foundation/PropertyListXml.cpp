// The XML property-list form: a strict reader (one root value, every element and value checked) and a writer,
// with the calendar arithmetic of XML dates.
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace fnd {

using propertylist::readError;
using propertylist::isValidUtf8;
using propertylist::appendUtf8;

namespace {

// ---- Calendar arithmetic for XML dates (proleptic Gregorian, UTC) ----

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Gives the days since 1970-01-01, negative before it; month and day must be valid already, as
    // nothing is checked here. January and February count to the year before, so the year starts
    // in March and a leap day comes last, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so a negative year is lowered by 399 first to get the
    // floor: year -1 gives -400 / 400 = -1, not 0. This keeps yoe, the year within its 400-year
    // era, between 0 and 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The month is renumbered from March = 0 to February = 11, and (153 * month + 2) / 5 is the
    // number of days before it: 0, 31, 61, 92 and so on. For January it is 1532 / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves the zero day from 0000-03-01 to 1970-01-01. For
    // 2001-01-01, era is 5 and doe is 306, so the result is 730485 + 306 - 719468 = 11323.
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: the same shift, era and March-based year, undone in the opposite
// order. A change to the arithmetic of one has to be mirrored in the other, or dates no longer
// read back as written.
void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year outside
    // the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Finds the March-based month from the day of the year. Day 306 gives 1532 / 153 = 10, which
    // is January, and the next line makes it day 306 - 306 + 1 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Date values count from 2001-01-01 but the calendar functions from 1970-01-01. This difference,
// 11323 days, is added when writing and subtracted when reading.
const int64_t kReferenceDay = daysFromCivil(2001, 1, 1);

// Whole seconds stay exact in a double up to 2^53; beyond about 285 million years a calendar date means nothing.
constexpr double kLargestXmlDateSeconds = 9e15;

// Takes seconds since the reference date and returns the text that parseXmlDate reads, or nothing
// for NaN, an infinity or a magnitude above the limit. The check must come before the cast to
// int64_t, which is undefined for values that do not fit.
std::optional<std::string> formatXmlDate(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestXmlDateSeconds) {
        return std::nullopt;
    }
    // Rounding down rather than towards zero keeps the fraction from being negative. For -0.5,
    // whole is -1 and fraction 0.5, which is written as 2000-12-31T23:59:59.5Z.
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole; // exact: whole and seconds are within one unit of each other
    const auto wholeSeconds = static_cast<int64_t>(whole);
    int64_t days = wholeSeconds / 86400;
    int64_t secondOfDay = wholeSeconds % 86400;
    // Division of a negative count rounds towards zero and leaves a negative remainder. For -1
    // second that is day 0 and remainder -1, corrected here to day -1 and second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    civilFromDays(days + kReferenceDay, y, m, d);
    char buffer[96];
    // The sign is written apart from the digits so that the zero padding applies to the digits
    // alone: year -5 becomes -0005. Years above 9999 get a plus sign, which parseXmlDate accepts.
    const char* sign = y < 0 ? "-" : y > 9999 ? "+" : "";
    std::snprintf(buffer, sizeof buffer, "%s%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", sign,
                  static_cast<long long>(y < 0 ? -y : y), static_cast<long long>(m), static_cast<long long>(d),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    std::string text = buffer;
    if (fraction != 0) {
        // The shortest fixed form that reads back as exactly this fraction, so the date survives unchanged.
        char digits[400];
        // The fixed format matters: the default form may choose an exponent, as in 1e-06, and
        // parseXmlDate takes plain digits after the point. Tiny fractions then need more than 300
        // characters, hence the large buffer.
        const auto result = std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed);
        text.append(digits + 1, result.ptr); // drop the leading "0"
    }
    text += 'Z';
    return text;
}

// Reads exactly count digits and moves i past them only on success. There is no overflow check, so
// count has to stay small; the callers here pass 2, or at most 9 for a year.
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

// Consumes one character if it matches and otherwise leaves i alone, so it serves both for
// required characters and, with the result ignored, for optional ones.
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
    // The year has no fixed width, so its digits are counted before they are read. The maximum of
    // nine covers the largest year formatXmlDate can write, which is about 285 million.
    while (i + yearDigits < text.size() && text[i + yearDigits] >= '0' && text[i + yearDigits] <= '9') {
        ++yearDigits;
    }
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    // The fields are read strictly from left to right, since each call moves i for the next one.
    // The first mismatch ends the chain, and ranges are checked further down.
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
        // A point with no digit after it is refused.
        if (i == start + 1) {
            return std::nullopt;
        }
        // The slice starts at the point, so ".5" becomes "0.5" before conversion.
        const std::string decimal = "0" + std::string(text.substr(start, i - start));
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
    }
    if (!expect(text, i, 'Z') || i != text.size()) {
        return std::nullopt;
    }
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table; swapping these conditions would read
    // outside the array for month 0 or 13. February is allowed 29 days here and the leap-year rule
    // follows. A leap second, 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 has
    // none.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(year, month, day) - kReferenceDay;
    // Nine-digit years bring this to about 3.2e16, well within int64_t. 2001-01-02T00:00:00Z is
    // one day after the reference day and gives 86400.
    const int64_t whole = days * 86400 + hour * 3600 + minute * 60 + second;
    // The fraction is added even for dates before the reference date, matching the rounding down
    // in formatXmlDate: 2000-12-31T23:59:59.5Z is -1 + 0.5 = -0.5.
    return static_cast<double>(whole) + fraction;
}

// ---- XML format ----

constexpr std::string_view kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Escapes text for element content, both strings and dictionary keys. Quotation marks stay as they
// are, so the result is not suited to an attribute value. Bytes of multi-byte UTF-8 characters
// pass unchanged, because the control check looks at them as unsigned.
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
                // Writes a decimal character reference, number 13 for a carriage return, which
                // readReference turns back into the same byte.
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
    // Three bytes form 24 bits, written as four symbols of six bits. The bytes 0, 1, 2 give n =
    // 258 and the indexes 0, 0, 4, 2, so the text is AAEC.
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t n = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < data.size()) {
        // One or two bytes are left over. Missing bytes count as zero bits and their symbols
        // become padding: the single byte 0xff gives "/w==", and two bytes give three symbols and
        // one equals sign.
        const uint32_t n = (uint32_t{data[i]} << 16) | (i + 1 < data.size() ? uint32_t{data[i + 1]} << 8 : 0);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
}

// Uses the shortest digits that read back as the same double. A whole number loses its point, so
// 2.0 is written as 2 and only the surrounding real element keeps it from being read as an
// integer.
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

// Appends one value with its indentation and calls itself for container items. It returns an empty
// string on success or a description of the problem, and in that case out keeps the part already
// written.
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
        // Empty containers take the self-closing form, which readArray and readDictionary accept.
        if (value.size() == 0) {
            out += "<array/>\n";
            break;
        }
        out += "<array>\n";
        for (const Value& item : *value.asArray()) {
            // The first problem ends the whole recursion; the callers above pass it on unchanged
            // without closing their elements.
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
            // The key stands one level deeper than its dictionary, on the same level as the value
            // that follows it.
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

// Returns a part of the caller's text without copying it, and an empty view if there is nothing
// but whitespace. The reader applies it to numbers and dates, while strings keep their surrounding
// space.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads the sign itself and the digits as unsigned, so that values up to 2^64 - 1 fit. Since an
// unsigned from_chars accepts no minus sign, a second sign such as "--5" is refused.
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
    // Both tests are needed: "12abc" converts without an error but stops at the letter, while
    // 18446744073709551616 uses up all digits and reports overflow.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (negative) {
        // One more is allowed below zero than above it in int64_t, so exactly 2^63 still passes.
        if (magnitude > uint64_t{1} << 63) {
            return std::nullopt;
        }
        // Negates in unsigned arithmetic, which wraps around: 3 becomes 2^64 - 3, the bit pattern
        // of -3. Negating as int64_t would overflow for -9223372036854775808.
        return static_cast<int64_t>(0 - magnitude);
    }
    // Unsigned values from 2^63 up are legal in property lists; they are kept bit for bit.
    return static_cast<int64_t>(magnitude);
}

std::optional<double> parseXmlReal(std::string_view text) {
    std::string lower;
    // Folds ASCII letters by hand, independent of the locale, so the names for infinity and NaN
    // match in any case.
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
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+') {
        return std::nullopt;
    }
    double d = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), d);
    // A number too large for a double, such as 1e999, is an error here rather than infinity, and
    // so is any text left behind the number.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return d;
}

// Collects six bits per symbol and emits a byte whenever eight are there. For AAEC the bit count
// runs 6, 12, 10, 8, and the last three steps each emit a byte: 0, 1, 2. Whitespace between
// symbols is skipped, so wrapped data needs no trimming.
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
        // Padding counts as a symbol, because the total has to be a multiple of four.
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
        // Refuses characters outside the alphabet, and any data after the first equals sign.
        if (v < 0 || padding > 0) {
            return std::nullopt;
        }
        ++symbols;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The buffer still holds older bits above the wanted byte; the cast to eight bits
            // removes them.
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    // AAE has three symbols and is refused as cut short. A group with three equals signs would
    // hold less than one byte, hence the limit of two.
    if (symbols % 4 != 0 || padding > 2) {
        return std::nullopt;
    }
    return out;
}

// A strict reader for the XML form: one root value, optionally inside <plist>, every element and value checked.
class XmlReader {
public:
    // The reader keeps a view, so the text must outlive it. The values it returns are built from
    // strings of their own.
    explicit XmlReader(std::string_view text) : t_(text) {}

    Expected<Value> read() {
        // Checking the encoding and NUL characters once for the whole text lets the later steps
        // copy bytes unchecked. Character references can still introduce new code points, so
        // readReference checks those itself.
        if (!isValidUtf8(t_)) {
            return readError("XML property list is not UTF-8");
        }
        if (t_.find('\0') != std::string_view::npos) {
            return readError("XML property list holds a NUL character");
        }
        // Skips a UTF-8 byte order mark. Byte positions in error messages still count from the
        // start of the text.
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
        // The plist element is optional: any other root element is taken as the value itself. Its
        // attributes, such as the version, are parsed but not looked at.
        if (tag.name == "plist") {
            if (tag.selfClosing) {
                return fail("empty property list");
            }
            value = readValue(0);
            if (!value) {
                return value;
            }
            // A second value fails here too, since a start tag stands where the closing tag is
            // expected.
            if (!skipSpaceAndComments() || !readEndTag("plist")) {
                return fail("<plist> holds more than one value or is not closed");
            }
        } else {
            value = readElement(tag, 0);
            if (!value) {
                return value;
            }
        }
        // Only whitespace and the items skipMisc knows may follow the root; the position must then
        // be the end of the text.
        if (!skipMisc() || i_ != t_.size()) {
            return fail("unexpected text after the property list");
        }
        return value;
    }

private:
    // The name points into the text being read, so a Tag is valid as long as that text.
    struct Tag {
        std::string_view name;
        bool selfClosing = false;
    };

    // The position is where reading stopped, which may be a little after the actual mistake.
    Error fail(const std::string& what) const { return readError(what + " near byte " + std::to_string(i_)); }

    // Near the end substr returns fewer characters and the comparison is simply false. This relies
    // on i_ not exceeding the size, where substr would throw.
    bool at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

    // Moves behind the next occurrence of the given text, or leaves the position unchanged if
    // there is none.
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

    // Returns false for an unclosed comment and true otherwise, even if there was nothing to skip.
    // Markup inside a comment is ignored.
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
                // Whichever comes first decides: a closing bracket ends the declaration, an
                // opening square bracket starts an internal subset and makes the document
                // unreadable.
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

    // Reads a start tag and leaves the position right behind it. Attributes must be well formed
    // but are thrown away. After a failure the position is somewhere inside the tag, so callers
    // give up rather than try another reading.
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
            // An unchanged position means that no whitespace came before the attribute, which XML
            // requires.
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
            // XML forbids an opening angle bracket in an attribute value. Refusing it also stops a
            // missing quote from swallowing the tags that follow.
            if (end == std::string_view::npos || t_.substr(i_, end - i_).find('<') != std::string_view::npos) {
                return false;
            }
            i_ = end + 1;
        }
    }

    // The name is read in full before it is compared, so a longer name that begins the same way
    // does not match. Whitespace is allowed after the name.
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
            // Everything up to the next angle bracket or ampersand is plain text and is copied in
            // one piece. Finding neither means that the element is not closed.
            const size_t next = t_.find_first_of("<&", i_);
            if (next == std::string_view::npos) {
                return std::nullopt;
            }
            text.append(t_.substr(i_, next - i_));
            i_ = next;
            // The order matters: closing tag, CDATA and comment are recognised before the general
            // case, which refuses any other tag because scalar elements hold no children. What
            // then remains is an ampersand.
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
                // The opening mark is 9 characters long and the closing one 3. With a section at
                // position 0 that holds a<b, start is 9 and i_ ends at 15, so 15 - 3 - 9 = 3
                // characters are copied without resolving references.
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
        // The longest useful references, such as the one for 10FFFF in hexadecimal, have the
        // semicolon 9 characters after the ampersand. The limit refuses a bare ampersand whose
        // next semicolon is far away.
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
        // Zero, surrogates and numbers above 0x10FFFF are refused, so the result stays valid UTF-8
        // without NUL, as read() established for the raw text.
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
        // A closing tag is no start tag, so a dictionary that ends after a key, or an empty plist
        // element, fails here.
        if (!readStartTag(tag)) {
            return fail("expected a value");
        }
        return readElement(tag, depth);
    }

    // Expects the start tag to be consumed already. The depth is the number of containers around
    // this element.
    Expected<Value> readElement(const Tag& tag, int depth) {
        const std::string_view name = tag.name;
        if (name == "dict" || name == "array") {
            // Bounds the recursion through readArray and readDictionary, and with it the stack
            // that nested input can use. Scalars are allowed inside the innermost permitted
            // container.
            if (depth >= PropertyList::kMaximumDepth) {
                return fail("containers nested too deeply");
            }
            return name == "dict" ? readDictionary(tag, depth) : readArray(tag, depth);
        }
        if (name == "true" || name == "false") {
            // The closing tag has to follow at once; even a space or comment between the tags is
            // an error.
            if (!tag.selfClosing && !readEndTag(name)) {
                return fail("<" + std::string(name) + "> holds text");
            }
            return Value(name == "true");
        }
        // A self-closing scalar counts as empty text. That is a valid string or data value, while
        // the number and date parsers refuse it.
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
                // The error from the inner element is passed on as it is, with the position where
                // it arose.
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
            // A self-closing key stands for the empty string.
            std::optional<std::string> key = keyTag.selfClosing ? std::string() : readText("key");
            if (!key) {
                return fail("damaged <key>");
            }
            Expected<Value> item = readValue(depth + 1);
            if (!item) {
                return item;
            }
            // If a key occurs twice, the later value replaces the earlier one.
            dictionary.insert_or_assign(std::move(*key), std::move(item).value());
        }
    }

    std::string_view t_;
    // Offset of the next unread byte; it moves forward and stays at or below the size of the text.
    size_t i_ = 0;
};

} // namespace

Expected<Value> propertylist::readXml(std::string_view text) {
    return XmlReader(text).read();
}

// If there is a problem, out already holds the header and part of the value, so the caller must
// not use it as a document.
std::string propertylist::writeXmlDocument(const Value& value, std::string& out) {
    out += kXmlHeader;
    if (std::string problem = writeXml(value, 0, out); !problem.empty()) {
        return problem;
    }
    // Closes the plist element that kXmlHeader opened.
    out += "</plist>\n";
    return {};
}

} // namespace fnd
