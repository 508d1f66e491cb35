/*
 * Text helpers for sign-in, free of shared state; the query reader and the e-mail check both build
 * on one splitter that keeps empty parts.
 */
#include "app/accounts/OVAccountsTextUtilities.h"

#include "platform/foundation/Url.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <glib.h>
#include <optional>
#include <vector>

namespace {

// The result has one part more than there are separators, so it is never empty and front() and
// back() are valid: "a&&b" gives "a", "" and "b". The parts are views into the text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::string lowercased(std::string_view text) {
    // GLib's lowering needs valid UTF-8. Text containing a NUL byte fails this check as well and
    // takes the ASCII path, which keeps its full length.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
        std::string result(lowered);
        g_free(lowered);
        return result;
    }
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

std::map<std::string, std::string, std::less<>> queryDictionary(std::string_view url) {
    std::map<std::string, std::string, std::less<>> dictionary;
    const std::optional<fnd::Url> parsed = fnd::Url::parse(url);
    if (!parsed || !parsed->percentEncodedQuery()) {
        return dictionary;
    }
    for (std::string_view piece : split(*parsed->percentEncodedQuery(), '&')) {
        if (piece.empty()) {
            continue;
        }
        const std::vector<std::string_view> parts = split(piece, '=');
        const std::optional<std::string> name = fnd::Url::removingPercentEncoding(parts.front());
        if (!name) {
            continue;
        }
        // For "a=b=c" the name is "a" and the value "c"; for "flag" both are "flag".
        std::string value(parts.back());
        // Done before decoding, so that an encoded plus, "%2B", stays a plus.
        std::replace(value.begin(), value.end(), '+', ' ');
        if (std::optional<std::string> decoded = fnd::Url::removingPercentEncoding(value)) {
            dictionary[*name] = std::move(*decoded);
        } else {
            // This also removes a good value that an earlier piece stored under the same name.
            dictionary.erase(*name);
        }
    }
    return dictionary;
}

bool validateEmail(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, '@');
    // "a@b" has two non-empty parts and passes; "@b" has one and fails.
    return std::count_if(parts.begin(), parts.end(), [](std::string_view part) { return !part.empty(); }) >= 2;
}

std::string MD5String(std::string_view text) {
    return sec::Digest::md5Hex(text);
}
