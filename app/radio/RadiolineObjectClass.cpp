/*
 * Runs the stored factory; calling an empty std::function would throw, hence the null.
 */
#include "app/radio/RadiolineObjectClass.h"

#include "platform/foundation/Value.h"

std::shared_ptr<RadiolineObject> RadiolineObjectClass::make(const fnd::Value& json) const {
    return factory_ ? factory_(json) : nullptr;
}
