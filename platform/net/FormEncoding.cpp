/*
 * Percent-encodes keys and values byte by byte, joins them into "key=value" pairs and, for a URL,
 * adds the pairs to its query. Both form bodies and query strings go through escape, so they
 * follow the same rules.
 */
#include "platform/net/FormEncoding.h"

namespace net {

const fnd::Url::AllowedCharacters& FormEncoding::allowedCharacters() {
    static const auto allowed = fnd::Url::AllowedCharacters::query().removing("&=+;");
    return allowed;
}

std::string FormEncoding::escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up index the table correctly: 0xC3 gives 12 and 3, written
    // "%C3".
    for (unsigned char c : text) {
        if (allowedCharacters().contains(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FormEncoding::encode(const Fields& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty())
            out += '&';
        out += escape(key);
        out += '=';
        out += escape(value);
    }
    return out;
}

fnd::Url FormEncoding::appendingQuery(const fnd::Url& url, const Fields& fields) {
    fnd::Url result = url;
    // Taken in its encoded form and left as it is; escaping it again would turn "%20" into
    // "%2520".
    std::string query = url.percentEncodedQuery().value_or("");
    std::string added = encode(fields);
    if (!query.empty() && !added.empty())
        query += '&';
    query += added;
    result.setPercentEncodedQuery(query);
    return result;
}

} // namespace net
