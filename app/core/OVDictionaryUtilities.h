#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

// Dictionary writes that never fail the caller.
class OVDictionaryUtilities {
public:
    // Sets `object` under `key`. A missing object or key leaves the dictionary as it was and logs "call logs %@"
    // with the call stack; the caller continues. Answers whether the value was set.
    static bool setObjectNew(fnd::Value& dictionary, const std::optional<fnd::Value>& object,
                             std::optional<std::string_view> key);
};
