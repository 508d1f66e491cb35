#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a fixed entry of the radio section stands for; stored and compared as the 16-bit raw value.
enum class OVRadioLibraryRootItemType : int16_t {
    root = 0,
    local = 1,
    favorites = 2,
    country = 3,
    popular = 4,
    explore = 5,
    mood = 6,
    genere = 7,
    showsOnAir = 8,
    specialSelections = 9,
    tags = 10,
    spotlight = 11,
    topic = 12,
};

// None for a number that names no type (negative, or 13 and above).
std::optional<OVRadioLibraryRootItemType> radioLibraryRootItemTypeFromRaw(int64_t raw);
// A signed decimal ("+3", "-1", "12"), as the resources list writes it; none for anything else or no type.
std::optional<OVRadioLibraryRootItemType> radioLibraryRootItemTypeFromText(std::string_view text);
// The entries whose children are stations (the rest list countries or collections).
bool radioLibraryRootItemTypeListsStations(std::optional<OVRadioLibraryRootItemType> type);
