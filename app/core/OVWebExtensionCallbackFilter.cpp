/*
 * Reduces what a callback URL or a ready dictionary carries to at most two known key and value
 * pairs. URL input passes the host check, then the query parser; a dictionary enters through its
 * own size and type check. Both routes end in actingEntries(), which builds the result afresh, and
 * input outside the bounds gives an empty dictionary instead of a partial one.
 */
#include "app/core/OVWebExtensionCallbackFilter.h"

#include "platform/foundation/Url.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed because tolower is undefined for negative char values other
               // than EOF.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only the acting pairs of a dictionary that is within the bounds.
fnd::Dictionary actingEntries(const fnd::Dictionary& parameters) {
    using Filter = OVWebExtensionCallbackFilter;
    fnd::Dictionary acting;
    for (const auto& [key, wanted] : {std::pair{Filter::kSurroundKey, Filter::kSurroundValue},
                                      std::pair{Filter::kEqualizerKey, Filter::kEqualizerValue}}) {
        const auto found = parameters.find(key);
        // Key and value must match exactly, including case; unlike the host, nothing is folded
        // here.
        if (found != parameters.end() && found->second.isString() && *found->second.asString() == wanted) {
            acting.insert_or_assign(key, fnd::Value(wanted));
        }
    }
    return acting;
}

} // namespace

bool OVWebExtensionCallbackFilter::isCallbackURL(std::string_view url) {
    const std::optional<fnd::Url> parsed = fnd::Url::parse(url);
    return parsed && equalsIgnoringCase(parsed->host().value_or(""), kHost);
}

fnd::Dictionary OVWebExtensionCallbackFilter::parametersFromURL(std::string_view url) {
    const std::optional<fnd::Url> parsed = fnd::Url::parse(url);
    if (!parsed || !equalsIgnoringCase(parsed->host().value_or(""), kHost) || !parsed->percentEncodedQuery()) {
        return {};
    }
    return parametersFromQuery(*parsed->percentEncodedQuery());
}

// Splits the raw query at '&' without percent-decoding. Too many pieces or one oversized piece
// discards everything, even an acting pair already read.
fnd::Dictionary OVWebExtensionCallbackFilter::parametersFromQuery(std::string_view query) {
    // The bound is checked before any piece is kept, so a long query costs one comparison.
    if (query.size() > kMaximumPairs * (kMaximumPairSize + 1)) {
        return {};
    }
    fnd::Dictionary parameters;
    size_t pieces = 0;
    // Running while start equals the size makes an empty last piece, as after a trailing '&',
    // count towards the limit too.
    for (size_t start = 0; start <= query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        if (++pieces > kMaximumPairs || piece.size() > kMaximumPairSize) {
            return {};
        }
        // A piece without '=' is skipped, though it has been counted.
        if (const size_t equals = piece.find('='); equals != std::string_view::npos) {
            // A second '=' ends the value, so "a=b=c" gives "b" for "a".
            const size_t valueEnd = piece.find('=', equals + 1);
            const std::string_view value =
                piece.substr(equals + 1, valueEnd == std::string_view::npos ? valueEnd : valueEnd - equals - 1);
            // When a key repeats, the last value wins.
            parameters.insert_or_assign(std::string(piece.substr(0, equals)), fnd::Value(std::string(value)));
        }
        start = end + 1;
    }
    return actingEntries(parameters);
}

fnd::Dictionary OVWebExtensionCallbackFilter::filtered(const fnd::Value& value) {
    const fnd::Dictionary* dictionary = value.asDictionary();
    if (!dictionary || dictionary->size() > kMaximumPairs) {
        return {};
    }
    for (const auto& [key, entry] : *dictionary) {
        // Measures key, '=' and value together, as in a query; one bad entry rejects the whole
        // dictionary, even under a key that is not acted on.
        if (!entry.isString() || key.size() + 1 + entry.asString()->size() > kMaximumPairSize) {
            return {};
        }
    }
    return actingEntries(*dictionary);
}
