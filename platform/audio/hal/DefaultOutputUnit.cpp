/*
 * Hands HALOutputUnit this unit's description and a true flag.
 */
#include "platform/audio/hal/DefaultOutputUnit.h"

namespace hal {

DefaultOutputUnit::DefaultOutputUnit() : HALOutputUnit(kDescription, true) {}

} // namespace hal
