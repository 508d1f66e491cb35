#pragma once

#include "app/radio/RadiosOjectType.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Request fields in the order they are sent; numbers travel as decimal text.
using RadiolineParameters = std::vector<std::pair<std::string, std::string>>;

// How a page of stations is chosen: a search, or the stations under one catalogue link. A plain value; a page keeps
// the one that produced it so that its next page asks the same question.
class RadiosRequestType {
public:
    struct Search {
        std::optional<std::string> countryCode;
        std::optional<std::string> query;
        std::optional<std::string> tag;
        RadiosOjectType ojectType = RadiosOjectType::radio;
        bool operator==(const Search&) const = default;
    };
    struct Link {
        std::string link;
        bool operator==(const Link&) const = default;
    };

    static RadiosRequestType radiosWith(std::optional<std::string> countryCode, std::optional<std::string> query,
                                        std::optional<std::string> tag, RadiosOjectType ojectType);
    static RadiosRequestType radiosWithLink(std::string link);

    bool isSearch() const { return std::holds_alternative<Search>(value_); }
    // Null when the value is the other case.
    const Search* search() const { return std::get_if<Search>(&value_); }
    const Link* link() const { return std::get_if<Link>(&value_); }

    // A search's fields ("type", "priority", "live", then "country", "query", "tag" when present); none for a link.
    RadiolineParameters parameters() const;

    bool operator==(const RadiosRequestType&) const = default;

private:
    explicit RadiosRequestType(std::variant<Search, Link> value) : value_(std::move(value)) {}

    std::variant<Search, Link> value_;
};
