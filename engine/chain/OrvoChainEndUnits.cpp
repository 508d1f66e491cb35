/*
 * Makes a new unit on each call and keeps no reference, so the caller becomes its sole owner. The
 * output unit is chosen by unit type, the other two by component description.
 */
#include "engine/chain/OrvoChainEndUnits.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/units/LTAudioComponentDescription.h"

std::shared_ptr<LTOutputUnit> OrvoChainEndUnits::defaultSystemUnit() {
    return std::make_shared<LTOutputUnit>(kUnitTypeOutput);
}

std::shared_ptr<LTSourceUnit> OrvoChainEndUnits::defaultSourceUnit() {
    return std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
}

std::shared_ptr<LTDestinationUnit> OrvoChainEndUnits::genericOutput() {
    return std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
}
