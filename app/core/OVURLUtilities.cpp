/*
 * Wraps fnd::Url's text functions for callers that work with bytes: view the input as text,
 * convert it, copy the result out. The four encoders differ only in their allowed set, so a slash
 * stays in a path but becomes %2F in a host.
 */
#include "app/core/OVURLUtilities.h"

#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

// A view, not a copy: valid only as long as the caller's bytes.
std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Failure and empty text both end as an empty array, so callers cannot tell them apart.
std::vector<uint8_t> asBytes(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    return {text->begin(), text->end()};
}

std::vector<uint8_t> encoded(std::span<const uint8_t> bytes, const fnd::Url::AllowedCharacters& allowed) {
    // Text that is not UTF-8 has no encoding.
    return asBytes(fnd::Url::addingPercentEncoding(asText(bytes), allowed));
}

} // namespace

std::vector<uint8_t> removingPercentEncoding(std::span<const uint8_t> bytes) {
    return asBytes(fnd::Url::removingPercentEncoding(asText(bytes)));
}

std::vector<uint8_t> addingPercentEncodingForURLQuery(std::span<const uint8_t> bytes) {
    return encoded(bytes, fnd::Url::AllowedCharacters::query());
}

std::vector<uint8_t> addingPercentEncodingForURLPath(std::span<const uint8_t> bytes) {
    return encoded(bytes, fnd::Url::AllowedCharacters::path());
}

std::vector<uint8_t> addingPercentEncodingForURLHost(std::span<const uint8_t> bytes) {
    return encoded(bytes, fnd::Url::AllowedCharacters::host());
}

std::vector<uint8_t> addingPercentEncodingForURLFragment(std::span<const uint8_t> bytes) {
    return encoded(bytes, fnd::Url::AllowedCharacters::fragment());
}
