// Property answers and sets for every object of the back end.

#include "platform/audio/hal/sim/SimulatedBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/io/IOPause.h"
#include "platform/audio/hal/io/IOThread.h"
#include "platform/audio/hal/sim/SimulatedBackendSupport.h"
#include "platform/audio/hal/sim/SimulatedDevice.h"
#include "platform/audio/hal/sim/SimulatedProcess.h"
#include "platform/audio/hal/sim/SimulatedTap.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace hal {

using namespace simulated;

// ---- Properties.

std::optional<PropertyAnswer> SimulatedBackend::answer(ObjectID id, const PropertyAddress& a,
                                                       const fnd::Value& qualifier) {
    // Callers hold mutex_ while this walks the maps. An empty result means there is no such
    // property, and it looks the same for an unknown id, so the reads check knownObject first to
    // tell a bad object from an unknown property.
    if (id == kAudioObjectSystemObject) {
        std::vector<ObjectID> list;
        switch (a.selector) {
        case kAudioHardwarePropertyDevices:
            // The map is keyed by id, so the list comes out in ascending id order whatever order
            // the devices were added in.
            for (const auto& [did, d] : devices_) {
                list.push_back(did);
            }
            return PropertyAnswer::list(list);
        case kAudioHardwarePropertyProcessObjectList:
            // Here pid is the process's object id, the map key, and not its operating-system
            // process id, which is p->pid().
            for (const auto& [pid, p] : processes_) {
                list.push_back(pid);
            }
            return PropertyAnswer::list(list);
        case kAudioHardwarePropertyTapList:
            for (const auto& [tid, t] : taps_) {
                list.push_back(tid);
            }
            return PropertyAnswer::list(list);
        case kAudioHardwarePropertyDefaultOutputDevice:
            return PropertyAnswer::of(defaultOutput_);
        case kAudioHardwarePropertyDefaultInputDevice:
            return PropertyAnswer::of(defaultInput_);
        case kAudioHardwarePropertyDefaultSystemOutputDevice:
            return PropertyAnswer::of(defaultSystemOutput_);
        case kAudioHardwarePropertyDeviceForUID:
        case kAudioHardwarePropertyTranslateUIDToDevice: {
            // A qualifier that is not a string, or a UID that no device has, still gets a valid
            // answer holding kAudioObjectUnknown, so the caller sees success with id 0 rather than
            // an error. The loop does not stop at a match: if two devices shared a UID, the higher
            // id would win.
            ObjectID found = kAudioObjectUnknown;
            for (const auto& [did, d] : devices_) {
                if (qualifier.isString() && d->description().uid == *qualifier.asString()) {
                    found = did;
                }
            }
            return PropertyAnswer::of(found);
        }
        case kAudioHardwarePropertyTranslateUIDToTap: {
            SimulatedTap* tap = qualifier.isString() ? tapWithUID(*qualifier.asString()) : nullptr;
            return PropertyAnswer::of(tap ? tap->id() : kAudioObjectUnknown);
        }
        case kAudioHardwarePropertyTranslatePIDToProcessObject: {
            ObjectID found = kAudioObjectUnknown;
            for (const auto& [pid, p] : processes_) {
                // The qualifier carries the operating-system process id and the answer is the
                // object id. No match gives kAudioObjectUnknown, as for device UIDs.
                if (qualifier.isInteger() && p->pid() == qualifier.intValue()) {
                    found = pid;
                }
            }
            return PropertyAnswer::of(found);
        }
        default:
            return std::nullopt;
        }
    }
    // A stream id leads to the device that owns it. The original id is passed on so that the
    // device can tell a question about itself from one about a stream.
    if (SimulatedDevice* device = deviceOrStreamOwner(id)) {
        return device->answer(id, a);
    }
    if (auto it = processes_.find(id); it != processes_.end()) {
        return it->second->answer(a);
    }
    if (auto it = taps_.find(id); it != taps_.end()) {
        // A tap's rate and channel count are worked out on each read instead of being stored here.
        // 48000 stands unless tapDeviceChannels writes another rate through the pointer.
        double rate = 48000;
        const uint32_t channels = tapDeviceChannels(*it->second, &rate);
        return it->second->answer(a, rate, channels);
    }
    return std::nullopt;
}

namespace {

// The caller works out the three flags under mutex_, since this helper cannot see the maps. The
// system object needs no lookup because it exists even with no devices.
bool knownObject(ObjectID id, bool device, bool process, bool tap) {
    return id == kAudioObjectSystemObject || device || process || tap;
}

} // namespace

// Reads made to fail by failReads do not count here: a property still exists while its reads
// answer an error.
bool SimulatedBackend::hasProperty(ObjectID id, const PropertyAddress& address) {
    std::lock_guard lock(mutex_);
    if (id == kAudioObjectSystemObject) {
        return isSystemSelector(address.selector);
    }
    // Custom properties need their own lookup because answer() does not cover them.
    if (auto device = deviceFor(id); device && device->findCustom(address)) {
        return true;
    }
    // Existence is decided by building the answer with an empty qualifier and discarding it, so a
    // property is present exactly when it can be answered that way.
    return answer(id, address, {}).has_value();
}

// On an error outSettable is left as the caller had it, so it means something only with
// kAudioHardwareNoError.
OSStatus SimulatedBackend::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) {
    std::lock_guard lock(mutex_);
    auto device = deviceFor(id);
    if (!knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0)) {
        return kAudioHardwareBadObjectError;
    }
    // A custom property is looked at before the built-in ones, so at the same address it takes
    // precedence. The get and set calls below keep the same order.
    if (device) {
        if (const CustomProperty* custom = device->findCustom(address)) {
            outSettable = custom->settable;
            return kAudioHardwareNoError;
        }
    }
    if (id == kAudioObjectSystemObject && !isSystemSelector(address.selector)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (id != kAudioObjectSystemObject && !answer(id, address, {})) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (id == kAudioObjectSystemObject) {
        outSettable = isDefaultRole(address.selector);
    } else if (SimulatedDevice* owner = deviceOrStreamOwner(id)) {
        outSettable = owner->isSettable(id, address);
    } else {
        // What remains is a tap or a process. A process fails the first test, so none of its
        // properties are settable; a tap accepts its description alone.
        outSettable = taps_.count(id) > 0 && address.selector == kAudioTapPropertyDescription;
    }
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                               uint32_t& outSize) {
    fnd::Value value;
    uint32_t size = 0;
    OSStatus status = kAudioHardwareNoError;
    std::function<OSStatus(const fnd::Value&, fnd::Value&)> hook;
    bool bytes = false;
    {
        std::lock_guard lock(mutex_);
        // This comes before the object lookup, so while a selector is failing even an id that does
        // not exist gets the scripted status instead of kAudioHardwareBadObjectError.
        if (OSStatus failure = readFailure(address); failure != kAudioHardwareNoError) {
            return failure;
        }
        auto device = deviceFor(id);
        if (const CustomProperty* custom = device ? device->findCustom(address) : nullptr) {
            // The hook and the value are copied because the custom pointer may be relied on only
            // under the lock, while the hook runs after it is released. A slow hook then does not
            // hold up other threads that need mutex_.
            hook = custom->onGet;
            value = custom->value;
            bytes = custom->isBytes;
        } else {
            if (!knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0)) {
                return kAudioHardwareBadObjectError;
            }
            auto a = answer(id, address, qualifier);
            if (!a) {
                return kAudioHardwareUnknownPropertyError;
            }
            outSize = a->size();
            return kAudioHardwareNoError;
        }
    }
    // The hook may replace the local copy of the value. The result serves this call and is not
    // stored back in the property.
    if (hook) {
        status = hook(qualifier, value);
    }
    // The size is taken after the hook, since the hook may have changed the length. A byte
    // property holding 12 bytes answers 12, and one whose value is not data answers 0; any other
    // custom property answers the fixed reference size.
    size = bytes ? static_cast<uint32_t>(value.asData() ? value.asData()->size() : 0) : kPropertyReferenceSize;
    if (status == kAudioHardwareNoError) {
        outSize = size;
    }
    return status;
}

OSStatus SimulatedBackend::getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                           uint32_t& ioSize, void* outData) {
    std::function<OSStatus(const fnd::Value&, fnd::Value&)> hook;
    fnd::Value value;
    {
        std::lock_guard lock(mutex_);
        if (OSStatus failure = readFailure(address); failure != kAudioHardwareNoError) {
            return failure;
        }
        auto device = deviceFor(id);
        if (const CustomProperty* custom = device ? device->findCustom(address) : nullptr) {
            // A custom property that does not hold bytes is refused here and has to be read
            // through getPropertyValue, which in turn refuses byte properties.
            if (!custom->isBytes) {
                return kAudioHardwareIllegalOperationError;
            }
            hook = custom->onGet;
            value = custom->value;
        } else {
            if (!knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0)) {
                return kAudioHardwareBadObjectError;
            }
            auto a = answer(id, address, qualifier);
            return a ? a->copyOut(ioSize, outData) : kAudioHardwareUnknownPropertyError;
        }
    }
    // Runs without mutex_, on the copies taken above. A failing hook ends the read before ioSize
    // or outData is touched.
    if (hook) {
        if (OSStatus status = hook(qualifier, value); status != kAudioHardwareNoError) {
            return status;
        }
    }
    // If the hook left something other than data, the property reads as zero bytes rather than as
    // an error.
    const fnd::Data* data = value.asData();
    std::vector<uint8_t> bytes = data ? *data : std::vector<uint8_t>{};
    return PropertyAnswer::bytes(std::move(bytes)).copyOut(ioSize, outData);
}

OSStatus SimulatedBackend::getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                            fnd::Value& outValue) {
    std::function<OSStatus(const fnd::Value&, fnd::Value&)> hook;
    fnd::Value value;
    {
        std::lock_guard lock(mutex_);
        if (OSStatus failure = readFailure(address); failure != kAudioHardwareNoError) {
            return failure;
        }
        auto device = deviceFor(id);
        if (const CustomProperty* custom = device ? device->findCustom(address) : nullptr) {
            if (custom->isBytes) {
                return kAudioHardwareIllegalOperationError;
            }
            hook = custom->onGet;
            value = custom->value;
        } else {
            if (!knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0)) {
                return kAudioHardwareBadObjectError;
            }
            auto a = answer(id, address, qualifier);
            if (!a) {
                return kAudioHardwareUnknownPropertyError;
            }
            // Built-in answers of other kinds, such as the object id of a default device, are
            // plain bytes and have to be read through getPropertyData.
            if (a->kind() != PropertyAnswer::Kind::Reference) {
                return kAudioHardwareIllegalOperationError;
            }
            outValue = a->value();
            return kAudioHardwareNoError;
        }
    }
    if (hook) {
        if (OSStatus status = hook(qualifier, value); status != kAudioHardwareNoError) {
            return status;
        }
    }
    outValue = std::move(value);
    return kAudioHardwareNoError;
}

// The checks go from selector to role to size, so a known property that is not a default role
// answers illegal operation even when the size is wrong too.
OSStatus SimulatedBackend::setSystemProperty(const PropertyAddress& address, uint32_t size, const void* data) {
    if (!isSystemSelector(address.selector)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (!isDefaultRole(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    if (data == nullptr || size != sizeof(ObjectID)) {
        return kAudioHardwareBadPropertySizeError;
    }
    ObjectID device = kAudioObjectUnknown;
    // Copied byte by byte because the caller's buffer need not be aligned for an ObjectID.
    std::memcpy(&device, data, sizeof(device));
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || !canBeDefault(*d, address.selector)) {
            return kAudioHardwareIllegalOperationError;
        }
        // A reference to the member itself, so the assignment below changes the stored default.
        // Any role other than the first two lands on defaultSystemOutput_, which relies on the
        // isDefaultRole check above.
        ObjectID& current = address.selector == kAudioHardwarePropertyDefaultOutputDevice  ? defaultOutput_
                            : address.selector == kAudioHardwarePropertyDefaultInputDevice ? defaultInput_
                                                                                           : defaultSystemOutput_;
        // Choosing the device that is already the default succeeds but records no change, so
        // listeners are not told of one.
        if (current != device) {
            current = device;
            changes.push_back({kAudioObjectSystemObject, {{address.selector}}});
        }
    }
    // Reported after the lock taken here is released, so whatever the report sets off does not run
    // under it.
    report(changes);
    return kAudioHardwareNoError;
}

// Works in two locked steps with the hook between them: check and copy the hook, let it accept or
// refuse the value unlocked, then store. A refusal keeps the old value and reports nothing.
OSStatus SimulatedBackend::setCustom(ObjectID id, const PropertyAddress& address, const fnd::Value& value) {
    std::function<OSStatus(const fnd::Value&)> hook;
    {
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        CustomProperty* custom = device ? device->findCustom(address) : nullptr;
        if (custom == nullptr) {
            return kAudioHardwareUnknownPropertyError;
        }
        if (!custom->settable) {
            return kAudioHardwareIllegalOperationError;
        }
        hook = custom->onSet;
    }
    if (hook) {
        if (OSStatus status = hook(value); status != kAudioHardwareNoError) {
            return status;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Looked up again because the device or the property may have gone while the lock was
        // released; the earlier pointer must not be reused.
        auto device = deviceFor(id);
        CustomProperty* custom = device ? device->findCustom(address) : nullptr;
        if (custom == nullptr) {
            return kAudioHardwareBadObjectError;
        }
        custom->value = value;
    }
    // Reported on every successful set, even when the new value equals the old one.
    report({{id, {address}}});
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::setTapDescription(ObjectID tap, const fnd::Value& value) {
    // Parsed before the pause, so an unusable description is turned down without interrupting I/O.
    auto description = TapDescription::fromValue(value);
    if (!description) {
        return kAudioHardwareIllegalOperationError;
    }
    // The pause below waits for running cycles to end, so a call from inside a cycle would be
    // waiting for itself.
    if (insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        // The pause must come before the lock. An I/O procedure may be in a property get that
        // needs mutex_, and if this thread held it while waiting, that cycle could never finish.
        // On leaving the block the lock goes first, then the pause.
        IOPause pause(gate_);
        std::lock_guard lock(mutex_);
        auto it = taps_.find(tap);
        if (it == taps_.end()) {
            return kAudioHardwareBadObjectError;
        }
        it->second->setDescription(std::move(description.value()));
        changes.push_back({tap, {{kAudioTapPropertyDescription}}});
        // Rebuilding adds its own changes to the same list, so they are reported after the
        // description change that caused them.
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

// Serves both kinds of set: setPropertyData passes size and data with a null value, and
// setPropertyValue passes a value with size 0 and null data.
OSStatus SimulatedBackend::setDeviceProperty(ObjectID id, const PropertyAddress& address, uint32_t size,
                                             const void* data, const fnd::Value* value) {
    const bool changesIO = SimulatedDevice::changesIO(address.selector);
    if (changesIO && insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    OSStatus status = kAudioHardwareNoError;
    {
        // Optional so that a property which does not affect I/O is set without stopping any cycle.
        // It is declared before the lock so that, when used, the pause begins before mutex_ is
        // taken and ends after it is released.
        std::optional<IOPause> pause;
        if (changesIO) {
            pause.emplace(gate_);
        }
        std::lock_guard lock(mutex_);
        SimulatedDevice* owner = deviceOrStreamOwner(id);
        if (owner == nullptr) {
            return kAudioHardwareBadObjectError;
        }
        std::vector<SimulatedDevice::Change> deviceChanges;
        status = owner->set(id, address, {size, data, value}, deviceChanges);
        // Moving the addresses out leaves the elements in deviceChanges, so the empty() test below
        // still tells whether the device changed anything.
        for (auto& c : deviceChanges) {
            changes.push_back({c.object, std::move(c.addresses)});
        }
        // A set that leaves the device as it was skips the rebuild, so repeating the current value
        // costs no more than the pause.
        if (status == kAudioHardwareNoError && changesIO && !deviceChanges.empty()) {
            rebuild(changes);
        }
    }
    // Runs whatever the status is, so any changes the device listed before failing are still
    // reported.
    report(changes);
    return status;
}

OSStatus SimulatedBackend::setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value&,
                                           uint32_t size, const void* data) {
    if (id == kAudioObjectSystemObject) {
        return setSystemProperty(address, size, data);
    }
    bool custom = false;
    bool customBytes = false;
    bool known = false;
    {
        // The lock covers the classification alone. It must be released before dispatching,
        // because setCustom runs a hook unlocked and setDeviceProperty has to start its pause
        // before it takes mutex_.
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        if (const CustomProperty* p = device ? device->findCustom(address) : nullptr) {
            custom = true;
            customBytes = p->isBytes;
        }
        known = knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0);
    }
    if (custom) {
        if (!customBytes) {
            return kAudioHardwareIllegalOperationError;
        }
        // A null pointer is refused even with size 0, so clearing a byte property takes a non-null
        // pointer with size 0.
        if (data == nullptr) {
            return kAudioHardwareBadPropertySizeError;
        }
        return setCustom(id, address, fnd::Value::data(data, size));
    }
    if (!known) {
        return kAudioHardwareBadObjectError;
    }
    {
        std::lock_guard lock(mutex_);
        if (deviceOrStreamOwner(id) == nullptr) {
            // Processes and taps take no raw bytes. A property they do have answers illegal
            // operation, and one they lack answers unknown property; a tap's description goes
            // through setPropertyValue instead.
            return answer(id, address, {}) ? kAudioHardwareIllegalOperationError : kAudioHardwareUnknownPropertyError;
        }
    }
    return setDeviceProperty(id, address, size, data, nullptr);
}

OSStatus SimulatedBackend::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value&,
                                            const fnd::Value& value) {
    if (id == kAudioObjectSystemObject) {
        // No system property is set as a value. The default-device roles are settable, but as
        // ObjectID bytes through setPropertyData.
        return isSystemSelector(address.selector) ? kAudioHardwareIllegalOperationError
                                                  : kAudioHardwareUnknownPropertyError;
    }
    bool custom = false;
    bool customBytes = false;
    bool isTap = false;
    bool isDevice = false;
    {
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        if (const CustomProperty* p = device ? device->findCustom(address) : nullptr) {
            custom = true;
            customBytes = p->isBytes;
        }
        isTap = taps_.count(id) > 0;
        isDevice = deviceOrStreamOwner(id) != nullptr;
        if (!knownObject(id, isDevice, processes_.count(id) > 0, isTap)) {
            return kAudioHardwareBadObjectError;
        }
        // Custom properties are exempt because answer() does not know them and would make them
        // look missing.
        if (!custom && !answer(id, address, {})) {
            return kAudioHardwareUnknownPropertyError;
        }
    }
    if (custom) {
        return customBytes ? kAudioHardwareIllegalOperationError : setCustom(id, address, value);
    }
    if (isTap) {
        return address.selector == kAudioTapPropertyDescription ? setTapDescription(id, value)
                                                                : kAudioHardwareIllegalOperationError;
    }
    if (isDevice) {
        return setDeviceProperty(id, address, 0, nullptr, &value);
    }
    // Only processes get this far, and their properties cannot be set.
    return kAudioHardwareIllegalOperationError;
}

} // namespace hal
