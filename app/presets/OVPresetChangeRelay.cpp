/*
 * Passes a save on; an empty callback or expired delegate is skipped.
 */
#include "app/presets/OVPresetChangeRelay.h"

void OVPresetChangeRelay::save() {
    if (changed_) {
        changed_();
    }
    if (auto delegate = delegate_.lock()) {
        delegate->save();
    }
}
