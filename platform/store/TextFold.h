#pragma once

#include <string>
#include <string_view>

namespace store {

// The text folding behind the [c] and [d] options of predicates: Unicode case folding (full folding, so "ß"
// matches "ss"), and the removal of accents from Latin, Greek and Cyrillic letters and of combining marks. Two
// texts match under the options when their folded forms are equal. Bytes that are not UTF-8 pass through unchanged.
class TextFold {
public:
    enum Options : unsigned {
        None = 0,
        CaseInsensitive = 1,
        DiacriticInsensitive = 2,
    };

    static std::string fold(std::string_view utf8, unsigned options);
};

} // namespace store
