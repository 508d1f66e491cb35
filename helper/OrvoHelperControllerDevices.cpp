// The device side of the helper: reads and writes of the default devices, the rules that keep the virtual device
// from staying the default while nothing uses it, and the cached device that survives a restart.
#include "helper/OrvoHelperController.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/system/WorkspaceNotifications.h"

#include <cstring>

namespace {

using hal::kAudioObjectSystemObject;
using hal::ObjectID;

// The same three addresses serve reads, writes and listener calls, so that removing a listener
// names exactly the property it was added for.
const hal::PropertyAddress kDefaultOutput{hal::kAudioHardwarePropertyDefaultOutputDevice};
const hal::PropertyAddress kDefaultSystemOutput{hal::kAudioHardwarePropertyDefaultSystemOutputDevice};
const hal::PropertyAddress kDefaultInput{hal::kAudioHardwarePropertyDefaultInputDevice};

hal::System& audio() {
    return hal::System::shared();
}

// Folds a failed read into kAudioObjectUnknown, which leaves callers a single value to test for
// "no device".
ObjectID systemDevice(const hal::PropertyAddress& address) {
    ObjectID device = hal::kAudioObjectUnknown;
    if (audio().getProperty(kAudioObjectSystemObject, address, device) != hal::kAudioHardwareNoError) {
        return hal::kAudioObjectUnknown;
    }
    return device;
}

// Cuts by bytes, leaving room for the terminator: with ten bytes, "USB Audio DAC" becomes "USB
// Audio". Stored names are already this short, so both sides of a comparison have to be cut the
// same way.
std::string cutName(const std::string& name) {
    return name.substr(0, OrvoHelperController::kDeviceNameBytes - 1);
}

} // namespace

// A failed read yields an empty list, so the searches below simply find nothing instead of
// handling an error of their own.
std::vector<ObjectID> OrvoHelperController::devices() const {
    std::vector<ObjectID> list;
    if (audio().getPropertyList(kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDevices}, list) !=
        hal::kAudioHardwareNoError) {
        return {};
    }
    return list;
}

// Zero stands for a failed read. getCachedDevice relies on this, since it takes a stored type of
// zero to mean that nothing was cached.
uint32_t OrvoHelperController::transportType(ObjectID device) const {
    uint32_t type = 0;
    if (audio().getProperty(device,
                            {hal::kAudioDevicePropertyTransportType, hal::kAudioObjectPropertyScopeOutput,
                             hal::kAudioObjectPropertyElementMain},
                            type) != hal::kAudioHardwareNoError) {
        return 0;
    }
    return type;
}

// Resolves the UID afresh on every call, because the audio server hands out object IDs and a
// device that comes back can have a different one. Test the result for kAudioObjectUnknown before
// comparing it with a default device: when the virtual device is absent and the default cannot be
// read, both are unknown and would look equal.
ObjectID OrvoHelperController::orvoDeviceId() const {
    ObjectID device = hal::kAudioObjectUnknown;
    if (audio().getProperty(kAudioObjectSystemObject, {hal::kAudioHardwarePropertyTranslateUIDToDevice}, device,
                            fnd::Value(kVirtualDeviceUID)) != hal::kAudioHardwareNoError) {
        return hal::kAudioObjectUnknown;
    }
    return device;
}

ObjectID OrvoHelperController::getDefaultOutputDevice() const {
    return systemDevice(kDefaultOutput);
}

// While output monitoring is on, a write that changes the default comes back through the listener
// and runs didSwitchOutput again.
void OrvoHelperController::setDefaultOutputDevice(ObjectID device) {
    audio().setProperty(kAudioObjectSystemObject, kDefaultOutput, device);
}

ObjectID OrvoHelperController::getActiveInputDevice() const {
    return systemDevice(kDefaultInput);
}

void OrvoHelperController::setDefaultInputDevice(ObjectID device) {
    audio().setProperty(kAudioObjectSystemObject, kDefaultInput, device);
}

// A device whose transport type cannot be read counts as external too, because transportType
// answers zero for it.
bool OrvoHelperController::ov_IsExternalSpeaker(ObjectID device) const {
    return transportType(device) != hal::kAudioDeviceTransportTypeBuiltIn;
}

// Asks for the size, reads that many bytes and sums the channels of the parsed configuration. Each
// failure on the way gives zero, so callers use "more than zero" as the test for a device usable
// in that direction.
uint32_t OrvoHelperController::ov_countChannelsforDevice(ObjectID device, bool input) const {
    const hal::PropertyAddress address{hal::kAudioDevicePropertyStreamConfiguration,
                                       input ? hal::kAudioObjectPropertyScopeInput : hal::kAudioObjectPropertyScopeOutput,
                                       hal::kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    if (device == hal::kAudioObjectUnknown ||
        audio().getPropertyDataSize(device, address, size) != hal::kAudioHardwareNoError || size == 0) {
        return 0;
    }
    std::vector<uint8_t> bytes(size);
    if (audio().getPropertyData(device, address, size, bytes.data()) != hal::kAudioHardwareNoError) {
        return 0;
    }
    const std::optional<hal::StreamConfiguration> configuration = hal::StreamConfiguration::fromBytes(bytes.data(), size);
    return configuration ? configuration->totalChannels() : 0;
}

// Being listed is not enough: a device without output channels counts as gone, because the result
// decides whether it can become the default output again.
bool OrvoHelperController::ov_isDeviceExistsWithId(ObjectID device) const {
    for (ObjectID listed : devices()) {
        if (listed == device) {
            return ov_countChannelsforDevice(device) > 0;
        }
    }
    return false;
}

// The channel test matters as much as the transport type, since a built-in microphone is also
// built-in but cannot play anything. The first match in list order wins.
ObjectID OrvoHelperController::getFirstValidDeviceId() const {
    for (ObjectID device : devices()) {
        if (transportType(device) == hal::kAudioDeviceTransportTypeBuiltIn && ov_countChannelsforDevice(device) > 0) {
            return device;
        }
    }
    return hal::kAudioObjectUnknown;
}

// Searches twice, so a built-in output wins even when another real output is listed before it.
ObjectID OrvoHelperController::fallbackOutputDevice() const {
    if (const ObjectID builtIn = getFirstValidDeviceId(); builtIn != hal::kAudioObjectUnknown) {
        return builtIn;
    }
    // Without a built-in output any real output is better than the virtual device nobody drains.
    const ObjectID orvo = orvoDeviceId();
    // Aggregates are passed over along with the virtual device; the playthrough aggregate is one
    // of them and must not be chosen as the real output.
    for (ObjectID device : devices()) {
        if (device != orvo && transportType(device) != hal::kAudioDeviceTransportTypeAggregate &&
            ov_countChannelsforDevice(device) > 0) {
            return device;
        }
    }
    return hal::kAudioObjectUnknown;
}

// The virtual device has to be excluded by ID, because it can offer input channels itself and
// would otherwise pass the channel test.
ObjectID OrvoHelperController::getFirstValidInputDeviceId() const {
    const ObjectID orvo = orvoDeviceId();
    for (ObjectID device : devices()) {
        if (device != orvo && ov_countChannelsforDevice(device, true) > 0) {
            return device;
        }
    }
    return hal::kAudioObjectUnknown;
}

std::string OrvoHelperController::getDeviceName(ObjectID device, bool isInput, uint32_t channel) const {
    char buffer[kDeviceNameBytes] = {};
    // Goes in as the capacity of the buffer and afterwards helps to bound the string.
    uint32_t size = sizeof(buffer);
    const hal::PropertyAddress address{hal::kAudioDevicePropertyDeviceName,
                                       isInput ? hal::kAudioObjectPropertyScopeInput : hal::kAudioObjectPropertyScopeOutput,
                                       channel};
    if (audio().getPropertyData(device, address, size, buffer) != hal::kAudioHardwareNoError) {
        return {};
    }
    // The read never runs past the buffer, and the last byte stays the terminator.
    buffer[kDeviceNameBytes - 1] = '\0';
    // The name ends at the first zero byte, at the reported size or after nine bytes, whichever
    // comes first, so a long name comes back cut rather than refused.
    return std::string(buffer, strnlen(buffer, std::min<size_t>(size, kDeviceNameBytes - 1)));
}

// Finds a device again from what setCachedDevice stored. The list is read once, so both passes
// judge the same devices, and both skip those without output channels. A type that no listed
// device has gives kAudioObjectUnknown, even if a name would match.
ObjectID OrvoHelperController::getdeviceIdFor(uint32_t type, const std::string& name) const {
    const std::vector<ObjectID> list = devices();
    const std::string wanted = cutName(name);
    for (ObjectID device : list) {
        // Names that agree in their first nine bytes are the same here: "USB Audio Right" and "USB
        // Audio DAC" both become "USB Audio", and the one listed first is returned.
        if (transportType(device) == type && ov_countChannelsforDevice(device) > 0 &&
            cutName(getDeviceName(device, false, hal::kAudioObjectPropertyElementMain)) == wanted) {
            return device;
        }
    }
    // The name pass has to finish before this one starts; in a single loop, an earlier device of
    // the right type would beat the one that was actually named.
    for (ObjectID device : list) {
        if (transportType(device) == type && ov_countChannelsforDevice(device) > 0) {
            return device;
        }
    }
    return hal::kAudioObjectUnknown;
}

// Stores the transport type and the short name instead of the object ID, which means nothing after
// the audio server restarts.
void OrvoHelperController::setCachedDevice(ObjectID device) {
    services_.defaults->setInteger(kCachedTransportType, transportType(device));
    services_.defaults->setString(kCachedDeviceName, getDeviceName(device, false, hal::kAudioObjectPropertyElementMain));
}

// Reading the cache uses it up: a second call finds type zero and answers kAudioObjectUnknown.
ObjectID OrvoHelperController::getCachedDevice() {
    const int64_t type = services_.defaults->integerForKey(kCachedTransportType);
    ObjectID device = hal::kAudioObjectUnknown;
    if (type != 0 && services_.defaults->integerForKey(kLaunchAtLogin) != 0) {
        const std::string name = services_.defaults->stringForKey(kCachedDeviceName).value_or("");
        device = getdeviceIdFor(static_cast<uint32_t>(type), name);
    }
    // Both keys are cleared even when launch at login is off and the cache was not consulted, so
    // an old choice cannot surface at a later start.
    services_.defaults->setObject(kCachedTransportType, fnd::Value());
    services_.defaults->setObject(kCachedDeviceName, fnd::Value());
    return device;
}

// Accepts both markers for "no device" and then changes nothing, so callers may pass a recorded
// device without checking it first.
void OrvoHelperController::restoreDefaultOutput(ObjectID device) {
    if (device == hal::kAudioObjectUnknown || device == kNoDevice) {
        return;
    }
    const ObjectID orvo = orvoDeviceId();
    setDefaultOutputDevice(device);
    // The event sounds follow: a choice that names the virtual device would leave them silent.
    if (orvo != hal::kAudioObjectUnknown && systemDevice(kDefaultSystemOutput) == orvo) {
        // Written just when the system output names the virtual device; a separate real device
        // chosen for event sounds is left as it is.
        audio().setProperty(kAudioObjectSystemObject, kDefaultSystemOutput, device);
    }
}

// Finds the aggregate by its UID, so one created by another process is removed as well. The lookup
// can succeed and still name no device, hence the second test before destroying.
void OrvoHelperController::destroyPlaythroughAggregate() {
    ObjectID aggregate = hal::kAudioObjectUnknown;
    if (audio().getProperty(kAudioObjectSystemObject, {hal::kAudioHardwarePropertyTranslateUIDToDevice}, aggregate,
                            fnd::Value(kPlaythroughAggregateUID)) == hal::kAudioHardwareNoError &&
        aggregate != hal::kAudioObjectUnknown) {
        audio().destroyAggregateDevice(aggregate);
    }
}

// ---- Rules.

void OrvoHelperController::didSwitchOutput() {
    // Runs for a changed default output and for a changed data source. A real device is recorded
    // and cached; the virtual one is replaced by the recorded device unless a program that uses it
    // is running. The write at the end triggers another notice, which finds a real device and
    // stops at the first branch.
    const ObjectID device = getDefaultOutputDevice();
    const ObjectID orvo = orvoDeviceId();
    // Without the virtual device there is nothing to undo, so whatever is the default gets
    // recorded.
    if (device != orvo || orvo == hal::kAudioObjectUnknown) {
        playthroughDeviceId_ = device;
        setCachedDevice(device);
        return;
    }
    if (isOrvoAudioDriverOwnerAppRunning()) {
        return;
    }
    // The recorded device may have been unplugged since, or never recorded at all. The replacement
    // is recorded and cached before it is made the default.
    if (!ov_isDeviceExistsWithId(playthroughDeviceId_)) {
        playthroughDeviceId_ = fallbackOutputDevice();
        setCachedDevice(playthroughDeviceId_);
    }
    setDefaultOutputDevice(playthroughDeviceId_);
}

// Follows the output rule but asks for no owner: the virtual device is replaced as default input
// even while a program that uses it runs. The value written back was set by
// startMonitoringInputDeviceSwitch or by an earlier notice.
void OrvoHelperController::didSwitchInput() {
    const ObjectID device = getActiveInputDevice();
    const ObjectID orvo = orvoDeviceId();
    if (device != orvo || orvo == hal::kAudioObjectUnknown) {
        lastActiveInputDevice_ = device;
        return;
    }
    setDefaultInputDevice(lastActiveInputDevice_);
}

// ---- Monitoring.

void OrvoHelperController::monitorDeviceSwitching() {
    // Stopping first avoids doubled listeners and lets the data source listener move to the device
    // recorded now. Call this after playthroughDeviceId_ has changed.
    stopMonitoringDeviceSwitch();
    startMonitoringDeviceSwitch();
}

// With the setting off, both calls return early, so a listener added earlier stays as it was.
void OrvoHelperController::monitorInputDeviceSwitching() {
    stopMonitoringInputDeviceSwitch();
    startMonitoringInputDeviceSwitch();
}

void OrvoHelperController::startMonitoringDeviceSwitch() {
    // The callbacks hold a weak reference, so a notice delivered after self_ has been released
    // does nothing.
    std::weak_ptr<OrvoHelperController*> weak = self_;
    resignObservation_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceSessionDidResignActiveNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                (*self)->usersessionDidResignActive();
            }
        });
    // Shared by both listeners. After a data source change the default is still the built-in
    // device, so didSwitchOutput just records and caches it again.
    auto react = [weak](const std::vector<hal::PropertyAddress>&) {
        if (auto self = weak.lock()) {
            (*self)->didSwitchOutput();
        }
    };
    // Kept in a member because the removal must pass the same block and queue that were used to
    // add it.
    defaultDeviceChangeBlock_ = hal::PropertyListenerBlock(react);
    audio().addPropertyListener(kAudioObjectSystemObject, kDefaultOutput, fnd::DispatchQueue::main(),
                                defaultDeviceChangeBlock_);
    // Headphones plugged into a built-in jack change the built-in device's data source, not the default device.
    if (playthroughDeviceId_ != kNoDevice && !ov_IsExternalSpeaker(playthroughDeviceId_)) {
        dataSourceChangeListenerBlock_ = hal::PropertyListenerBlock(react);
        // Remembered apart from playthroughDeviceId_, which may name another device by the time
        // the listener is removed.
        dataSourceDevice_ = playthroughDeviceId_;
        audio().addPropertyListener(dataSourceDevice_,
                                    {hal::kAudioDevicePropertyDataSource, hal::kAudioObjectPropertyScopeOutput,
                                     hal::kAudioObjectPropertyElementMain},
                                    fnd::DispatchQueue::main(), dataSourceChangeListenerBlock_);
    }
}

// Each listener is tested and then cleared, so a second call in a row changes nothing.
void OrvoHelperController::stopMonitoringDeviceSwitch() {
    resignObservation_.reset();
    if (defaultDeviceChangeBlock_) {
        audio().removePropertyListener(kAudioObjectSystemObject, kDefaultOutput, fnd::DispatchQueue::main(),
                                       defaultDeviceChangeBlock_);
        defaultDeviceChangeBlock_ = {};
    }
    if (dataSourceChangeListenerBlock_) {
        audio().removePropertyListener(dataSourceDevice_,
                                       {hal::kAudioDevicePropertyDataSource, hal::kAudioObjectPropertyScopeOutput,
                                        hal::kAudioObjectPropertyElementMain},
                                       fnd::DispatchQueue::main(), dataSourceChangeListenerBlock_);
        dataSourceChangeListenerBlock_ = {};
        dataSourceDevice_ = 0;
    }
}

// An unset key counts as on, which is why the raw value is tested for null before it is read as a
// boolean.
bool OrvoHelperController::shouldMonitorInputDeviceSwitching() const {
    const fnd::Value stored = services_.defaults->object(kInputDeviceMonitorState);
    return stored.isNull() || services_.defaults->boolForKey(kInputDeviceMonitorState);
}

void OrvoHelperController::startMonitoringInputDeviceSwitch() {
    if (!shouldMonitorInputDeviceSwitching()) {
        return;
    }
    // A virtual default is replaced before anything is recorded, so didSwitchInput does not start
    // out with the virtual device as the one to go back to.
    ObjectID input = getActiveInputDevice();
    const ObjectID orvo = orvoDeviceId();
    if (orvo != hal::kAudioObjectUnknown && input == orvo) {
        input = getFirstValidInputDeviceId();
        setDefaultInputDevice(input);
    }
    // Has to be set before the listener is added, because the first notice may already write it
    // back.
    lastActiveInputDevice_ = input;
    // One listener at a time: one left from before input monitoring was switched off is replaced.
    if (defaultInputDeviceChangeBlock_) {
        audio().removePropertyListener(kAudioObjectSystemObject, kDefaultInput, fnd::DispatchQueue::main(),
                                       defaultInputDeviceChangeBlock_);
    }
    std::weak_ptr<OrvoHelperController*> weak = self_;
    defaultInputDeviceChangeBlock_ = hal::PropertyListenerBlock([weak](const std::vector<hal::PropertyAddress>&) {
        if (auto self = weak.lock()) {
            (*self)->didSwitchInput();
        }
    });
    audio().addPropertyListener(kAudioObjectSystemObject, kDefaultInput, fnd::DispatchQueue::main(),
                                defaultInputDeviceChangeBlock_);
}

// With the setting off this leaves an existing listener registered and working; a start with the
// setting on again replaces it.
void OrvoHelperController::stopMonitoringInputDeviceSwitch() {
    if (!shouldMonitorInputDeviceSwitching() || !defaultInputDeviceChangeBlock_) {
        return;
    }
    audio().removePropertyListener(kAudioObjectSystemObject, kDefaultInput, fnd::DispatchQueue::main(),
                                   defaultInputDeviceChangeBlock_);
    defaultInputDeviceChangeBlock_ = {};
}

// Suspends both rules while another login session is in front. Stopping also drops the resign
// observation, so the wait for reactivation set up here is what brings monitoring back.
void OrvoHelperController::usersessionDidResignActive() {
    stopMonitoringDeviceSwitch();
    stopMonitoringInputDeviceSwitch();
    std::weak_ptr<OrvoHelperController*> weak = self_;
    becomeActiveObservation_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceSessionDidBecomeActiveNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                (*self)->usersessionDidActive();
            }
        });
}

// Output switches made while the session was inactive are not replayed, as nothing here calls
// didSwitchOutput; the next notice decides. The input is different, because its start checks the
// current default.
void OrvoHelperController::usersessionDidActive() {
    monitorDeviceSwitching();
    monitorInputDeviceSwitching();
    becomeActiveObservation_.reset();
}
