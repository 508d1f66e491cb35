/*
 * At launch, reloads the device list before comparing the default output with the virtual device,
 * then calls the completion whichever branch was taken.
 */
#include "app/devices/OVDeviceManagerConfigService.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"

void OVDeviceManagerConfigService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    manager().reloadAudioDevicelist();
    const hal::ObjectID output = defaultOutputDevice();
    if (output == manager().orvoDevice()) {
        setDefaultOutputDevice(manager().firstOutputDevice());
    } else {
        manager().updateLastActiveDevice(output);
    }
    completion();
}
