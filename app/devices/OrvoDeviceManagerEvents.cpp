// The device manager's side of output-device events.
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"

#include <mutex>

using namespace hal;

namespace {

constexpr int64_t kPlayerStateFaceTimeCall = 2;
constexpr int64_t kPlayerStateSwitchNotAllowed = 3;

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

OrvoDeviceManager::OutputDeviceStateSource& stateSource() {
    static OrvoDeviceManager::OutputDeviceStateSource source;
    return source;
}

std::optional<int64_t> playerOutputDeviceState(ObjectID device) {
    OrvoDeviceManager::OutputDeviceStateSource source;
    {
        std::lock_guard lock(sourceMutex());
        source = stateSource();
    }
    return source ? source(device) : std::nullopt;
}

} // namespace

void OrvoDeviceManager::setOutputDeviceStateSource(OutputDeviceStateSource source) {
    std::lock_guard lock(sourceMutex());
    stateSource() = std::move(source);
}

void OrvoDeviceManager::startOutputDeviceMonitoring(UpdateCallback callback) {
    deviceMonitor_ = std::make_unique<OVOutputDeviceMonitor>(weak_from_this(), runningApplications_);
    updateCallBack_ = std::move(callback);
    std::weak_ptr<OrvoDeviceManager> weak = weak_from_this();
    deviceMonitor_->startMonitoring([weak](int64_t event, ObjectID device) {
        if (auto self = weak.lock()) {
            self->handleOutputDeviceEvent(event, device);
        }
    });
    if (orvoDeviceId_ != kAudioObjectUnknown) {
        installDriverStateListeners();
    }
}

void OrvoDeviceManager::handleOutputDeviceEvent(int64_t event, ObjectID device) {
    const bool outputChange = event == 2 || event == 3;
    if (outputChange && device == audioCaptureDevice_) {
        // The capture device became the default output: put a real device back in front of it where playthrough
        // cannot play; otherwise only the default's change is passed on, for the director to see that playthrough
        // runs while the program's device is the default (the user may pick that device as any other).
        const std::optional<int64_t> activeState = playerOutputDeviceState(activeDeviceId_);
        if (activeState == kPlayerStateSwitchNotAllowed && device == orvoDeviceId_) {
            setDefaultOutputDevice(lastActiveDeviceId_);
            return;
        }
        const bool activeListed = isListed(activeDeviceId_);
        if (!(canDeviceBeDefaultOutput(activeDeviceId_) && activeListed)) {
            if (isListed(lastActiveDeviceId_)) {
                setDefaultOutputDevice(lastActiveDeviceId_);
                return;
            }
        }
        if (activeListed && activeState == kPlayerStateFaceTimeCall) {
            setDefaultOutputDevice(activeDeviceId_);
            return;
        }
        if (event == 3 && updateCallBack_) {
            updateCallBack_(event, device);
        }
        return;
    }
    if (outputChange) {
        if (event == 3) {
            updateLastActiveDevice(device);
        }
    } else {
        reloadAudioDevicelist();
        // A driver loaded again (another component installed) takes its device away and brings it back under a new
        // id: the old id is forgotten, and the next lookup finds the new device.
        if ((event == 1 && device == orvoDeviceId_) || (event == 0 && orvoDeviceId_ != kAudioObjectUnknown &&
                                                        device != orvoDeviceId_ && device == virtualDeviceId())) {
            orvoDeviceId_ = kAudioObjectUnknown;
        }
        if (event == 0 && orvoDevice() != kAudioObjectUnknown && orvoDeviceId_ == device) {
            installDriverStateListeners();
        }
    }
    if (deviceMonitor_) {
        deviceMonitor_->notifydriverOnDeviceSwitch(device);
    }
    if (updateCallBack_) {
        updateCallBack_(event, device);
    }
}
