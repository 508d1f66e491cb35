/*
 * Remembers the requested state in the defaults, then passes the same value to the director.
 */
#include "app/effects/OVSoftRenderAction.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVDefaults.h"

void OVSoftRenderAction::execute() {
    OVDefaults::sharedDefaults()->setSoftRenderingState(softRenderState_);
    OVEffectsEnvironment::runApplySoftRendering(softRenderState_);
}
