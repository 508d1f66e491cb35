#include "app/devices/OVAudioComponentMonitorService.h"

#include "app/devices/OrvoDeviceManager.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/UserDefaults.h"

void OVAudioComponentMonitorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    const bool usable = manager().doesDeviceVersionMatchesPreferredCompatibleVersion() ||
                        (manager().hasOrvoDevice() && manager().isInstalledDriverPreferred());
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, false);
    const hal::ObjectID device = usable ? manager().orvoDevice() : 0;
    if (device != 0) {
        au::StreamDescription format{};
        hal::System::shared().getProperty(
            device, {hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput, 0}, format);
        defaults->setBool(OrvoDeviceManager::kIsMultiChannelDriver, format.channelsPerFrame != 2);
    }
    completion();
}
