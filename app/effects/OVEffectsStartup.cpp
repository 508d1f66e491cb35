#include "app/effects/OVEffectsStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OV3DTypeAutoSwitchService.h"
#include "app/effects/OVEffectsStateMonitorService.h"
#include "app/effects/OVHelpAction.h"
#include "app/effects/OVPitchCorrectionService.h"

#include <memory>

void OVEffectsStartup::install() {
    AppDelegate::setServiceFactory(OVEffectsStateMonitorService::kServiceName,
                                   [] { return std::make_shared<OVEffectsStateMonitorService>(); });
    AppDelegate::setServiceFactory(OVPitchCorrectionService::kServiceName,
                                   [] { return std::make_shared<OVPitchCorrectionService>(); });
    AppDelegate::setServiceFactory(OV3DTypeAutoSwitchService::kServiceName,
                                   [] { return std::make_shared<OV3DTypeAutoSwitchService>(); });
    // Help (with the help address) and Support (without one), from the menus, the title bar and the settings page:
    // each request carries the program's information lines.
    OVCoreEnvironment::setSendSupportMail([](const std::optional<std::string>& helpURL) {
        OVHelpAction action;
        action.setUrl(helpURL.value_or(""));
        action.setShouldAppendDefaultParamaeter(true);
        action.sendSupportMail();
    });
}
