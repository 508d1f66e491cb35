#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <cstddef>

// The update check. This build carries no updater: a check is logged and counted, nothing is fetched.
class OVUpdateControllerStandIn : public OVUpdateChecking {
public:
    void checkForUpdates() override;

    size_t checkCount() const { return checkCount_; }

private:
    size_t checkCount_ = 0;
};
