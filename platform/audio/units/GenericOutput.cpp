/*
 * Hands the unit's description to OutputUnit, which supplies the behaviour.
 */
#include "platform/audio/units/GenericOutput.h"

namespace au {

GenericOutput::GenericOutput() : OutputUnit(kDescription, 1, 1) {}

} // namespace au
