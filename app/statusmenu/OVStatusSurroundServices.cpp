/*
 * Keeps the one installed set of surround services and picks, per question, between an installed
 * entry and the director or alert handler.
 */
#include "app/statusmenu/OVStatusSurroundServices.h"

#include "app/alerts/OVEffectInterruptNotificationHandler.h"
#include "app/director/OrvoDirector.h"

#include <utility>

namespace {

OVStatusSurroundServices& installed() {
    static OVStatusSurroundServices services;
    return services;
}

} // namespace

const OVStatusSurroundServices& OVStatusSurroundServices::shared() {
    return installed();
}

void OVStatusSurroundServices::setShared(OVStatusSurroundServices services) {
    // Replaces the whole set, so entries left empty in the argument lose their earlier function
    // and fall back again.
    installed() = std::move(services);
}

bool OVStatusSurroundServices::effectsInterrupted() const {
    return isEffectsInterrupted ? isEffectsInterrupted() : OrvoDirector::director().isEffectsInterrupted();
}

void OVStatusSurroundServices::showEffectInterruptNotice() const {
    if (showInterruptNotice) {
        showInterruptNotice();
        return;
    }
    OVEffectInterruptNotificationHandler::shared()->showInterruptNotice();
}
