/*
 * Reads the paging fields of an answer. One that is missing or does not fit becomes 0 or empty, so
 * the page still builds.
 */
#include "app/radio/RadiolinePaginatingObject.h"

#include "app/radio/RadiolineJson.h"

RadiolinePaginatingObject::RadiolinePaginatingObject(const fnd::Value& json) {
    const fnd::Value& body = RadiolineJson::body(json);
    page_ = RadiolineJson::number<uint16_t>(body, "page");
    totalPages_ = RadiolineJson::number<uint16_t>(body, "totalPages");
    totalResults_ = RadiolineJson::number<uint32_t>(body, "totalResults");
    permalink_ = RadiolineJson::text(body["path"], "permalink");
}
