/*
 * Builds the two ways of choosing stations and turns the choice into request fields. The factories
 * fix which case a value holds, and parameters() reads it back without changing it, so a kept
 * value gives the same fields for a later page.
 */
#include "app/radio/RadiosRequestType.h"

namespace {
constexpr const char* kTypeField = "type";
constexpr const char* kPriorityField = "priority";
constexpr const char* kPopularity = "popularity";
constexpr const char* kLiveField = "live";
// Text, not a JSON Boolean: the service reads the query as written.
constexpr const char* kTrue = "true";
constexpr const char* kCountryField = "country";
constexpr const char* kQueryField = "query";
constexpr const char* kTagField = "tag";
} // namespace

RadiosRequestType RadiosRequestType::radiosWith(std::optional<std::string> countryCode,
                                                std::optional<std::string> query, std::optional<std::string> tag,
                                                RadiosOjectType ojectType) {
    return RadiosRequestType(Search{std::move(countryCode), std::move(query), std::move(tag), ojectType});
}

RadiosRequestType RadiosRequestType::radiosWithLink(std::string link) {
    return RadiosRequestType(Link{std::move(link)});
}

RadiolineParameters RadiosRequestType::parameters() const {
    RadiolineParameters fields;
    const Search* search = this->search();
    // A link's choice lies in the request path, so it adds no fields of its own.
    if (search == nullptr) {
        return fields;
    }
    fields.emplace_back(kTypeField, std::string(rawValue(search->ojectType)));
    fields.emplace_back(kPriorityField, kPopularity);
    fields.emplace_back(kLiveField, kTrue);
    // Presence decides, not content: an empty string would be sent as an empty field. A search for
    // "DE" alone gives type, priority, live and country=DE.
    if (search->countryCode) {
        fields.emplace_back(kCountryField, *search->countryCode);
    }
    if (search->query) {
        fields.emplace_back(kQueryField, *search->query);
    }
    if (search->tag) {
        fields.emplace_back(kTagField, *search->tag);
    }
    return fields;
}
