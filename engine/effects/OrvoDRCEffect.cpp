/*
 * Sets up the pair network with the dynamics processor's component and the night mode unit type,
 * and hands it the data store's parameter table.
 */
#include "engine/effects/OrvoDRCEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"

OrvoDRCEffect::OrvoDRCEffect()
    : OrvoPairNetworkEffect(LTAudioComponentDescription::getDRCComponentDescription(), kUnitTypeNightMode, false) {
    initializeParameters();
}

fnd::Value OrvoDRCEffect::parameterTable() const {
    return LTDataStore::dataStore().dataValuesforRenderingUnit5WithplistName(plistName());
}
