#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include <functional>
#include <memory>

class OVActionFeedbackIndicator;
class OVComponentInstaller;
class OVDriverServerController;
class OVOrvoHelperCommunicator;
class OVRemoteService;
class OVSoundPlayer;
class OVSupportedMacsList;

// The shared services that live in subsystems above the core, which the service finder hands out but cannot make.
// Each subsystem installs the entry of its own service at start-up, answering the one instance its class shares
// (`shared()`), so that the finder and the service's direct callers always hold the same object. An entry left
// empty answers null: the service is not part of this program (yet). Installed on the main thread, before the
// service chain starts.
struct OVServiceEnvironment {
    std::function<std::shared_ptr<OVComponentInstaller>()> componentInstaller;
    std::function<std::shared_ptr<OVActionFeedbackIndicator>()> actionFeedbackIndication;
    std::function<std::shared_ptr<OVSupportedMacsList>()> supportedMaclist;
    std::function<std::shared_ptr<OVOrvoHelperCommunicator>()> helperCommunicator;
    std::function<std::shared_ptr<OVDriverServerController>()> driverServerController;
    std::function<std::shared_ptr<OVSoundPlayer>()> soundPlayer;
    std::function<std::shared_ptr<OVRemoteService>()> remoteService;

    // A copy of the installed entries.
    static OVServiceEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per entry, so that a subsystem sets only its own; an empty function clears the entry.
    static void setComponentInstaller(decltype(componentInstaller) entry);
    static void setActionFeedbackIndication(decltype(actionFeedbackIndication) entry);
    static void setSupportedMaclist(decltype(supportedMaclist) entry);
    static void setHelperCommunicator(decltype(helperCommunicator) entry);
    static void setDriverServerController(decltype(driverServerController) entry);
    static void setSoundPlayer(decltype(soundPlayer) entry);
    static void setRemoteService(decltype(remoteService) entry);
    // Clears every entry, as in a fresh process (tests).
    static void reset();
};
