#include "app/eqpanels/OVEqPanelsStartup.h"

#include "app/alerts/OVAlerts.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/eqpanels/OVCustomProfilesInfoViewController.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/eqpanels/OVPresetAlertController.h"
#include "app/eqpanels/OVProfileListWindowController.h"
#include "app/eqpanels/OVSaveOptionWindowController.h"

#include "platform/ui/WindowController.h"

void OVEqPanelsStartup::install() {
    OVEqualizerViewController::registerStoryboard();
    OVEqPresetViewController::registerStoryboard();
    OVPresetAlertController::registerNib();
    OVOutlineViewController::registerNib();
    OVProfileListWindowController::registerNib();
    OVSaveOptionWindowController::registerNib();
    // The title bar makes its profile place from this class once it is registered.
    OVCustomProfilesInfoViewController::registerClass();
    OVAlerts::setPresetsImportedAlertFactory(
        [](const std::string& description) -> std::shared_ptr<ui::WindowController> {
            return OVPresetAlertController::makeWithDescription(description);
        });
    // Quitting asks first while a preset edit is unsaved. The panel keeps its edit in the defaults on every change,
    // so a model made for the asking sees the same edit as the panel on screen, whether or not one is open.
    OVCoreEnvironment::setIsPresetBeingEdited(
        [] { return OVEqualizerVM(OVEffectsUIServices::shared().viewModels).isEditingPreset(); });
}
