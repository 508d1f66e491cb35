#include "app/mainwindow/OVOnScreenTutorialController.h"

#include "platform/foundation/Log.h"

#include <string>

void OVOnScreenTutorialController::showSystemWideUnavailableTip(ui::View&, ui::Control&, int reason) {
    fnd::Log::info("OVOnScreenTutorialController",
                   "system-wide processing unavailable (reason " + std::to_string(reason) + "); no on-screen tip yet");
    shownUnavailableReason_ = reason;
}

void OVOnScreenTutorialController::dismissTutorials() {
    shownUnavailableReason_.reset();
}
