/*
 * Wires the effects panel into the program in one call: it installs the services, registers the
 * views and controllers, and hands two factory functions to the parts that will call them.
 */
#include "app/effectsui/OVEffectsUIStartup.h"

#include "app/core/AppDelegate.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effectsui/OV3DSurroundViewController.h"
#include "app/effectsui/OVEffectTileConfigurator.h"
#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/OVPreAmpPopOverVC.h"
#include "app/effectsui/OVSurroundExtensionUIController.h"
#include "app/effectsui/OVSurroundTypeSwitchNotificationController.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"
#include "app/effectsui/OVWebExtensionAdonService.h"

#include <utility>

void OVEffectsUIStartup::install(OVEffectsUIServices services) {
    // Comes before the registrations, because a panel reads the shared services as soon as it is
    // constructed.
    OVEffectsUIServices::setShared(std::move(services));
    OVEffectsViewController::registerStoryboard();
    OVEffectTileConfigurator::registerTileNibs();
    OVSurroundingEffectTableCellView::registerClass();
    OVPreAmpPopOverVC::registerClass();
    OV3DSurroundViewController::registerStoryboard();
    OVSurroundExtensionUIController::registerClass();
    OVEffectsEnvironment::setMakeSurroundTypeSwitchOffer(
        OVSurroundTypeSwitchNotificationController::makeSurroundTypeSwitchOffer);
    // Passes the function itself, so no service is made at this point.
    AppDelegate::setServiceFactory(OVWebExtensionAdonService::kServiceName, &OVWebExtensionAdonService::make);
}
