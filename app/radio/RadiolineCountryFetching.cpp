/*
 * Starts a country's station search with only its code and the radio type set, and keeps the
 * handle that the base destructor cancels.
 */
#include "app/radio/RadiolineCountry.h"

#include "app/radio/Radios.h"
#include "app/radio/RadiosFetch.h"

std::shared_ptr<net::HttpTask> RadiolineCountry::fetchRadios(uint16_t pageSize, RadiosCompletion completion) {
    RadiosRequestType search =
        RadiosRequestType::radiosWith(countryCode(), std::nullopt, std::nullopt, RadiosOjectType::radio);
    currentRequest = RadiosFetch::firstPage(std::move(search), pageSize, std::move(completion));
    return currentRequest;
}
