#pragma once

#include <cstddef>

namespace store::detail {

// Sorted by code point, for binary search. Generated into TextFoldTables.cpp by tools/.
struct CaseFoldEntry {
    char32_t codePoint;
    char32_t folded[3]; // unused trailing slots are 0
};

struct BaseLetterEntry {
    char32_t codePoint;
    char32_t base;
};

extern const CaseFoldEntry kCaseFoldTable[];
extern const size_t kCaseFoldTableSize;
extern const BaseLetterEntry kBaseLetterTable[];
extern const size_t kBaseLetterTableSize;

} // namespace store::detail
