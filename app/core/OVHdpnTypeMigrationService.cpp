/*
 * Starts the headphone type migration at launch, then calls the completion so the chain continues.
 */
#include "app/core/OVHdpnTypeMigrationService.h"

#include "app/settings/OVDefaults.h"

void OVHdpnTypeMigrationService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    OVDefaults::sharedDefaults()->migrateHeadphoneTypes();
    completion();
}
