/*
 * Connects the device services to the rest of the app by handing over functions instead of
 * finished objects. The factories build a service when they are called, so installing them creates
 * none of the services, and the profile and supported-Mac providers likewise look up their shared
 * objects on demand.
 */
#include "app/devices/DevicesStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/devices/OVAudioComponentMonitorService.h"
#include "app/devices/OVDeviceManagerConfigService.h"
#include "app/devices/OVInputDeviceMonitorService.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OVSupportedMacsList.h"
#include "app/devices/OVTapStateUpdateService.h"
#include "app/devices/OVVoiceIsolaitonMonitorService.h"
#include "app/settings/OVSettingsEnvironment.h"

void DevicesStartup::install() {
    // Services are registered by name, so the string given here has to match the name under which
    // the service is asked for.
    AppDelegate::setServiceFactory("OVInputDeviceMonitorService",
                                   [] { return std::make_shared<OVInputDeviceMonitorService>(); });
    AppDelegate::setServiceFactory("OVDeviceManagerConfigService",
                                   [] { return std::make_shared<OVDeviceManagerConfigService>(); });
    AppDelegate::setServiceFactory(OVTapStateUpdateService::kServiceName,
                                   [] { return std::make_shared<OVTapStateUpdateService>(); });
    AppDelegate::setServiceFactory("OVAudioComponentMonitorService",
                                   [] { return std::make_shared<OVAudioComponentMonitorService>(); });
    AppDelegate::setServiceFactory("OVVoiceIsolaitonMonitorService",
                                   [] { return std::make_shared<OVVoiceIsolaitonMonitorService>(); });
    // Asked anew on every call, so settings follow a change of output device. The kind crosses as
    // a plain number, for example 1 for headphones, which keeps the enum type out of this
    // interface.
    OVSettingsEnvironment::setActiveDeviceProfile(
        [] { return static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().activeDeviceProfile()); });
    OVServiceEnvironment::setSupportedMaclist([] { return OVSupportedMacsList::shared(); });
}
