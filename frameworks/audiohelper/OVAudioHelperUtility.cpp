/*
 * Turns requests into property writes on an audio device and property changes into boolean
 * callbacks. Writes and listeners share one address form, global scope and main element, and
 * integers travel as decimal text that is parsed again on reading. Each of the three listener
 * kinds keeps a block with the device it was added for; a removal clears that pair, and the
 * destructor runs all three removals. Some calls first compare the device's name, which costs a
 * query to the system each time.
 */
#include "frameworks/audiohelper/OVAudioHelperUtility.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace hal;

namespace {

constexpr const char* kLogComponent = "audiohelper";
constexpr const char* kVirtualDeviceName = "OrvoAudio";
// Nine characters of kVirtualDeviceName plus the closing zero byte. A longer name there needs more
// room here, or the comparison could never succeed.
constexpr uint32_t kNameRoom = 10;

constexpr PropertySelector kIOActive = au::fourcc("ioac");
constexpr PropertySelector kHostPlayerActive = au::fourcc("hpac");
constexpr PropertySelector kHostBundleID = au::fourcc("hbid");
constexpr PropertySelector kVisible = au::fourcc("gaav");
constexpr PropertySelector kClearBuffer = au::fourcc("dbcl");
constexpr PropertySelector kLatency = au::fourcc("dlty");
constexpr PropertySelector kChannelVolumes = au::fourcc("svls");

// Registration and removal of a listener must give the system the same address, so both build it
// here.
PropertyAddress global(PropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

void write(ObjectID device, PropertySelector selector, fnd::Value value) {
    System::shared().setPropertyValue(device, global(selector), value);
}

// The integer value of a string property ("1", "0"); 0 when it does not read.
int64_t integerOf(ObjectID device, PropertySelector selector) {
    // Text that does not start with a number also gives 0, so callers cannot tell a failed read
    // from a stored "0".
    std::string text;
    if (System::shared().getPropertyString(device, global(selector), text) != kAudioHardwareNoError) {
        return 0;
    }
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

// The devices remembered by the add methods are passed back here. A kind that was never added has
// an empty block, so its removal makes no call to the system.
OVAudioHelperUtility::~OVAudioHelperUtility() {
    removeIOStateChangeCallback(ioStateDevice_);
    removeHideStateChangeCallback(hideStateDevice_);
    removeRunningStateChangeListeners(runningStateDevice_);
}

void OVAudioHelperUtility::updateIOState(int state, ObjectID device) {
    // Sent as text, so state 1 becomes "1", which integerOf turns back into 1 in the listener. The
    // device's name is not checked here.
    write(device, kIOActive, fnd::Value(std::to_string(state)));
}

void OVAudioHelperUtility::updateHostPlayerActiveState(int state, ObjectID device) {
    if (isOrvoDeviceId(device)) {
        write(device, kHostPlayerActive, fnd::Value(std::to_string(state)));
    }
}

void OVAudioHelperUtility::updateHostInfoForDevice(ObjectID device) {
    if (isOrvoDeviceId(device)) {
        write(device, kHostBundleID, fnd::Value(fnd::Bundle::main()->bundleIdentifier()));
    }
}

void OVAudioHelperUtility::hideDevice(bool hide, ObjectID device) {
    // The property holds visibility, the opposite of the argument: hiding writes "0", showing
    // writes "1".
    write(device, kVisible, fnd::Value(std::to_string(hide ? 0 : 1)));
}

void OVAudioHelperUtility::resetBufferDataForDevice(ObjectID device) {
    write(device, kClearBuffer, fnd::Value("1"));
}

void OVAudioHelperUtility::setDeviceLatency(unsigned latency, ObjectID device) {
    write(device, kLatency, fnd::Value(std::to_string(static_cast<int>(latency))));
}

void OVAudioHelperUtility::setLeftVolume(float left, float right, ObjectID orvoDeviceId) {
    if (!System::shared().hasProperty(orvoDeviceId, global(kChannelVolumes))) {
        return;
    }
    // Both channels go in one write, left first, as numbers rather than text; the position in the
    // array tells them apart.
    fnd::Value volumes = fnd::Value::array();
    volumes.push_back(fnd::Value(static_cast<double>(left)));
    volumes.push_back(fnd::Value(static_cast<double>(right)));
    write(orvoDeviceId, kChannelVolumes, std::move(volumes));
}

bool OVAudioHelperUtility::isOrvoDeviceId(ObjectID device) {
    // The unknown device is turned away before the system is asked for a name.
    if (device == kAudioObjectUnknown) {
        return false;
    }
    // Filled with zeros, so a name shorter than the buffer is terminated even if the system writes
    // only its characters.
    std::array<char, kNameRoom> name{};
    uint32_t size = kNameRoom;
    if (System::shared().getPropertyData(
            device, {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain},
            size, name.data()) != kAudioHardwareNoError) {
        return false;
    }
    // Whatever the system wrote, the last byte stays the end of the text.
    name[kNameRoom - 1] = '\0';
    // An exact match on what fitted: "OrvoAudio 2" cut to nine characters equals "OrvoAudio" and
    // passes, while "OrvoAudi" does not.
    return std::strcmp(name.data(), kVirtualDeviceName) == 0;
}

void OVAudioHelperUtility::addIOStateChangeCallback(StateCallback callback, ObjectID device) {
    removeIOStateChangeCallback(device);
    deviceStateChangeCallback_ = PropertyListenerBlock(
        [callback = std::move(callback), device](const auto&) { callback(integerOf(device, kIOActive) != 0); });
    ioStateDevice_ = device;
    System::shared().addPropertyListener(device, global(kIOActive), fnd::DispatchQueue::main(),
                                         deviceStateChangeCallback_);
}

void OVAudioHelperUtility::removeIOStateChangeCallback(ObjectID device) {
    // With no block there is nothing to unregister, so a first add does not log an error.
    if (!deviceStateChangeCallback_) {
        return;
    }
    if (System::shared().removePropertyListener(device, global(kIOActive), fnd::DispatchQueue::main(),
                                                deviceStateChangeCallback_) != kAudioHardwareNoError) {
        fnd::Log::error(kLogComponent, "Playthrough Error: removeIOStateChangeCallback");
    }
    // Cleared even when the system refused the removal, so a second call returns at once instead
    // of trying again.
    deviceStateChangeCallback_ = {};
    ioStateDevice_ = 0;
}

void OVAudioHelperUtility::addHideStateChangeCallback(StateCallback callback, ObjectID device) {
    removeHideStateChangeCallback(device);
    hideStateChangeCallback_ = PropertyListenerBlock(
        [callback = std::move(callback), device](const auto&) { callback(integerOf(device, kVisible) != 1); });
    hideStateDevice_ = device;
    // The block and device are already stored at this point, so for another device a block is held
    // with no registration behind it.
    if (isOrvoDeviceId(device)) {
        System::shared().addPropertyListener(device, global(kVisible), fnd::DispatchQueue::main(),
                                             hideStateChangeCallback_);
    }
}

void OVAudioHelperUtility::removeHideStateChangeCallback(ObjectID device) {
    // The order of the tests matters: without a block no name is queried, and on a device that
    // fails the name check no removal is attempted, matching the condition under which the
    // listener was registered.
    if (hideStateChangeCallback_ && isOrvoDeviceId(device) &&
        System::shared().removePropertyListener(device, global(kVisible), fnd::DispatchQueue::main(),
                                                hideStateChangeCallback_) != kAudioHardwareNoError) {
        fnd::Log::error(kLogComponent, "Playthrough Error: removeHideStateChangeCallback");
    }
    hideStateChangeCallback_ = {};
    hideStateDevice_ = 0;
}

void OVAudioHelperUtility::addRunningStateChangeListeners(StateCallback callback, ObjectID device) {
    removeRunningStateChangeListeners(device);
    runningStateListenerBlock_ = PropertyListenerBlock([callback = std::move(callback), device](const auto&) {
        // Starts at 0 and the read's status is not looked at, so a read that fails without writing
        // a value reports the device as not alive.
        uint32_t alive = 0;
        System::shared().getProperty(device, global(kAudioDevicePropertyDeviceIsAlive), alive);
        callback(alive == 1);
    });
    runningStateDevice_ = device;
    const OSStatus status = System::shared().addPropertyListener(
        device, global(kAudioDevicePropertyDeviceIsAlive), fnd::DispatchQueue::main(), runningStateListenerBlock_);
    // A failed registration is only printed; the block and device stay stored, so a later removal
    // still goes to the system.
    if (status != kAudioHardwareNoError) {
        std::fprintf(stderr, "Error %ld returned from AudioObjectAddPropertyListenerBlock\n",
                     static_cast<long>(status));
    }
}

void OVAudioHelperUtility::removeRunningStateChangeListeners(ObjectID device) {
    if (!runningStateListenerBlock_) {
        return;
    }
    if (System::shared().removePropertyListener(device, global(kAudioDevicePropertyDeviceIsAlive),
                                                fnd::DispatchQueue::main(),
                                                runningStateListenerBlock_) != kAudioHardwareNoError) {
        fnd::Log::error(kLogComponent, "Playthrough Error: removeRunningStateChangeListeners");
    }
    runningStateListenerBlock_ = {};
    runningStateDevice_ = 0;
}
