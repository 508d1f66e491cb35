#pragma once

#include <optional>
#include <string_view>

// The kind of catalogue entry a station search asks for; sent as its text.
enum class RadiosOjectType { radio, podcast };

// "radio" or "podcast".
std::string_view rawValue(RadiosOjectType type);
// None for any other text (case counts).
std::optional<RadiosOjectType> radiosOjectTypeFromRaw(std::string_view text);
