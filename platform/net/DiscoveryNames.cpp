/*
 * Brings service types and domains to one spelling and checks a type's form by text alone.
 * isValidType() normalizes first, so a type is judged the same with or without its final dot.
 */
#include "platform/net/DiscoveryNames.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string DiscoveryNames::normalizedType(std::string_view type) {
    // Takes off one dot only: "_http._tcp.." keeps its second and then fails isValidType().
    if (!type.empty() && type.back() == '.') {
        type.remove_suffix(1);
    }
    return std::string(type);
}

bool DiscoveryNames::isValidType(std::string_view type) {
    const std::string plain = normalizedType(type);
    const std::size_t dot = plain.find('.');
    if (dot == std::string::npos || plain.size() < 2 || plain[0] != '_') {
        return false;
    }
    // For "_http._tcp" the dot is at 5, giving "http" and "_tcp". Both views point into plain,
    // which must outlive them.
    const std::string_view service = std::string_view(plain).substr(1, dot - 1);
    const std::string_view transport = std::string_view(plain).substr(dot + 1);
    if (transport != "_tcp" && transport != "_udp") {
        return false;
    }
    if (service.empty() || service.size() > 15 || service.front() == '-' || service.back() == '-') {
        return false;
    }
    const bool allowed = std::all_of(service.begin(), service.end(), [](char c) { return isAlnum(c) || c == '-'; });
    // Digits and hyphens alone do not make a name: "_123._tcp" is refused.
    const bool hasLetter = std::any_of(service.begin(), service.end(),
                                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    return allowed && hasLetter;
}

std::string DiscoveryNames::normalizedDomain(std::string_view domain) {
    std::string lower(domain);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.empty() || lower == "local" || lower == "local.") {
        return "local";
    }
    // Empty output means a domain other than local, such as "example.com"; empty input gives
    // "local".
    return {};
}

} // namespace net
