/*
 * Keeps header fields in a plain list and finds them by a linear search that ignores case. Both
 * set and addLine end in add, which appends, so only set replaces earlier fields of a name.
 */
#include "platform/net/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace net {

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields)
        add(name, value);
}

bool HttpHeaders::namesEqual(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
    // A replaced field moves to the end of the list instead of keeping its place.
    remove(name);
    add(name, value);
}

void HttpHeaders::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(name, value);
}

bool HttpHeaders::addLine(std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() &&
               (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        return text;
    };
    add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return true;
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return namesEqual(field.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& field : fields_)
        if (namesEqual(field.first, name))
            return field.second;
    return std::nullopt;
}

} // namespace net
