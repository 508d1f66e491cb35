/*
 * Checks at launch whether a usable driver is present and, if so, stores whether it is
 * multichannel, judged by the virtual device's output format.
 */
#include "app/devices/OVAudioComponentMonitorService.h"

#include "app/devices/OrvoDeviceManager.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/UserDefaults.h"

void OVAudioComponentMonitorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // Worked out before the opt-in below is cleared, so the manager answers while that choice is
    // still stored.
    const bool usable = manager().doesDeviceVersionMatchesPreferredCompatibleVersion() ||
                        (manager().hasOrvoDevice() && manager().isInstalledDriverPreferred());
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, false);
    // An id of 0 stands for no usable device and skips the format read.
    const hal::ObjectID device = usable ? manager().orvoDevice() : 0;
    const hal::PropertyAddress streamFormat{hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput,
                                            0};
    au::StreamDescription format{};
    // A format that cannot be read says nothing about the driver: the stored choice stays.
    if (device != 0 && hal::System::shared().getProperty(device, streamFormat, format) == hal::kAudioHardwareNoError) {
        // Two channels store false; any other count, such as 6, stores true.
        defaults->setBool(OrvoDeviceManager::kIsMultiChannelDriver, format.channelsPerFrame != 2);
    }
    // Reached on every path, so a missing driver or failed read does not hold up the launch.
    completion();
}
