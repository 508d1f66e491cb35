/*
 * Orders version texts by cutting them into runs of digits, runs of other characters and single
 * dots, then comparing the parts pairwise. The first differing pair decides; if there is none, the
 * first extra part of the longer text does. The result is reversed from the usual comparison: -1
 * means that the first version is the later one, 1 that the second is, and 0 that they are equal.
 */
#include "app/core/VersionComparison.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The 32-bit integer at the start of the text after blanks and a sign; 0 without digits. Saturates at the ends.
int32_t leadingIntValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the value is at most INT32_MAX before it is multiplied and
        // the 64-bit integer cannot overflow. "4294967296" yields 2147483647.
        if (value > INT32_MAX) {
            return negative ? INT32_MIN : INT32_MAX;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Length of the UTF-8 sequence that starts with this byte, so that a character is never split.
size_t characterLength(unsigned char lead) {
    // A stray continuation byte counts as one character, so the caller moves forward on malformed
    // text too.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// std::string::compare promises only the sign of its result, not its size; this reduces it to a
// value that can be negated and returned.
int sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

VersionPartType versionPartType(std::string_view text) {
    if (text == ".") {
        return VersionPartType::Separator;
    }
    if (text == "0" || leadingIntValue(text) != 0) {
        return VersionPartType::Number;
    }
    return VersionPartType::String;
}

// Cuts where the type of character changes and after every dot, so dots are never joined: "1.10b2"
// gives "1", ".", "10", "b", "2", and "1..2" keeps two separate dots.
std::vector<std::string> splitVersionString(std::string_view version) {
    std::vector<std::string> parts;
    if (version.empty()) {
        return parts;
    }
    std::string current;
    VersionPartType previousType = VersionPartType::String;
    for (size_t i = 0; i < version.size();) {
        // Limited to what is left, since a sequence cut off at the end announces more bytes than
        // there are.
        const size_t length = std::min(characterLength(static_cast<unsigned char>(version[i])), version.size() - i);
        const std::string_view character = version.substr(i, length);
        const VersionPartType type = versionPartType(character);
        // Without the test for the first character, "1" would differ from the initial String type
        // and put an empty part in front.
        if (i > 0 && (previousType == VersionPartType::Separator || type != previousType)) {
            parts.push_back(std::move(current));
            current.clear();
        }
        current.append(character);
        previousType = type;
        i += length;
    }
    parts.push_back(std::move(current));
    return parts;
}

int compareVersionStrings(std::string_view a, std::string_view b) {
    const std::vector<std::string> partsA = splitVersionString(a);
    const std::vector<std::string> partsB = splitVersionString(b);
    const size_t n = std::min(partsA.size(), partsB.size());
    for (size_t i = 0; i < n; ++i) {
        const VersionPartType typeA = versionPartType(partsA[i]);
        const VersionPartType typeB = versionPartType(partsB[i]);
        if (typeA == typeB) {
            if (typeA == VersionPartType::Number) {
                // Compared as numbers and not as text, so "1.10" is later than "1.9".
                const int32_t valueA = leadingIntValue(partsA[i]);
                const int32_t valueB = leadingIntValue(partsB[i]);
                if (valueA != valueB) {
                    return valueA > valueB ? -1 : 1;
                }
            } else if (typeA == VersionPartType::String) {
                if (const int order = sign(partsA[i].compare(partsB[i])); order != 0) {
                    return -order;
                }
            }
            continue;
        }
        // Text ranks below a number or a dot at the same place: "1.6b" against "1.6.1" meets "b"
        // and ".", and the second version is the later one.
        if (typeA == VersionPartType::String) {
            return 1;
        }
        if (typeB == VersionPartType::String) {
            return -1;
        }
        // A number meets a separator: the number wins.
        return typeA == VersionPartType::Number ? -1 : 1;
    }
    if (partsA.size() == partsB.size()) {
        return 0;
    }
    const bool aIsLonger = partsA.size() > partsB.size();
    // The sizes differ here, so the longer list does have a part at index n, just past the shared
    // ones.
    const std::string& firstExtra = aIsLonger ? partsA[n] : partsB[n];
    if (versionPartType(firstExtra) == VersionPartType::String) {
        // An extra string part ("1.6b") marks a pre-release: the shorter version is the later one.
        return aIsLonger ? 1 : -1;
    }
    // An extra number or dot makes the longer version the later one: "1.6.1" comes after "1.6".
    return aIsLonger ? -1 : 1;
}
