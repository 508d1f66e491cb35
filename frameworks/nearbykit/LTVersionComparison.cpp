/*
 * Orders version texts by splitting both into parts and comparing them pair by pair. The first
 * unequal pair decides; when all shared parts are equal, the first extra part of the longer text
 * does. The two value readers do not use the parts: they scan the leading digits directly and
 * ignore what follows. Parts are views into the caller's text, so they must not outlive it.
 */
#include "frameworks/nearbykit/LTVersionComparison.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace {

enum class PartKind { Number, Dot, Other };

struct Part {
    PartKind kind;
    std::string_view text;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Each character lands in exactly one part: "1.0beta" gives "1", ".", "0", "beta". Dots are never
// joined, so "1.." gives three parts, and an empty text gives none.
std::vector<Part> partsOf(std::string_view version) {
    std::vector<Part> parts;
    std::size_t i = 0;
    while (i < version.size()) {
        const std::size_t start = i;
        if (version[i] == '.') {
            parts.push_back({PartKind::Dot, version.substr(i, 1)});
            ++i;
            continue;
        }
        const bool digits = isDigit(version[i]);
        while (i < version.size() && version[i] != '.' && isDigit(version[i]) == digits) {
            ++i;
        }
        parts.push_back({digits ? PartKind::Number : PartKind::Other, version.substr(start, i - start)});
    }
    return parts;
}

// Digit runs of any length compare by value: leading zeros dropped, then the longer is larger, then text order.
int compareNumbers(std::string_view a, std::string_view b) {
    // The last digit is kept, so "000" becomes "0" and not an empty text; "0010" against "10" ends
    // up equal.
    while (a.size() > 1 && a.front() == '0') {
        a.remove_prefix(1);
    }
    while (b.size() > 1 && b.front() == '0') {
        b.remove_prefix(1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// 1 when `a` is newer, -1 when older, 0 when the same.
int compareParts(const Part& a, const Part& b) {
    if (a.kind == PartKind::Number && b.kind == PartKind::Number) {
        return compareNumbers(a.text, b.text);
    }
    if (a.kind == PartKind::Other && b.kind == PartKind::Other) {
        // The sign is turned round on purpose: "beta" sorts before "sup", so order is negative and
        // the result is 1, newer.
        const int order = a.text.compare(b.text);
        return order < 0 ? 1 : (order > 0 ? -1 : 0);
    }
    if (a.kind == b.kind) {
        return 0; // two dots
    }
    if (a.kind == PartKind::Number) {
        return 1;
    }
    if (b.kind == PartKind::Number) {
        return -1;
    }
    // Only a dot against other characters is left here, as in the third part of "1.." against
    // "1.a".
    return a.kind == PartKind::Dot ? 1 : -1;
}

} // namespace

LTVersionOrder LTVersionComparison::compare(std::string_view a, std::string_view b) {
    const std::vector<Part> left = partsOf(a);
    const std::vector<Part> right = partsOf(b);
    const std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const int order = compareParts(left[i], right[i]);
        if (order != 0) {
            return order > 0 ? LTVersionOrder::Newer : LTVersionOrder::Older;
        }
    }
    if (left.size() == right.size()) {
        return LTVersionOrder::Same;
    }
    const bool leftLonger = left.size() > right.size();
    // The sizes differ here, so `shared` is a valid index into the longer list.
    const Part& extra = leftLonger ? left[shared] : right[shared];
    const bool longerIsNewer = extra.kind != PartKind::Other;
    // "1.0" against "1.0.1": left is shorter and the extra "." favours the longer, so Older.
    // Against "1.0beta" both flags are false, so Newer.
    return leftLonger == longerIsNewer ? LTVersionOrder::Newer : LTVersionOrder::Older;
}

int64_t LTVersionComparison::integerValue(std::string_view version) {
    int64_t value = 0;
    for (char c : version) {
        if (!isDigit(c)) {
            break;
        }
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits exactly, while 8 saturates.
        if (value > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) {
            return std::numeric_limits<int64_t>::max();
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

double LTVersionComparison::doubleValue(std::string_view version) {
    std::size_t end = 0;
    while (end < version.size() && isDigit(version[end])) {
        ++end;
    }
    // One dot at most is taken, so "1.0.2" is cut to "1.0".
    if (end < version.size() && version[end] == '.') {
        ++end;
        while (end < version.size() && isDigit(version[end])) {
            ++end;
        }
    }
    double value = 0;
    // Parsing only the cut range keeps an exponent out: "1e5" gives 1. No digits, or a number out
    // of range, gives 0, unlike integerValue, which saturates.
    const auto result = std::from_chars(version.data(), version.data() + end, value);
    return result.ec == std::errc() ? value : 0.0;
}
