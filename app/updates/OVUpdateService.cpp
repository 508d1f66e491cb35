/*
 * Fetches the shared update handler at launch, then completes within the same call.
 */
#include "app/updates/OVUpdateService.h"

#include "app/updates/OVUpdateHandler.h"

void OVUpdateService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    OVUpdateHandler::sharedHandler();
    if (completion) {
        completion();
    }
}
