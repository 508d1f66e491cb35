#include "app/effects/OVHeadphoneTypeChangeAction.h"

#include "app/settings/OVDefaults.h"

void OVHeadphoneTypeChangeAction::execute() {
    if (!headphoneType_) {
        return;
    }
    // The defaults keep the internal speaker's kind fixed.
    OVDefaults::sharedDefaults()->setActiveHeadphoneType(static_cast<int64_t>(*headphoneType_));
}
