#include "app/radio/Collections.h"

#include "app/radio/RadiolineJson.h"

#include <algorithm>
#include <string_view>

namespace {

// The next code point of UTF-8 text; a byte that starts no valid sequence stands for itself, so broken text from
// the service still sorts the same way every time.
char32_t nextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    char32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return point;
}

// Simple lower-case folding of the scripts collection names come in (Latin, Greek, Cyrillic), the same for every
// user: a locale's rules (a Turkish dotless i) must not reorder the list.
char32_t folded(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs its letters upper then lower, shifted by one between U+0139 and U+0148 and from
        // U+0179 on.
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        return (c % 2 == (oddPairs ? 1u : 0u)) ? c + 1 : c;
    }
    return c;
}

bool nameOrdersBefore(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = folded(nextCodePoint(a, i));
        const char32_t y = folded(nextCodePoint(b, j));
        if (x != y) {
            return x < y;
        }
    }
    return i == a.size() && j < b.size();
}

} // namespace

Collections::Collections(const fnd::Value& json) {
    if (const fnd::Array* content = RadiolineJson::body(json)["content"].asArray()) {
        collections_.reserve(content->size());
        for (const fnd::Value& element : *content) {
            collections_.push_back(RadioCollection::make(element));
        }
    }
    std::stable_sort(collections_.begin(), collections_.end(),
                     [](const auto& a, const auto& b) { return nameOrdersBefore(a->name(), b->name()); });
}

std::shared_ptr<Collections> Collections::make(const fnd::Value& json) {
    return std::make_shared<Collections>(json);
}
