/*
 * Answers three questions from the effects view model, asking it again on every call and keeping
 * nothing; a null view model or surround model reads as false or 0.
 */
#include "app/effectsui/OV3DViewDataSource.h"

#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"

bool OV3DViewDataSource::threeDOn() {
    OVEffectsVM* vm = effectsVM();
    return vm && vm->effect3DState();
}

bool OV3DViewDataSource::centerSpeakerSupported() {
    OVEffectsVM* vm = effectsVM();
    return vm && vm->centerSpeakerSupportState();
}

int64_t OV3DViewDataSource::spatialSurroundMode() {
    OVEffectsVM* vm = effectsVM();
    if (!vm || !vm->surroundModel()) {
        return 0;
    }
    return vm->surroundModel()->spatialSurroundMode().value_or(0);
}
