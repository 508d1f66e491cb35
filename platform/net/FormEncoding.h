#pragma once

#include "platform/foundation/Url.h"

#include <string>
#include <utility>
#include <vector>

namespace net {

// Form bodies and query strings: keys and values percent-encoded with the URL query set less the characters that
// separate or mean something in a form ("&", "=", "+", ";"), so that a value holding them arrives as written.
class FormEncoding {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static const fnd::Url::AllowedCharacters& allowedCharacters();
    // Bytes that are not UTF-8 are encoded byte by byte rather than dropped.
    static std::string escape(std::string_view text);
    // "a=1&b=2" in the order given.
    static std::string encode(const Fields& fields);
    // A copy of `url` with the fields appended to its query (after any query it has).
    static fnd::Url appendingQuery(const fnd::Url& url, const Fields& fields);
};

} // namespace net
