/*
 * Decides whether stored tracks need repairing and repairs one track at a time, reporting whether
 * it wrote anything. A missing or false done flag makes the repair due, and a version change makes
 * it due even when the flag is set.
 */
#include "app/media/OVMusicStoreFixUp.h"

#include "app/core/OVAppState.h"
#include "app/media/OVMusicDataStoreType.h"
#include "app/media/OVMusicStoreModel.h"
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObject.h"

bool OVMusicStoreFixUp::isDue(const fnd::Value& doneFlag, int64_t launchType) {
    return !doneFlag.boolValue(false) || launchType == OVAppState::kVersionChanged;
}

bool OVMusicStoreFixUp::repair(store::ManagedObject& media, fnd::Date now) {
    bool changed = false;
    if (!media.value(OVMusicStoreModel::kCreationDate).isDate()) {
        media.setValue(OVMusicStoreModel::kCreationDate, fnd::Value(now));
        changed = true;
    }
    const fnd::Value source = media.value(OVMusicStoreModel::kMediaSource);
    // The fallback -1 stands in when no integer can be read.
    if (!source.isNumber() || !musicDataStoreTypeFromRaw(source.intValue(-1))) {
        media.setValue(OVMusicStoreModel::kMediaSource, fnd::Value(int64_t{0}));
        changed = true;
    }
    return changed;
}
