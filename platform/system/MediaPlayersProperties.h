#pragma once

#include "platform/foundation/Value.h"
#include "platform/system/MediaPlayers.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sd_bus_message;

namespace sys {

// Reading what outside players put on the bus. Players are other people's programs: every value is checked for its
// type and range before it reaches the cache, and one that does not fit leaves the cached value as it was.
class MediaPlayersProperties {
public:
    using Changes = std::vector<std::pair<std::string, fnd::Value>>;

    // The next complete value of the message, whatever its type: integers of every width become integers (unsigned
    // 64-bit ones capped), object paths and signatures strings, string-keyed dictionaries dictionaries, structures
    // arrays; nesting is bounded. False when the message is malformed; the value is then left out.
    static bool readValue(sd_bus_message* message, fnd::Value& value);
    // An a{sv} property map (GetAll's answer, PropertiesChanged's changes).
    static bool readMap(sd_bus_message* message, Changes& changes);

    // Applies one property of "org.mpris.MediaPlayer2" or "org.mpris.MediaPlayer2.Player"; false when it was not
    // one this cache keeps or its value did not fit.
    static bool apply(MediaPlayers::Player& player, std::string_view interface, std::string_view name,
                      const fnd::Value& value);
};

} // namespace sys
