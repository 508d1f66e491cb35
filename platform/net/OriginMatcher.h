#pragma once

#include "platform/foundation/Url.h"

#include <optional>
#include <string>

namespace net {

// Decides whether an adapter's credentials belong on a request: same scheme, host and port as the base address
// (compared as parts, not as text, so "https://api.example.com.evil.net" is not "https://api.example.com"), and a
// path under the base path at a segment boundary.
class OriginMatcher {
public:
    // nullopt when `base` is not an http or https address with a host.
    static std::optional<OriginMatcher> make(const fnd::Url& base);

    bool matches(const fnd::Url& url) const;
    static bool sameOrigin(const fnd::Url& a, const fnd::Url& b);

private:
    struct Origin {
        std::string scheme;
        std::string host;
        int port = 0;
        bool operator==(const Origin&) const = default;
    };
    static std::optional<Origin> originOf(const fnd::Url& url);

    Origin origin_;
    std::string pathPrefix_;
};

} // namespace net
