#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// Service instance names as DNS-SD carries them: one label of at most 63 bytes of UTF-8. Cuts never split a
// character, so a name with letters outside ASCII still publishes.
class ServiceName {
public:
    static constexpr std::size_t kMaximumBytes = 63;

    // `name` as valid UTF-8 (each invalid sequence becomes U+FFFD) cut to at most `maxBytes` bytes.
    static std::string fitted(std::string_view name, std::size_t maxBytes = kMaximumBytes);
    // `head` + `suffix` within `maxBytes`, cutting only the head, so the suffix stays whole. A suffix that alone is
    // longer than the limit is cut like a plain name.
    static std::string fittedKeepingSuffix(std::string_view head, std::string_view suffix,
                                           std::size_t maxBytes = kMaximumBytes);
    // The name to try after `name` collided: "Name" -> "Name #2", "Name #2" -> "Name #3", fitted to `maxBytes`
    // with the number kept whole.
    static std::string alternative(std::string_view name, std::size_t maxBytes = kMaximumBytes);
};

} // namespace net
