/*
 * Reads the wall clock and shifts it from the Unix epoch to the reference date.
 */
#include "platform/foundation/Date.h"

#include <chrono>

namespace fnd {

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixTime(std::chrono::duration<double>(since).count());
}

} // namespace fnd
