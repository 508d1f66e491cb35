#pragma once

#include "app/radio/RadiolineObject.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/Radios.h"
#include "app/radio/RadiosRequestType.h"

#include <cstdint>

// The first page of stations for a choice, stamped with that choice and size so that whoever holds the page can ask
// for the next one the same way. Every station fetch goes through here.
class RadiosFetch {
public:
    // First pages are page 0.
    static constexpr uint16_t kFirstPage = 0;
    // The page size of a collection's, the region's, the popular and the searched stations.
    static constexpr uint16_t kStationPageSize = 30;

    // Sends the request; the handle, or none when nothing was sent.
    static RadiolineRequestHandle firstPage(RadiosRequestType type, uint16_t pageSize,
                                            Radios::RadiosCompletion completion);
    // Types the answer as a page of stations and stamps it; any other answer reaches the completion as none, with
    // the request's error unchanged.
    static RadiolineRequests::Completion stamping(RadiosRequestType type, uint16_t pageSize,
                                                  Radios::RadiosCompletion completion);
};
