#include "app/remote/OVRemoteStartup.h"

#include "app/core/OVServiceEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeyActionHandler.h"
#include "app/remote/OVHotKeyFeedback.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyViewController.h"
#include "app/remote/OVMprisPlayerService.h"
#include "app/remote/OVRemoteDevicesModel.h"
#include "app/remote/OVRemoteService.h"
#include "app/remote/OVRemoteSettingsController.h"
#include "app/remote/OVRemoteTutorialController.h"
#include "app/volume/OVVolumeEnvironment.h"

#include <memory>

namespace {

// Lives from install to tearDown; never left for the process's statics, whose order would outlast the run loop.
std::unique_ptr<OVMprisPlayerService>& mprisPlayer() {
    static std::unique_ptr<OVMprisPlayerService> player;
    return player;
}

bool& hotkeysInstalled() {
    static bool installed = false;
    return installed;
}

} // namespace

void OVRemoteStartup::install() {
    // The feedback window is made by name by the router, which cannot include this folder.
    OVHotKeyFeedback::registerClass();
    OVServiceEnvironment::setActionFeedbackIndication([] { return OVActionFeedbackIndicator::shared(); });
    OVVolumeEnvironment::setShowActionFeedback([](int64_t actionType, bool force) {
        OVActionFeedbackIndicator::shared()->showFeedbackWithActionType(
            actionType, force ? OVActionFeedbackIndicator::kDisplayModeForced
                              : OVActionFeedbackIndicator::kDisplayModeUserSetting);
    });
    // The router's launch step reads this entry once the run loop runs, after every install.
    OVRouterEnvironment::setBeginHotkeyHandling(
        [] { OVHotKeysDefaults::sharedHotkeyDefaults()->hotkeyActionHandler().beginActionHandling(); });
    // The settings' Hotkey page: the real one replaces the plain page the settings panels registered first.
    OVHotkeyViewController::registerNib();
    // The phone as a remote: the effects, the volume and the services reach the remote service through their
    // environments; the director starts it once the launch chain has run.
    OVRemoteService::installEnvironment();
    // The settings' Remote page over the program's remote service, and the tutorial the router lays over the page.
    OVRemoteDevicesModel::setSharedService([] {
        const std::shared_ptr<OVRemoteService> service = OVRemoteService::shared();
        OVRemoteDevicesModel::Service link;
        link.deviceStore = [service] { return service->deviceStore(); };
        link.deviceSession = [service] { return service->deviceSession(); };
        link.startRemoteService = [service] { service->startRemoteService(); };
        link.stopRemoteService = [service] { service->stopRemoteService(); };
        return link;
    });
    OVRemoteSettingsController::registerNib();
    OVRemoteTutorialController::registerStoryboard();
    OVRouterEnvironment::setShowRemoteTutorial(
        [](std::weak_ptr<OVRemoteTutorialDelegate> delegate) -> std::shared_ptr<ui::ViewController> {
            return OVRemoteTutorialController::instantiate(std::move(delegate));
        });
    hotkeysInstalled() = true;
    if (!mprisPlayer()) {
        mprisPlayer() = OVMprisPlayerService::start({});
    }
}

void OVRemoteStartup::tearDown() {
    mprisPlayer().reset();
    if (hotkeysInstalled()) {
        // A connected phone is told goodbye while the run loop still runs, and the desktop players' bus link goes.
        OVRemoteService::shared()->stopRemoteService();
        OVRemoteService::removeEnvironment();
        OVRouterEnvironment::setShowRemoteTutorial({});
        OVRemoteDevicesModel::setSharedService({});
        // The window goes and its timer with it while the router still exists.
        OVActionFeedbackIndicator::shared()->removeFeedback();
        OVServiceEnvironment::setActionFeedbackIndication({});
        OVVolumeEnvironment::setShowActionFeedback({});
        OVRouterEnvironment::setBeginHotkeyHandling({});
        hotkeysInstalled() = false;
    }
}

bool OVRemoteStartup::isInstalled() {
    return mprisPlayer() != nullptr;
}
