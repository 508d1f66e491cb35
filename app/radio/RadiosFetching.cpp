/*
 * Asks for the first page of stations in the current locale's region, or without a country when
 * there is none.
 */
#include "app/radio/Radios.h"

#include "app/radio/RadiosFetch.h"
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cctype>

std::shared_ptr<net::HttpTask> Radios::fetchLocalRadios(RadiosCompletion completion) {
    std::optional<std::string> region = fnd::Locale::current().regionCode();
    if (region) {
        std::transform(region->begin(), region->end(), region->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // parameters() tests for presence, not content, so empty text would still go out as a
        // country field.
        if (region->empty()) {
            region.reset();
        }
    }
    RadiosRequestType search =
        RadiosRequestType::radiosWith(std::move(region), std::nullopt, std::nullopt, RadiosOjectType::radio);
    return RadiosFetch::firstPage(std::move(search), RadiosFetch::kStationPageSize, std::move(completion));
}
