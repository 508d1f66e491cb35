#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <string_view>

// What a browser-extension callback ("ltOrvo3D://enableSettings?3D=on&eq=Movie") may ask for. Any web page or program
// can open such a link, so only the two requests the product acts on survive: "3D"="on" and "eq"="Movie", compared
// exactly. Everything else, and any callback larger than kMaximumPairs pairs of kMaximumPairSize bytes, is dropped
// whole, so nothing a page chose is kept in memory, stored or replayed at the next launch. The application delegate
// (loading, parsing and storing the pending callback) and the service that applies it both go through here.
class OVWebExtensionCallbackFilter {
public:
    static constexpr const char* kHost = "enableSettings";
    static constexpr const char* kSurroundKey = "3D";
    static constexpr const char* kSurroundValue = "on";
    static constexpr const char* kEqualizerKey = "eq";
    static constexpr const char* kEqualizerValue = "Movie";
    static constexpr size_t kMaximumPairs = 16;
    // One "key=value" piece of the query, or one key and its value of a stored dictionary with the "=" between.
    static constexpr size_t kMaximumPairSize = 256;

    // Whether the text is a URL whose host is "enableSettings" in any letter case.
    static bool isCallbackURL(std::string_view url);
    // The acting requests of a callback URL's query; empty for other URLs, no query or an oversized one.
    static fnd::Dictionary parametersFromURL(std::string_view url);
    // The query as the URL holds it (percent escapes stay): split at "&", each piece at "=" (the text after a second
    // "=" is dropped, a piece without one is skipped), the last of a repeated key wins, then filtered.
    static fnd::Dictionary parametersFromQuery(std::string_view query);
    // A stored or handed-over dictionary of strings, filtered; anything else reads as empty.
    static fnd::Dictionary filtered(const fnd::Value& value);
};
