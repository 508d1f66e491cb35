/*
 * Converts stored numbers and text into entry types, and tells which types list stations. Text is
 * parsed first and then passes the same range check as a number.
 */
#include "app/browser/OVRadioLibraryRootItemType.h"

#include <charconv>

std::optional<OVRadioLibraryRootItemType> radioLibraryRootItemTypeFromRaw(int64_t raw) {
    // Checked at 64 bits, before narrowing: 65539 cast straight to 16 bits would become 3,
    // country. A type added after topic needs this bound moved.
    if (raw < 0 || raw > static_cast<int64_t>(OVRadioLibraryRootItemType::topic)) {
        return std::nullopt;
    }
    return static_cast<OVRadioLibraryRootItemType>(raw);
}

std::optional<OVRadioLibraryRootItemType> radioLibraryRootItemTypeFromText(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-3" is not a number.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int64_t raw = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), raw);
    // from_chars stops at the first character it can't use, so "12x" fails the end check; overflow
    // and a lone "+" fail too.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return radioLibraryRootItemTypeFromRaw(raw);
}

bool radioLibraryRootItemTypeListsStations(std::optional<OVRadioLibraryRootItemType> type) {
    if (!type) {
        return false;
    }
    switch (*type) {
    case OVRadioLibraryRootItemType::local:
    case OVRadioLibraryRootItemType::popular:
    case OVRadioLibraryRootItemType::showsOnAir:
    case OVRadioLibraryRootItemType::specialSelections:
    case OVRadioLibraryRootItemType::spotlight:
        return true;
    default:
        return false;
    }
}
