/*
 * Supplies the component description, unit type and value table that make the pair network a
 * spatial effect, with the side pair treated too.
 */
#include "engine/effects/OrvoSpatialEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"

OrvoSpatialEffect::OrvoSpatialEffect()
    : OrvoPairNetworkEffect(LTAudioComponentDescription::getSpatialComponentDescription(), kUnitTypeSpatial, true) {
    // Called here because parameterTable() is still pure virtual while the base constructor runs.
    initializeParameters();
}

fnd::Value OrvoSpatialEffect::parameterTable() const {
    return LTDataStore::dataStore().dataValuesforRenderingUnit4WithplistName(plistName());
}
