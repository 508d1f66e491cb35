/*
 * Orders two version texts by cutting each into parts and walking both lists in step until a pair
 * differs. A difference in kind settles the order before any text is compared. When all shared
 * parts tie, the first surplus part of the longer list decides alone.
 */
#include "helper/OrvoHelperVersion.h"

#include <algorithm>

namespace {

OrvoHelperVersion::PartKind kindOf(char c) {
    if (c == '.') {
        return OrvoHelperVersion::PartKind::Period;
    }
    return c >= '0' && c <= '9' ? OrvoHelperVersion::PartKind::Digits : OrvoHelperVersion::PartKind::Other;
}

int rank(OrvoHelperVersion::PartKind kind) {
    switch (kind) {
    case OrvoHelperVersion::PartKind::Digits:
        return 2;
    case OrvoHelperVersion::PartKind::Period:
        return 1;
    case OrvoHelperVersion::PartKind::Other:
        return 0;
    }
    return 0;
}

// Digit runs compare by value without converting, so runs longer than any integer still order correctly.
int compareDigits(std::string_view a, std::string_view b) {
    // An empty or all-zero run makes the search return npos, which min turns into the full size,
    // so "000" shrinks to nothing and equals "0".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, more digits mean a larger value, so "100" beats "23"; at equal
    // length, text order is numeric order.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

std::vector<OrvoHelperVersion::Part> OrvoHelperVersion::split(std::string_view version) {
    std::vector<Part> parts;
    for (char c : version) {
        const PartKind kind = kindOf(c);
        // Periods never merge, so "1..2b" gives five parts: 1, two periods, 2 and b.
        if (kind != PartKind::Period && !parts.empty() && parts.back().kind == kind) {
            parts.back().text += c;
        } else {
            parts.push_back(Part{kind, std::string(1, c)});
        }
    }
    return parts;
}

int OrvoHelperVersion::compare(std::string_view a, std::string_view b) {
    const std::vector<Part> left = split(a);
    const std::vector<Part> right = split(b);
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const Part& l = left[i];
        const Part& r = right[i];
        if (l.kind != r.kind) {
            return rank(l.kind) < rank(r.kind) ? -1 : 1;
        }
        int order = 0;
        if (l.kind == PartKind::Digits) {
            order = compareDigits(l.text, r.text);
        } else if (l.kind == PartKind::Other) {
            const int text = l.text.compare(r.text);
            order = text < 0 ? -1 : (text > 0 ? 1 : 0);
        }
        if (order != 0) {
            return order;
        }
    }
    if (left.size() == right.size()) {
        return 0;
    }
    const bool leftLonger = left.size() > right.size();
    // The sizes differ here, so index common exists in the longer list. For "1.2.23b" against
    // "1.2.23" it holds "b", giving -1.
    const Part& extra = leftLonger ? left[common] : right[common];
    const int longerIsNewer = extra.kind == PartKind::Other ? -1 : 1;
    return leftLonger ? longerIsNewer : -longerIsNewer;
}
