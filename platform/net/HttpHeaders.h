#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Header fields in the order they were set or received. Names compare without regard to case, as HTTP wants, but
// keep the spelling they were given: a request goes out with exactly the names its caller wrote.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name (or adds one at the end).
    void set(std::string_view name, std::string_view value);
    // Adds a field even when one of that name exists (received headers may repeat).
    void add(std::string_view name, std::string_view value);
    // Adds the field of a received "Name: value" line (blanks and line end trimmed); false for any other line.
    bool addLine(std::string_view line);
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }
    bool operator==(const HttpHeaders&) const = default;

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> fields_;
};

} // namespace net
