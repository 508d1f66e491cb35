/*
 * Decides, by object identity and the cancelled flag, whether a load's answer still concerns the
 * caller waiting for one.
 */
#include "app/radio/OVRadioRequest.h"

bool OVRadioRequest::isCurrent(const std::shared_ptr<OVRadioRequest>& answered,
                               const std::shared_ptr<OVRadioRequest>& pending) {
    if (!pending) {
        return true;
    }
    if (answered != pending) {
        return false;
    }
    // A pending load that has no request yet counts as not cancelled.
    return !(pending->request && pending->request->isCancelled());
}
