#include "app/devicespanels/OVDevicesPanelsStartup.h"

#include "app/core/AppDelegate.h"
#include "app/devices/OVDriverServerController.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVInstallationScreenService.h"
#include "app/devicespanels/OVRouterDeviceInstallation.h"
#include "app/devicespanels/OVStereoComponentInstallController.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/volume/OVAudioClientGroupRules.h"
#include "app/volume/OVVolumeEnvironment.h"

void OVDevicesPanelsStartup::install() {
    // The install window with its install, upgrade, restart and success screens, and the component windows.
    OVInstallWindowController::registerStoryboard();
    OVStereoComponentInstallController::registerStoryboard();
    OVHelperViewController::registerNib();
    // The headphone pop-over takes the main window's stand-in whichever registers first.
    OVHeadphoneProfileController::registerStoryboard();
    // The launch chain's install step: a screen when the driver is missing or does not match, else nothing.
    AppDelegate::setServiceFactory(OVInstallationScreenService::kServiceName, &OVInstallationScreenService::make);
    OVRouterEnvironment::setPerformDeviceInstallation(&OVRouterDeviceInstallation::perform);
    // The per-application volume list groups its clients by the driver server's rules: the newer of the download
    // and the shipped copy, or the built-in table when neither can be read.
    OVVolumeEnvironment::setAudioClientGroups([source = OVDriverServerController::audioClientGroupsSource()] {
        fnd::Value groups = source();
        return groups.size() > 0 ? groups : OVAudioClientGroupRules::audioClientGroups();
    });
}
