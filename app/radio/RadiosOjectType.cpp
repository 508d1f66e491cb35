/*
 * Turns the kind of entry into its request text and back, with one pair of constants for both
 * directions so that they cannot drift apart.
 */
#include "app/radio/RadiosOjectType.h"

namespace {
constexpr std::string_view kRadio = "radio";
constexpr std::string_view kPodcast = "podcast";
} // namespace

std::string_view rawValue(RadiosOjectType type) {
    return type == RadiosOjectType::podcast ? kPodcast : kRadio;
}

std::optional<RadiosOjectType> radiosOjectTypeFromRaw(std::string_view text) {
    if (text == kRadio) {
        return RadiosOjectType::radio;
    }
    if (text == kPodcast) {
        return RadiosOjectType::podcast;
    }
    return std::nullopt;
}
