/*
 * Decides whether a registered description answers a query, and formats a description for logs.
 */
#include "platform/audio/units/ComponentDescription.h"

#include "platform/audio/units/FourCC.h"

namespace au {

bool ComponentDescription::matches(const ComponentDescription& query) const {
    if (query.componentType && query.componentType != componentType) {
        return false;
    }
    if (query.componentSubType && query.componentSubType != componentSubType) {
        return false;
    }
    if (query.componentManufacturer && query.componentManufacturer != componentManufacturer) {
        return false;
    }
    // Query flags outside the mask are dropped too, so a zero mask compares 0 with 0 and accepts
    // any flags. With unit flags 0x4, query flags 0 and mask 0x4, 4 differs from 0 and the match
    // fails.
    return (componentFlags & query.componentFlagsMask) == (query.componentFlags & query.componentFlagsMask);
}

std::string ComponentDescription::toString() const {
    return fourccToString(componentType) + "/" + fourccToString(componentSubType) + "/" +
           fourccToString(componentManufacturer);
}

} // namespace au
