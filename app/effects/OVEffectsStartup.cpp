#include "app/effects/OVEffectsStartup.h"

#include "app/core/AppDelegate.h"
#include "app/effects/OV3DTypeAutoSwitchService.h"
#include "app/effects/OVEffectsStateMonitorService.h"
#include "app/effects/OVPitchCorrectionService.h"

#include <memory>

void OVEffectsStartup::install() {
    AppDelegate::setServiceFactory(OVEffectsStateMonitorService::kServiceName,
                                   [] { return std::make_shared<OVEffectsStateMonitorService>(); });
    AppDelegate::setServiceFactory(OVPitchCorrectionService::kServiceName,
                                   [] { return std::make_shared<OVPitchCorrectionService>(); });
    AppDelegate::setServiceFactory(OV3DTypeAutoSwitchService::kServiceName,
                                   [] { return std::make_shared<OV3DTypeAutoSwitchService>(); });
}
