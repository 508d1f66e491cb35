/*
 * Reduces an address to a normalised scheme, host and port, and compares those parts. make()
 * stores the origin and trimmed path of a base address; matches() normalises each candidate
 * through the same originOf() before it looks at the path. An address without an http or https
 * origin matches nothing.
 */
#include "platform/net/OriginMatcher.h"

#include <cctype>

namespace net {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::optional<OriginMatcher::Origin> OriginMatcher::originOf(const fnd::Url& url) {
    std::string scheme = lower(url.scheme());
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    auto host = url.host();
    if (!host || host->empty())
        return std::nullopt;
    std::string name = lower(*host);
    // "example.com." and "example.com" name the same host.
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    return Origin{scheme, name, url.port().value_or(scheme == "https" ? 443 : 80)};
}

std::optional<OriginMatcher> OriginMatcher::make(const fnd::Url& base) {
    auto origin = originOf(base);
    if (!origin)
        return std::nullopt;
    OriginMatcher matcher;
    matcher.origin_ = *origin;
    matcher.pathPrefix_ = base.percentEncodedPath();
    // "/v2/" is stored as "/v2" and "/" as an empty prefix, which matches() takes as the whole
    // origin.
    while (!matcher.pathPrefix_.empty() && matcher.pathPrefix_.back() == '/')
        matcher.pathPrefix_.pop_back();
    return matcher;
}

bool OriginMatcher::matches(const fnd::Url& url) const {
    auto origin = originOf(url);
    if (!origin || !(*origin == origin_))
        return false;
    const std::string& path = url.percentEncodedPath();
    if (pathPrefix_.empty())
        return true;
    if (!path.starts_with(pathPrefix_))
        return false;
    // With the prefix "/v2", "/v2/x" has '/' at index 3 and passes; "/v22/x" has '2' there and
    // fails.
    return path.size() == pathPrefix_.size() || path[pathPrefix_.size()] == '/';
}

bool OriginMatcher::sameOrigin(const fnd::Url& a, const fnd::Url& b) {
    auto first = originOf(a);
    auto second = originOf(b);
    // Two addresses without an origin are not the same origin, even when they are identical.
    return first && second && *first == *second;
}

} // namespace net
