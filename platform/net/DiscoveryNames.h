#pragma once

#include <string>
#include <string_view>

namespace net {

// Checks and normal forms shared by NetService and NetServiceBrowser, before anything reaches a back end.
class DiscoveryNames {
public:
    // "_name._tcp" or "_name._udp" (a trailing dot allowed): the service name is 1 to 15 letters, digits and
    // hyphens, not all digits, with no hyphen at either end.
    static bool isValidType(std::string_view type);
    // "local" for "", "local", "local." in any case; an empty string for any other domain (not served here).
    static std::string normalizedDomain(std::string_view domain);
    // The type without its trailing dot.
    static std::string normalizedType(std::string_view type);
};

} // namespace net
