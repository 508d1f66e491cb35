/*
 * Builds store errors and the text they show for values.
 */
#include "platform/store/StoreError.h"

#include "platform/foundation/Value.h"

#include <utility>

namespace store {

std::string describeValue(const fnd::Value& value) {
    return value.isString() ? "\"" + value.stringValue() + "\"" : value.description();
}

fnd::Error makeStoreError(StoreErrorCode code, std::string description, fnd::Value info) {
    // Info that is no dictionary is replaced by an empty one, so entries can be set; a description
    // already in it is overwritten.
    if (!info.isDictionary()) {
        info = fnd::Value::dictionary();
    }
    info.set(fnd::Error::kLocalizedDescriptionKey, fnd::Value(std::move(description)));
    return fnd::Error(kErrorDomain, static_cast<int64_t>(code), std::move(info));
}

} // namespace store
