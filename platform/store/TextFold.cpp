/*
 * Reduces UTF-8 text to a form that can be compared without regard to case, accents or both. The
 * text is walked one code point at a time: it is decoded, marks are dropped and accented letters
 * replaced by their base, and the result is case folded or encoded as it is. Both table lookups
 * are binary searches, so the tables must stay sorted by code point.
 */
#include "platform/store/TextFold.h"

#include "platform/store/TextFoldTables.h"

#include <algorithm>
#include <cstdint>

namespace store {

namespace {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks that accompany Latin, Greek and Cyrillic letters.
constexpr Range kCombiningMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

bool isCombiningMark(char32_t cp) {
    return std::any_of(std::begin(kCombiningMarks), std::end(kCombiningMarks),
                       [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

// Decodes one UTF-8 sequence at `pos`; returns false (and consumes nothing) for a malformed one.
bool decode(std::string_view s, size_t& pos, char32_t& cp) {
    // Where char is signed, a byte such as 0xC3 would read as negative, so bytes are made unsigned
    // before they are tested. The caller must pass a position inside the text.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(pos);
    size_t length;
    char32_t value;
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        value = b0 & 0x07;
    } else {
        return false;
    }
    if (pos + length > s.size()) {
        return false;
    }
    // Each continuation byte adds six bits. For é, C3 A9, the lead byte gives 3 and the loop 3 <<
    // 6 | 0x29 = 0xE9.
    for (size_t i = 1; i < length; ++i) {
        const uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Indexed by length, to reject overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach. Surrogates and values past 0x10FFFF count as malformed too.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    cp = value;
    pos += length;
    return true;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t baseLetter(char32_t cp) {
    const auto* end = detail::kBaseLetterTable + detail::kBaseLetterTableSize;
    const auto* it = std::lower_bound(detail::kBaseLetterTable, end, cp,
                                      [](const detail::BaseLetterEntry& e, char32_t c) { return e.codePoint < c; });
    return it != end && it->codePoint == cp ? it->base : cp;
}

void appendCaseFolded(char32_t cp, bool dropMarks, std::string& out) {
    // Needed although fold handles ASCII itself: with both options É has already become a plain E
    // when it arrives here.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp));
        return;
    }
    const auto* end = detail::kCaseFoldTable + detail::kCaseFoldTableSize;
    const auto* it = std::lower_bound(detail::kCaseFoldTable, end, cp,
                                      [](const detail::CaseFoldEntry& e, char32_t c) { return e.codePoint < c; });
    if (it == end || it->codePoint != cp) {
        encode(cp, out);
        return;
    }
    // One letter may unfold to several, as ß gives s, s and an unused slot. A combining mark
    // brought in by folding has to go as well when accents are ignored.
    for (char32_t folded : it->folded) {
        if (folded != 0 && !(dropMarks && isCombiningMark(folded))) {
            encode(folded, out);
        }
    }
}

} // namespace

std::string TextFold::fold(std::string_view utf8, unsigned options) {
    const bool caseless = options & CaseInsensitive;
    const bool bare = options & DiacriticInsensitive;
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!decode(utf8, pos, cp)) {
            // Moving on by a single byte keeps the loop advancing and lets decoding resume at
            // once: in C3 41 the 41 is still read as A.
            out.push_back(utf8[pos++]);
            continue;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(caseless && cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp));
            continue;
        }
        // Accents go first, so that case folding sees the plain letter: Ё becomes Е, then е.
        if (bare) {
            if (isCombiningMark(cp)) {
                continue;
            }
            cp = baseLetter(cp);
        }
        if (caseless) {
            appendCaseFolded(cp, bare, out);
        } else {
            encode(cp, out);
        }
    }
    return out;
}

} // namespace store
