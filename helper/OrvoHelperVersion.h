#pragma once

#include <string>
#include <string_view>
#include <vector>

// Version texts as the helper compares the versions of other programs: parts of digits, periods (each a part of its
// own) and anything else. A digit part is newer than a period or other part, a period newer than an other part;
// after equal parts the longer version is newer, unless its first extra part is an other part ("1.2.23b" is older
// than "1.2.23", "1.2.23.1" newer).
class OrvoHelperVersion {
public:
    enum class PartKind { Period, Digits, Other };
    struct Part {
        PartKind kind;
        std::string text;
    };

    static std::vector<Part> split(std::string_view version);
    // -1 when a is older than b, 0 when equal, +1 when a is newer.
    static int compare(std::string_view a, std::string_view b);
    static bool isAtLeast(std::string_view version, std::string_view minimum) { return compare(version, minimum) >= 0; }
};
