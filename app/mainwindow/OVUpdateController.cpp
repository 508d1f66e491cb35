/*
 * Answers an update request by counting it and writing a log line.
 */
#include "app/mainwindow/OVUpdateController.h"

#include "platform/foundation/Log.h"

void OVUpdateController::checkForUpdates() {
    ++checkCount_;
    fnd::Log::info("OVUpdateController", "update check requested; no updater in this build");
}
