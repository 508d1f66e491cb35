/*
 * Turns the content of sd-bus messages into `fnd::Value` trees and copies single properties from
 * such values into a cached `Player`. `readMap` and `readValue` go through `readAt`, which reads
 * one complete value and hands containers to `readContainer`; that calls `readAt` for what is
 * inside, so the two recurse with a depth count. `apply` needs no message: it picks the field by
 * interface and property name, and the assign helpers test the value before they write. After a
 * failed read the message's cursor may stand inside an open container, so reading must not go on
 * from there.
 */
#include "platform/system/MediaPlayersProperties.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace sys {
namespace {

constexpr std::string_view kRootInterface = "org.mpris.MediaPlayer2";
constexpr std::string_view kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Deeper than any property of the interface; bounds the recursion on what a hostile player sends.
constexpr int kDepthLimit = 8;

bool readAt(sd_bus_message* message, fnd::Value& value, int depth);

// T has to be the C type sd-bus stores for this type code, since it writes through an untyped
// pointer. Only an answer above 0 means a value was read, so the end of a container fails just
// like an error.
template <typename T> bool readBasic(sd_bus_message* message, char type, T& out) {
    return sd_bus_message_read_basic(message, type, &out) > 0;
}

bool readContainer(sd_bus_message* message, char type, const char* contents, fnd::Value& value, int depth) {
    if (depth >= kDepthLimit) {
        // Skipping needs the container's whole signature, put together again here: 'a' with "{sv}"
        // gives "a{sv}", 'r' with "si" gives "(si)". The value stays empty but the read succeeds,
        // so one branch nested too deep does not cost the rest of the message.
        const std::string signature = type == 'a'   ? "a" + std::string(contents)
                                      : type == 'r' ? "(" + std::string(contents) + ")"
                                                    : std::string(1, type);
        value = fnd::Value();
        return sd_bus_message_skip(message, signature.c_str()) >= 0;
    }
    if (sd_bus_message_enter_container(message, type, contents) <= 0) {
        return false;
    }
    const std::string_view inner = contents;
    // A variant leaves no level of its own in the result: the value inside takes its place, so an
    // a{sv} map becomes a dictionary of plain values. It still counts toward the depth.
    if (type == 'v') {
        if (!readAt(message, value, depth + 1)) {
            return false;
        }
    } else if (type == 'a' && inner.starts_with('{')) {
        // Cuts off the braces, "{sv}" to "sv", the form in which sd-bus wants a dictionary entry's
        // contents.
        const std::string entry(inner.substr(1, inner.size() - 2));
        fnd::Dictionary dictionary;
        int r = 0;
        while ((r = sd_bus_message_enter_container(message, 'e', entry.c_str())) > 0) {
            fnd::Value key;
            fnd::Value item;
            if (!readAt(message, key, depth + 1) || !readAt(message, item, depth + 1) ||
                sd_bus_message_exit_container(message) < 0) {
                return false;
            }
            // An entry with another kind of key has been read in full to move the cursor on, and
            // is dropped here. When a key comes twice, the later item wins.
            if (key.isString()) {
                dictionary[key.stringValue()] = std::move(item);
            }
        }
        if (r < 0) {
            return false;
        }
        value = fnd::Value(std::move(dictionary));
    } else {
        fnd::Array array;
        int r = 0;
        // The 0 asks for the end of this container, not of the whole message. Structures end the
        // same way, so they share the loop with arrays.
        while ((r = sd_bus_message_at_end(message, 0)) == 0) {
            fnd::Value item;
            if (!readAt(message, item, depth + 1)) {
                return false;
            }
            array.push_back(std::move(item));
        }
        if (r < 0) {
            return false;
        }
        value = fnd::Value(std::move(array));
    }
    return sd_bus_message_exit_container(message) >= 0;
}

bool readAt(sd_bus_message* message, fnd::Value& value, int depth) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, &type, &contents) <= 0) {
        return false;
    }
    switch (type) {
    case 's':
    case 'o':
    case 'g': {
        const char* text = nullptr;
        if (!readBasic(message, type, text)) {
            return false;
        }
        value = fnd::Value(text);
        return true;
    }
    case 'b': {
        // sd-bus stores a boolean as an int; a `bool` would be too small for it.
        int flag = 0;
        if (!readBasic(message, type, flag)) {
            return false;
        }
        value = fnd::Value(flag != 0);
        return true;
    }
    case 'y': {
        uint8_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(int64_t{n}), true);
    }
    case 'n': {
        int16_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(int64_t{n}), true);
    }
    case 'q': {
        uint16_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(int64_t{n}), true);
    }
    case 'i': {
        int32_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(int64_t{n}), true);
    }
    case 'u': {
        uint32_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(int64_t{n}), true);
    }
    case 'x': {
        int64_t n = 0;
        return readBasic(message, type, n) && (value = fnd::Value(n), true);
    }
    case 't': {
        uint64_t n = 0;
        if (!readBasic(message, type, n)) {
            return false;
        }
        constexpr uint64_t kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        // Without the cap a large count would turn negative: 2^63 is kept as 9223372036854775807.
        value = fnd::Value(static_cast<int64_t>(n > kMost ? kMost : n));
        return true;
    }
    case 'd': {
        double d = 0;
        // NaN and infinity still pass here; `finiteNumber` stops them before they reach a field.
        return readBasic(message, type, d) && (value = fnd::Value(d), true);
    }
    case 'v':
    case 'a':
    case 'r':
        return readContainer(message, type, contents, value, depth);
    default: {
        // Descriptors and anything newer: stepped over.
        value = fnd::Value();
        const char signature[2] = {type, 0};
        return sd_bus_message_skip(message, signature) >= 0;
    }
    }
}

// Integers count as numbers too, so a volume sent as the integer 1 is taken as 1.0.
std::optional<double> finiteNumber(const fnd::Value& value) {
    if (!value.isInteger() && !value.isReal()) {
        return std::nullopt;
    }
    const double number = value.doubleValue();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

bool assignText(std::string& field, const fnd::Value& value) {
    if (!value.isString()) {
        return false;
    }
    field = value.stringValue();
    return true;
}

bool assignFlag(bool& field, const fnd::Value& value) {
    if (!value.isBool()) {
        return false;
    }
    field = value.boolValue();
    return true;
}

bool assignNumber(double& field, const fnd::Value& value) {
    const std::optional<double> number = finiteNumber(value);
    if (!number) {
        return false;
    }
    field = *number;
    return true;
}

// A new track replaces every field of the old one, also those the new metadata leaves out.
bool assignMetadata(MediaPlayers::Player& player, const fnd::Value& metadata) {
    // The only refusal, and it comes before the first write, so the old track stays whole. From
    // here on a missing or mistyped entry just empties its own field.
    if (!metadata.isDictionary()) {
        return false;
    }
    player.trackId = metadata["mpris:trackid"].isString() ? metadata["mpris:trackid"].stringValue() : "";
    player.title = metadata["xesam:title"].isString() ? metadata["xesam:title"].stringValue() : "";
    player.album = metadata["xesam:album"].isString() ? metadata["xesam:album"].stringValue() : "";
    player.artists.clear();
    const fnd::Value& artists = metadata["xesam:artist"];
    if (const fnd::Array* list = artists.asArray()) {
        for (const fnd::Value& artist : *list) {
            if (artist.isString()) {
                player.artists.push_back(artist.stringValue());
            }
        }
    } else if (artists.isString()) {
        // Some players send one artist as a plain string.
        player.artists.push_back(artists.stringValue());
    }
    const std::optional<double> length = finiteNumber(metadata["mpris:length"]);
    // Half the maximum becomes 2^62 as a double and fits an `int64_t`; the full maximum would
    // round up to 2^63, whose cast back is undefined. A length of 2.5e6 gives 2500000, while -5 or
    // a missing one gives 0.
    constexpr double kLongest = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
    player.length = length && *length > 0 ? static_cast<int64_t>(std::min(*length, kLongest)) : 0;
    return true;
}

} // namespace

bool MediaPlayersProperties::readValue(sd_bus_message* message, fnd::Value& value) {
    return readAt(message, value, 0);
}

// Appends to `changes` without clearing it, and only once the whole map was read, so a malformed
// message adds nothing.
bool MediaPlayersProperties::readMap(sd_bus_message* message, Changes& changes) {
    fnd::Value map;
    if (!readValue(message, map) || !map.isDictionary()) {
        return false;
    }
    for (auto& [name, value] : *map.asDictionary()) {
        changes.emplace_back(name, std::move(value));
    }
    return true;
}

// True says that the value was taken, not that it differs from the cached one.
bool MediaPlayersProperties::apply(MediaPlayers::Player& player, std::string_view interface, std::string_view name,
                                   const fnd::Value& value) {
    if (interface == kRootInterface) {
        if (name == "Identity") {
            return assignText(player.identity, value);
        }
        if (name == "DesktopEntry") {
            return assignText(player.desktopEntry, value);
        }
        if (name == "CanRaise") {
            return assignFlag(player.canRaise, value);
        }
        return false;
    }
    if (interface != kPlayerInterface) {
        return false;
    }
    if (name == "PlaybackStatus") {
        const std::string status = value.stringValue();
        // Only the three exact spellings pass, so "Exploding" leaves the last known status in
        // place.
        if (!value.isString() ||
            (status != MediaPlayers::kPlaying && status != MediaPlayers::kPaused && status != MediaPlayers::kStopped)) {
            return false;
        }
        player.playbackStatus = status;
        return true;
    }
    if (name == "Metadata") {
        return assignMetadata(player, value);
    }
    const std::pair<std::string_view, double*> numbers[] = {{"Rate", &player.rate},
                                                            {"MinimumRate", &player.minimumRate},
                                                            {"MaximumRate", &player.maximumRate},
                                                            {"Volume", &player.volume}};
    for (const auto& [key, field] : numbers) {
        if (name == key) {
            return assignNumber(*field, value);
        }
    }
    const std::pair<std::string_view, bool*> flags[] = {
        {"CanControl", &player.canControl},       {"CanPlay", &player.canPlay},
        {"CanPause", &player.canPause},           {"CanGoNext", &player.canGoNext},
        {"CanGoPrevious", &player.canGoPrevious}, {"CanSeek", &player.canSeek}};
    for (const auto& [key, field] : flags) {
        if (name == key) {
            return assignFlag(*field, value);
        }
    }
    return false;
}

} // namespace sys
