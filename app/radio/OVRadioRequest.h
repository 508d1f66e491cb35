#pragma once

#include "app/radio/OVRequest.h"

#include <memory>
#include <optional>
#include <string>

// Identifies one load of the radio store coordinator. Held by std::shared_ptr: two holders are the same load only
// when they are the same object, so it cannot be copied.
class OVRadioRequest {
public:
    OVRadioRequest() = default;
    OVRadioRequest(const OVRadioRequest&) = delete;
    OVRadioRequest& operator=(const OVRadioRequest&) = delete;

    std::optional<std::string> identifier;
    std::shared_ptr<OVRequest> request;

    // Whether an answer for `answered` is still wanted by a caller waiting on `pending`: nothing pending, or the same
    // load whose request was not cancelled.
    static bool isCurrent(const std::shared_ptr<OVRadioRequest>& answered,
                          const std::shared_ptr<OVRadioRequest>& pending);
};
