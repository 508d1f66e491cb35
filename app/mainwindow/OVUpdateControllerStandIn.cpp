/*
 * Counts update requests and logs them under `OVUpdateController`, not its own name.
 */
#include "app/mainwindow/OVUpdateControllerStandIn.h"

#include "platform/foundation/Log.h"

void OVUpdateControllerStandIn::checkForUpdates() {
    ++checkCount_;
    fnd::Log::info("OVUpdateController", "update check requested; no updater in this build");
}
