#pragma once

#include "app/radio/RadiosRequestType.h"

#include <cstdint>
#include <optional>
#include <utility>

// What a page of stations or podcasts keeps of the fetch that made it, so that its holder can ask for the next
// page with the same choice and size. A page read from an answer has none and size 0 until its fetch stamps it.
class RadioLineObjectNextPage {
public:
    virtual ~RadioLineObjectNextPage() = default;

    const std::optional<RadiosRequestType>& radiosRequestType() const { return radiosRequestType_; }
    void setRadiosRequestType(std::optional<RadiosRequestType> type) { radiosRequestType_ = std::move(type); }
    uint16_t pageSize() const { return pageSize_; }
    void setPageSize(uint16_t size) { pageSize_ = size; }

private:
    std::optional<RadiosRequestType> radiosRequestType_;
    uint16_t pageSize_ = 0;
};
