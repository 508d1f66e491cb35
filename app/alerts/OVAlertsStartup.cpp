#include "app/alerts/OVAlertsStartup.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCapturePermissionPrompt.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVPushNotificationService.h"
#include "app/alerts/OVUserAlertService.h"
#include "app/alerts/OVVirtualOutputPrompt.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "platform/ui/Application.h"

void OVAlertsStartup::install() {
    // Closing the window is no answer to "quit anyway?": only "Quit" lets the quit go on.
    OVCoreEnvironment::setUpdateInProgressQuestion([] { return OVAlerts::showUpdateInProgressAlert() == 1; });
    OVCoreEnvironment::setUnsavedPresetQuestion([] { return OVAlerts::showUnsavedPresetQuitAlert() != 0; });
    OVCoreEnvironment::setKeepHelperQuestion([] {
        const OVAlerts::AnswerWithBox answer = OVAlerts::showKeepHelperRunningAlertWithBox();
        OVCoreEnvironment::KeepHelperAnswer result;
        result.keepHelperRunning = answer.answer == 0;
        result.doNotShowAgain = answer.boxState == 1;
        return result;
    });
    // The launch service terminates after these itself.
    OVCoreEnvironment::setMultipleInstancesNotice([] { OVAlerts::showRunningMultipleInstancesAlert(); });
    OVCoreEnvironment::setMultipleVersionsNotice([] { OVAlerts::showRunningMultipleVersionsAlert(); });
    OVCoreEnvironment::setRuntimeFolderNotice(
        [](const std::string& reason) { OVAlerts::showCannotStartAlert(reason); });

    OVEffectsEnvironment::setShowGainClipAlert([] { OVAlerts::showClipAlert(); });

    // The alert reads the balance issue from the defaults itself, where the balance monitor keeps it.
    OVVolumeEnvironment::setShowBalanceShiftAlert([](bool) { return OVAlerts::showBalanceShiftAlert(); });
    OVVolumeEnvironment::setShowBalanceShiftUpdateDriverAlert(
        [](bool fromSettings) { return OVAlerts::showBalanceShiftDriverUpdateAlert(fromSettings); });

    OVRouterEnvironment::setShowIncompatibleAudioAppsAlert([] { OVAlerts::showIncompatibleAudioAppsAlert(); });
    OVRouterEnvironment::setShowKeepOnDockAlert([] { return OVAlerts::showKeepOnDockAlert(); });
    OVRouterEnvironment::setShowUnsupportedMediaTypeAlert(
        [](const std::vector<std::string>& types) { OVAlerts::OVShowUnSupportedMediaTypeAlertWithTypes(types); });
    OVRouterEnvironment::setShowAudioComponentAlert(
        [] { return OVAlerts::showSystemWideEnhancementPrompt(false)->runModal(); });

    // The desktop asks nobody before a program captures its sound: the program asks, and keeps the answer.
    OVCapturePermissionPrompt::install();
    OVVirtualOutputPrompt::install();

    // The launch chain's places of this subsystem. The microphone-indicator switch takes none.
    AppDelegate::setServiceFactory(OVPushNotificationService::kServiceName,
                                   [] { return std::make_shared<OVPushNotificationService>(); });
    AppDelegate::setServiceFactory(OVUserAlertService::kServiceName,
                                   [] { return std::make_shared<OVUserAlertService>(); });

    if (auto application = ui::Application::sharedPointer()) {
        application->setErrorPresenter([](const fnd::Error& error) {
            OVAlerts::ovShowAlertWithError(error);
            return false;
        });
    }
}
