// The host's map of the driver's objects to device-layer ids, and the discovery that keeps it whole.

#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHostDevice.h"
#include "platform/audio/hal/host/PlugInHostSupport.h"
#include "platform/audio/hal/host/PlugInHostTable.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/hal/io/IOPause.h"
#include "platform/audio/hal/io/IOThread.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace hal {

using namespace pluginhost;

// Returns kAudioObjectUnknown for an object discover() has not mapped. The lookup takes mutex_
// itself, so discover(), whose caller already holds it, reads the maps directly instead.
ObjectID PlugInHost::objectID(ObjectID plugInObjectID) const {
    std::lock_guard lock(mutex_);
    auto it = toDeviceLayer_.find(plugInObjectID);
    return it == toDeviceLayer_.end() ? kAudioObjectUnknown : it->second;
}

ObjectID PlugInHost::plugInObjectID(ObjectID objectID) const {
    std::lock_guard lock(mutex_);
    auto it = toPlugIn_.find(objectID);
    return it == toPlugIn_.end() ? kAudioObjectUnknown : it->second;
}

// The shared pointer is copied under the lock, so the device stays alive for the caller even if
// devices_ drops it afterwards.
std::shared_ptr<PlugInHost::Device> PlugInHost::deviceFor(ObjectID id) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

// devices_ is keyed by device-layer id, so a search by the driver's id has to scan the entries;
// null means no device has it.
std::shared_ptr<PlugInHost::Device> PlugInHost::deviceForPlugIn(ObjectID plugInDevice) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, device] : devices_) {
        if (device->plugInID == plugInDevice) {
            return device;
        }
    }
    return nullptr;
}

// ---- The driver's object tree.

OSStatus PlugInHost::driverGetBytes(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                                    uint32_t& ioSize, void* outData) const {
    // q has to live until the driver returns, because q.data can point into q's own slot.
    Qualifier q(qualifier);
    uint32_t written = 0;
    OSStatus status = (*plugIn_.driver)
                          ->GetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, ioSize,
                                            &written, outData);
    // On failure ioSize keeps the caller's value. On success it is capped at the room given: with
    // room for 8 bytes and a driver that reports 12, it stays 8, so callers can resize their
    // buffers by it.
    if (status == kAudioHardwareNoError) {
        ioSize = std::min(written, ioSize);
    }
    return status;
}

// Fetches a value handed out by reference: the slot carries the address of a local value, and the
// driver fills that value through it. Slot bytes beyond the pointer's own size stay zero.
OSStatus PlugInHost::driverGetValue(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                                    fnd::Value& outValue) const {
    fnd::Value value;
    fnd::Value* target = &value;
    uint8_t slot[kPlugInReferenceSize] = {};
    std::memcpy(slot, &target, sizeof(target));
    uint32_t size = kPlugInReferenceSize;
    OSStatus status = driverGetBytes(object, address, qualifier, size, slot);
    if (status == kAudioHardwareNoError) {
        // Moved only on success, so a failed read leaves the caller's value as it was.
        outValue = std::move(value);
    }
    return status;
}

// Asks for the size first and then for the ids. A failure at either step gives an empty list,
// which callers cannot tell from a device without streams in this scope.
std::vector<ObjectID> PlugInHost::streamsOf(ObjectID plugInDevice, PropertyScope scope) const {
    const PlugInDriverInterface& d = **plugIn_.driver;
    const PropertyAddress address{kAudioDevicePropertyStreams, scope, kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    if (d.GetPropertyDataSize(plugIn_.driver, plugInDevice, ownProcessID(), &address, 0, nullptr, &size) !=
        kAudioHardwareNoError) {
        return {};
    }
    std::vector<ObjectID> streams(size / sizeof(ObjectID));
    size = static_cast<uint32_t>(streams.size() * sizeof(ObjectID));
    if (driverGetBytes(plugInDevice, address, fnd::Value(), size, streams.data()) != kAudioHardwareNoError) {
        return {};
    }
    // The driver may return fewer ids than it announced; without this cut the zeroed tail would
    // pass for stream ids.
    streams.resize(size / sizeof(ObjectID));
    return streams;
}

// Adds the object's custom selectors that carry strings or property lists to referenceSelectors_,
// which isReference() consults. The set is keyed by selector alone, so a selector declared by one
// object counts as a reference on every object.
void PlugInHost::readCustomTypes(ObjectID plugInObject) {
    const PlugInDriverInterface& d = **plugIn_.driver;
    const PropertyAddress address{kAudioObjectPropertyCustomPropertyInfoList, kAudioObjectPropertyScopeGlobal,
                                  kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    if (!d.HasProperty(plugIn_.driver, plugInObject, ownProcessID(), &address) ||
        d.GetPropertyDataSize(plugIn_.driver, plugInObject, ownProcessID(), &address, 0, nullptr, &size) !=
            kAudioHardwareNoError) {
        return;
    }
    std::vector<PlugInCustomPropertyInfo> list(size / sizeof(PlugInCustomPropertyInfo));
    size = static_cast<uint32_t>(list.size() * sizeof(PlugInCustomPropertyInfo));
    if (driverGetBytes(plugInObject, address, fnd::Value(), size, list.data()) != kAudioHardwareNoError) {
        return;
    }
    list.resize(size / sizeof(PlugInCustomPropertyInfo));
    for (const auto& entry : list) {
        if (entry.propertyDataType == kPlugInCustomPropertyDataTypeCFString ||
            entry.propertyDataType == kPlugInCustomPropertyDataTypeCFPropertyList) {
            referenceSelectors_.insert(entry.selector);
        }
    }
}

// Walks the driver's tree from the plug-in object and gives every object not seen before a device-layer id.
// Caller holds mutex_.
void PlugInHost::discover() {
    // Device-layer ids come from host_, so without it nothing can be mapped.
    if (host_ == nullptr) {
        return;
    }
    const PlugInDriverInterface& d = **plugIn_.driver;
    std::vector<ObjectID> pending{kPlugInObject};
    // Lists overlap: a device can appear among the owned objects and in the device list. This set
    // makes each walk visit an object once and ends cycles, while toDeviceLayer_ remembers objects
    // between walks.
    std::set<ObjectID> seen;
    while (!pending.empty()) {
        const ObjectID object = pending.back();
        pending.pop_back();
        if (object == kAudioObjectUnknown || !seen.insert(object).second) {
            continue;
        }
        // Only the setup is skipped for a known object. Its children are still read below, which
        // is how a new stream under an old device is found.
        if (toDeviceLayer_.count(object) == 0) {
            const ObjectID id = host_->newObjectID(*this);
            // Without an id the walk ends here. Objects mapped so far stay mapped, and a later
            // walk starts from the root again and picks up the rest.
            if (id == kAudioObjectUnknown) {
                return;
            }
            // Both maps are written together so that lookups in either direction agree.
            toDeviceLayer_[object] = id;
            toPlugIn_[id] = object;
            readCustomTypes(object);
            ClassID objectClass = 0;
            // Other classes, such as streams and controls, get an id but no Device. An object
            // whose class cannot be read is treated the same way.
            if (driverGet(object, {kAudioObjectPropertyClass}, objectClass) && objectClass == kAudioDeviceClassID) {
                auto device = std::make_shared<Device>();
                device->plugInID = object;
                device->id = id;
                device->bufferFrames = options_.bufferFrameSize;
                device->io = std::make_unique<PlugInDeviceIO>(plugIn_.driver, object, id);
                device->io->setPaced(options_.clockMode == ClockMode::Paced);
                device->io->setClientThreads(options_.clockMode == ClockMode::RealTime);
                // The false defaults stand if the driver writes no answer. The call needs inPlace,
                // but its result is not used.
                bool reads = false;
                bool mixes = false;
                bool inPlace = false;
                d.WillDoIOOperation(plugIn_.driver, object, 0, kPlugInIOOperationReadInput, &reads, &inPlace);
                d.WillDoIOOperation(plugIn_.driver, object, 0, kPlugInIOOperationMixOutput, &mixes, &inPlace);
                device->io->setOperations(reads, mixes);
                // Runs before the device enters devices_ and deviceTable_, so a lookup never finds
                // one whose layout has not been set.
                refreshLayout(*device);
                devices_[id] = device;
                // The table receives a plain pointer; the shared pointer in devices_ is what keeps
                // the device alive behind it.
                deviceTable_.set(id, device.get());
            }
        }
        for (PropertySelector selector :
             {kAudioObjectPropertyOwnedObjects, kAudioPlugInPropertyBoxList, kAudioPlugInPropertyDeviceList,
              kAudioBoxPropertyDeviceList, kAudioDevicePropertyStreams, kAudioObjectPropertyControlList}) {
            const PropertyAddress address{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
            uint32_t size = 0;
            // The selectors belong to different classes, so most objects lack some of them; those
            // are skipped and the walk goes on.
            if (!d.HasProperty(plugIn_.driver, object, ownProcessID(), &address) ||
                d.GetPropertyDataSize(plugIn_.driver, object, ownProcessID(), &address, 0, nullptr, &size) !=
                    kAudioHardwareNoError) {
                continue;
            }
            std::vector<ObjectID> children(size / sizeof(ObjectID));
            size = static_cast<uint32_t>(children.size() * sizeof(ObjectID));
            if (driverGetBytes(object, address, fnd::Value(), size, children.data()) == kAudioHardwareNoError) {
                children.resize(size / sizeof(ObjectID));
                pending.insert(pending.end(), children.begin(), children.end());
            }
        }
    }
}

// Re-reads what the device's cycle depends on. Caller pauses the device's I/O, or it does not run yet.
void PlugInHost::refreshLayout(Device& device) {
    // Starts from a fresh Layout, so whatever cannot be read falls back to the Layout's defaults
    // and not to the previous values. A sample rate of 0 or less counts as unreadable.
    PlugInDeviceIO::Layout layout;
    layout.frames = device.bufferFrames;
    double rate = 0;
    if (driverGet(device.plugInID, {kAudioDevicePropertyNominalSampleRate}, rate) && rate > 0) {
        layout.sampleRate = rate;
    }
    uint32_t ring = 0;
    // Unlike the layout's fields, ringFrames keeps its earlier value when this read fails.
    if (driverGet(device.plugInID, {kAudioDevicePropertyZeroTimeStampPeriod}, ring)) {
        device.ringFrames = ring;
    }
    for (bool input : {true, false}) {
        const auto streams =
            streamsOf(device.plugInID, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
        // Only the first stream of each direction enters the layout; a direction without streams
        // keeps the defaults.
        if (streams.empty()) {
            continue;
        }
        au::StreamDescription format;
        // Stream id and channel count are set together or not at all, so the layout never names a
        // stream whose format could not be read.
        if (!driverGet(streams.front(), {kAudioStreamPropertyVirtualFormat}, format)) {
            continue;
        }
        (input ? layout.inputStream : layout.outputStream) = streams.front();
        (input ? layout.inputChannels : layout.outputChannels) = format.channelsPerFrame;
    }
    device.io->setLayout(layout);
}

// Decides whether a property travels by reference or as bytes: the fixed standard selectors, plus
// the custom ones collected by discovery.
bool PlugInHost::isReference(PropertySelector selector) const {
    std::lock_guard lock(mutex_);
    return isStandardReference(selector) || referenceSelectors_.count(selector) > 0;
}

// Turns the driver's ids in a value into device-layer ids: entries of lists without one are dropped, a single id
// without one becomes 0.
void PlugInHost::translateIDs(PropertySelector selector, uint32_t& ioSize, void* data) const {
    const bool list = isIDList(selector);
    // Values that hold no ids pass through untouched, and so does ioSize when there is no data.
    if ((!list && !isSingleID(selector)) || data == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto* ids = static_cast<ObjectID*>(data);
    const uint32_t count = ioSize / sizeof(ObjectID);
    uint32_t kept = 0;
    // Compacts in place; kept never exceeds i, so no unread entry is overwritten. With 4-byte ids,
    // a list {2, 9, 5} where 2 maps to 40, 5 to 43 and 9 to nothing becomes {40, 43}, and ioSize
    // goes from 12 to 8.
    for (uint32_t i = 0; i < count; ++i) {
        auto it = toDeviceLayer_.find(ids[i]);
        const ObjectID id = it == toDeviceLayer_.end() ? kAudioObjectUnknown : it->second;
        if (!list || id != kAudioObjectUnknown) {
            ids[kept++] = id;
        }
    }
    ioSize = kept * sizeof(ObjectID);
}

} // namespace hal
