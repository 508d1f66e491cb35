/*
 * Routes property, listener and device calls to the backend that owns an object id, and answers
 * for the system object by asking the backends in turn. A backend joins through addBackend and
 * draws ids from newObjectID, which records the route later calls follow. Changes go out through
 * propertiesChanged, which matches them to registrations and posts the blocks to their queues.
 * routesMutex_ covers the backend list and changes to ids, listenersMutex_ the registrations.
 * Backends are called with neither held, so they can call back in.
 */
#include "platform/audio/hal/System.h"

#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace hal {

namespace {

// Device ids start well above the system object so that a stray small number names nothing.
constexpr ObjectID kFirstObjectID = 32;

// On the system object these are put together from the lists of all backends by systemList, and
// are read-only.
bool isListSelector(PropertySelector selector) {
    return selector == kAudioHardwarePropertyDevices || selector == kAudioHardwarePropertyProcessObjectList ||
           selector == kAudioHardwarePropertyTapList || selector == kAudioObjectPropertyOwnedObjects;
}

// The thing to look up travels in the qualifier, and the answer is a single object id.
bool isTranslation(PropertySelector selector) {
    return selector == kAudioHardwarePropertyDeviceForUID || selector == kAudioHardwarePropertyTranslateUIDToDevice ||
           selector == kAudioHardwarePropertyTranslateUIDToTap ||
           selector == kAudioHardwarePropertyTranslatePIDToProcessObject;
}

// Answered here from constants, without asking a backend.
bool isOwnScalar(PropertySelector selector) {
    return selector == kAudioObjectPropertyBaseClass || selector == kAudioObjectPropertyClass ||
           selector == kAudioObjectPropertyOwner;
}

// Unlike copyOut, a short buffer is no error: it gets as many whole ids as fit. With three 4-byte
// ids and ioSize 10, count is min(3, 10 / 4) = 2 and ioSize becomes 8.
OSStatus copyListOut(const std::vector<ObjectID>& list, uint32_t& ioSize, void* outData) {
    if (outData == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    const size_t count = std::min<size_t>(list.size(), ioSize / sizeof(ObjectID));
    std::memcpy(outData, list.data(), count * sizeof(ObjectID));
    ioSize = static_cast<uint32_t>(count * sizeof(ObjectID));
    return kAudioHardwareNoError;
}

} // namespace

// One listener on one object. Address, queue and block together identify it, both when a duplicate
// is added and when it is removed.
struct System::Registration {
    PropertyAddress address;
    std::shared_ptr<fnd::DispatchQueue> queue;
    PropertyListenerBlock block;
    // Shared with deliveries already queued, so a removal still reaches them after the
    // registration itself is erased.
    std::shared_ptr<std::atomic<bool>> alive;
};

// Built on the first call, which the language makes safe from several threads, and destroyed at
// program exit.
System& System::shared() {
    static System system;
    return system;
}

// Whoever reaches the devices can find the device-bound units by their descriptions; the call is idempotent, and
// programs that use the units without a system object call it themselves.
System::System() : nextID_(kFirstObjectID) {
    registerDeviceUnits();
}

System::~System() {
    // Loops over a copy of the list, so attach runs without routesMutex_ held.
    for (const auto& backend : backends()) {
        backend->attach(nullptr);
    }
}

// A null backend, or one already in the list, is ignored: it is neither attached again nor
// announced.
void System::addBackend(std::shared_ptr<Backend> backend) {
    if (!backend) {
        return;
    }
    {
        std::lock_guard lock(routesMutex_);
        if (std::find(backends_.begin(), backends_.end(), backend) != backends_.end()) {
            return;
        }
        // Listed before it is attached, because ownerOf resolves an id only to a backend in this
        // list; ids drawn during attach therefore work at once.
        backends_.push_back(backend);
    }
    backend->attach(this);
    // Announced after attach returns, so a listener that reads the lists again asks a backend that
    // is already attached.
    propertiesChanged(
        kAudioObjectSystemObject,
        {{kAudioHardwarePropertyDevices}, {kAudioHardwarePropertyProcessObjectList}, {kAudioHardwarePropertyTapList}});
}

// Works in three steps: find the backend, detach it with no lock held, then drop its routes and
// its place in the list. An unknown backend changes nothing and announces nothing.
void System::removeBackend(const Backend& backend) {
    std::shared_ptr<Backend> removed;
    {
        std::lock_guard lock(routesMutex_);
        auto it = std::find_if(backends_.begin(), backends_.end(), [&](const auto& b) { return b.get() == &backend; });
        if (it == backends_.end()) {
            return;
        }
        // This reference keeps the backend alive to the end of the call, even if the list held the
        // last one.
        removed = *it;
    }
    // Its routes still stand here, so calls it makes about its own objects while detaching still
    // resolve.
    removed->attach(nullptr);
    {
        std::lock_guard lock(routesMutex_);
        // Clears the ids the backend has not released itself; owners_ pairs each id with its
        // backend, which makes them findable.
        for (auto it = owners_.begin(); it != owners_.end();) {
            if (it->second == removed.get()) {
                routes_.set(it->first, nullptr);
                it = owners_.erase(it);
            } else {
                ++it;
            }
        }
        // Searched for again, since the list may have changed while the lock was released and the
        // earlier iterator can't be relied on.
        backends_.erase(std::find(backends_.begin(), backends_.end(), removed));
    }
    propertiesChanged(
        kAudioObjectSystemObject,
        {{kAudioHardwarePropertyDevices}, {kAudioHardwarePropertyProcessObjectList}, {kAudioHardwarePropertyTapList}});
}

// Ids count up from 32 and are not handed out again after release, so an old id names nothing
// instead of a newer object. Once nextID_ reaches the table's capacity the answer is
// kAudioObjectUnknown, which the caller must check for.
ObjectID System::newObjectID(Backend& owner) {
    std::lock_guard lock(routesMutex_);
    if (nextID_ >= ObjectTable<Backend>::kCapacity) {
        return kAudioObjectUnknown;
    }
    const ObjectID id = nextID_++;
    // Both records change together under the lock: owners_ serves the sweep in removeBackend,
    // routes_ the lookup on each call.
    owners_[id] = &owner;
    routes_.set(id, &owner);
    return id;
}

void System::releaseObjectID(ObjectID id) {
    {
        std::lock_guard lock(routesMutex_);
        // The route goes before the listeners, so an add or remove that starts after this is
        // refused as a bad object.
        owners_.erase(id);
        routes_.set(id, nullptr);
    }
    // Deliveries already queued still run: a removal is reported before the id goes.
    std::lock_guard lock(listenersMutex_);
    // The alive flags stay true here, unlike in removePropertyListener, which is what lets queued
    // deliveries through.
    listeners_.erase(id);
}

// Turns the raw pointer in the route into a shared one by finding it in the list. The caller then
// keeps the backend alive through its call, even if removeBackend runs meanwhile. Null means no
// such object.
std::shared_ptr<Backend> System::ownerOf(ObjectID id) const {
    std::lock_guard lock(routesMutex_);
    Backend* owner = routes_.get(id);
    if (owner == nullptr) {
        return nullptr;
    }
    for (const auto& b : backends_) {
        if (b.get() == owner) {
            return b;
        }
    }
    return nullptr;
}

// Hands out a copy, so callers can loop and call into backends without holding the lock.
std::vector<std::shared_ptr<Backend>> System::backends() const {
    std::lock_guard lock(routesMutex_);
    return backends_;
}

// The system object has no route, so it has to be named here.
bool System::exists(ObjectID id) const {
    return id == kAudioObjectSystemObject || routes_.get(id) != nullptr;
}

// ---- The system object's own properties.

bool System::systemHas(const PropertyAddress& address) const {
    return isOwnScalar(address.selector) || isListSelector(address.selector) || isTranslation(address.selector) ||
           systemResponder(address) != nullptr;
}

// The first backend, in the order they were added, that claims the property for the system object
// answers for it; null when none does.
std::shared_ptr<Backend> System::systemResponder(const PropertyAddress& address) const {
    for (const auto& backend : backends()) {
        if (backend->hasProperty(kAudioObjectSystemObject, address)) {
            return backend;
        }
    }
    return nullptr;
}

OSStatus System::systemList(const PropertyAddress& address, std::vector<ObjectID>& out) const {
    out.clear();
    if (address.selector == kAudioObjectPropertyOwnedObjects) {
        // Owned objects are the three lists end to end: devices, processes, taps. The inner calls
        // use other selectors, so the recursion is one level deep.
        for (PropertySelector s :
             {kAudioHardwarePropertyDevices, kAudioHardwarePropertyProcessObjectList, kAudioHardwarePropertyTapList}) {
            std::vector<ObjectID> part;
            systemList({s, address.scope, address.element}, part);
            out.insert(out.end(), part.begin(), part.end());
        }
        return kAudioHardwareNoError;
    }
    for (const auto& backend : backends()) {
        uint32_t size = 0;
        // A backend that can't answer is left out and the others still count, so the result is
        // kAudioHardwareNoError even when the list is empty.
        if (backend->getPropertyDataSize(kAudioObjectSystemObject, address, {}, size) != kAudioHardwareNoError) {
            continue;
        }
        // Rounds down to whole ids, and size is then set to match: 10 reported bytes make room for
        // two 4-byte ids, or 8 bytes.
        std::vector<ObjectID> part(size / sizeof(ObjectID));
        size = static_cast<uint32_t>(part.size() * sizeof(ObjectID));
        if (backend->getPropertyData(kAudioObjectSystemObject, address, {}, size, part.data()) ==
            kAudioHardwareNoError) {
            // The list may have shrunk between the two calls; trimming to the size written keeps
            // zero ids out of the result.
            part.resize(size / sizeof(ObjectID));
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return kAudioHardwareNoError;
}

// Asks the backends in turn and takes the first real id. A qualifier of the wrong type, integer
// for a pid and string otherwise, is answered with a size error.
OSStatus System::systemTranslate(const PropertyAddress& address, const fnd::Value& qualifier, ObjectID& out) const {
    const bool byPid = address.selector == kAudioHardwarePropertyTranslatePIDToProcessObject;
    if (byPid ? !qualifier.isInteger() : !qualifier.isString()) {
        return kAudioHardwareBadPropertySizeError;
    }
    // Finding nothing is no error: the caller gets kAudioObjectUnknown with kAudioHardwareNoError.
    out = kAudioObjectUnknown;
    for (const auto& backend : backends()) {
        ObjectID found = kAudioObjectUnknown;
        uint32_t size = sizeof(found);
        // Success with kAudioObjectUnknown counts as not found, so the next backend is asked.
        if (backend->getPropertyData(kAudioObjectSystemObject, address, qualifier, size, &found) ==
                kAudioHardwareNoError &&
            size == sizeof(found) && found != kAudioObjectUnknown) {
            out = found;
            break;
        }
    }
    return kAudioHardwareNoError;
}

// ---- Property calls.

bool System::hasProperty(ObjectID id, const PropertyAddress& address) const {
    if (id == kAudioObjectSystemObject) {
        return systemHas(address);
    }
    auto owner = ownerOf(id);
    return owner && owner->hasProperty(id, address);
}

OSStatus System::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) const {
    if (id == kAudioObjectSystemObject) {
        // The same three groups are tested before any backend in each property call, so a backend
        // can't take them over.
        if (isOwnScalar(address.selector) || isListSelector(address.selector) || isTranslation(address.selector)) {
            outSettable = false;
            return kAudioHardwareNoError;
        }
        auto responder = systemResponder(address);
        // On the system object a missing answer means an unknown property; on other ids a missing
        // owner means a bad object.
        return responder ? responder->isPropertySettable(id, address, outSettable) : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->isPropertySettable(id, address, outSettable) : kAudioHardwareBadObjectError;
}

OSStatus System::getPropertyDataSize(ObjectID id, const PropertyAddress& address, uint32_t& outSize,
                                     const fnd::Value& qualifier) const {
    if (id == kAudioObjectSystemObject) {
        if (isOwnScalar(address.selector) || isTranslation(address.selector)) {
            outSize = sizeof(uint32_t);
            return kAudioHardwareNoError;
        }
        if (isListSelector(address.selector)) {
            std::vector<ObjectID> list;
            // Builds the whole list just to measure it. It may differ by the time the data is
            // read, which copyListOut copes with by copying what fits.
            systemList(address, list);
            outSize = static_cast<uint32_t>(list.size() * sizeof(ObjectID));
            return kAudioHardwareNoError;
        }
        auto responder = systemResponder(address);
        return responder ? responder->getPropertyDataSize(id, address, qualifier, outSize)
                         : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->getPropertyDataSize(id, address, qualifier, outSize) : kAudioHardwareBadObjectError;
}

OSStatus System::getPropertyData(ObjectID id, const PropertyAddress& address, uint32_t& ioSize, void* outData,
                                 const fnd::Value& qualifier) const {
    if (id == kAudioObjectSystemObject) {
        if (isOwnScalar(address.selector)) {
            // The owner falls to the last branch: the system object has none, so it reports
            // kAudioObjectUnknown.
            const uint32_t value = address.selector == kAudioObjectPropertyBaseClass ? kAudioObjectClassID
                                   : address.selector == kAudioObjectPropertyClass   ? kAudioSystemObjectClassID
                                                                                     : kAudioObjectUnknown;
            return copyOut(&value, sizeof(value), ioSize, outData);
        }
        if (isListSelector(address.selector)) {
            std::vector<ObjectID> list;
            systemList(address, list);
            return copyListOut(list, ioSize, outData);
        }
        if (isTranslation(address.selector)) {
            ObjectID found = kAudioObjectUnknown;
            // Turns a short buffer away before any backend is searched. A null buffer is caught
            // only by copyOut, after the translation.
            if (ioSize < sizeof(found)) {
                return kAudioHardwareBadPropertySizeError;
            }
            OSStatus status = systemTranslate(address, qualifier, found);
            return status == kAudioHardwareNoError ? copyOut(&found, sizeof(found), ioSize, outData) : status;
        }
        auto responder = systemResponder(address);
        return responder ? responder->getPropertyData(id, address, qualifier, ioSize, outData)
                         : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->getPropertyData(id, address, qualifier, ioSize, outData) : kAudioHardwareBadObjectError;
}

OSStatus System::setPropertyData(ObjectID id, const PropertyAddress& address, uint32_t size, const void* data,
                                 const fnd::Value& qualifier) {
    if (id == kAudioObjectSystemObject) {
        if (isOwnScalar(address.selector) || isListSelector(address.selector) || isTranslation(address.selector)) {
            // These exist but are read-only, hence an illegal operation and not an unknown
            // property.
            return kAudioHardwareIllegalOperationError;
        }
        auto responder = systemResponder(address);
        return responder ? responder->setPropertyData(id, address, qualifier, size, data)
                         : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->setPropertyData(id, address, qualifier, size, data) : kAudioHardwareBadObjectError;
}

OSStatus System::getPropertyValue(ObjectID id, const PropertyAddress& address, fnd::Value& outValue,
                                  const fnd::Value& qualifier) const {
    if (id == kAudioObjectSystemObject) {
        // The system object's own properties are served only as bytes through getPropertyData; the
        // value form refuses them.
        if (isOwnScalar(address.selector) || isListSelector(address.selector) || isTranslation(address.selector)) {
            return kAudioHardwareIllegalOperationError;
        }
        auto responder = systemResponder(address);
        return responder ? responder->getPropertyValue(id, address, qualifier, outValue)
                         : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->getPropertyValue(id, address, qualifier, outValue) : kAudioHardwareBadObjectError;
}

OSStatus System::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& value,
                                  const fnd::Value& qualifier) {
    if (id == kAudioObjectSystemObject) {
        if (isOwnScalar(address.selector) || isListSelector(address.selector) || isTranslation(address.selector)) {
            return kAudioHardwareIllegalOperationError;
        }
        auto responder = systemResponder(address);
        return responder ? responder->setPropertyValue(id, address, qualifier, value)
                         : kAudioHardwareUnknownPropertyError;
    }
    auto owner = ownerOf(id);
    return owner ? owner->setPropertyValue(id, address, qualifier, value) : kAudioHardwareBadObjectError;
}

// Reads through getPropertyValue, so it refuses what that refuses. On any failure out keeps its
// old content.
OSStatus System::getPropertyString(ObjectID id, const PropertyAddress& address, std::string& out,
                                   const fnd::Value& qualifier) const {
    fnd::Value value;
    OSStatus status = getPropertyValue(id, address, value, qualifier);
    if (status != kAudioHardwareNoError) {
        return status;
    }
    // The property was read but holds another type, which is reported as an unspecified error.
    if (!value.isString()) {
        return kAudioHardwareUnspecifiedError;
    }
    out = *value.asString();
    return kAudioHardwareNoError;
}

// ---- Listeners.

OSStatus System::addPropertyListener(ObjectID id, const PropertyAddress& address,
                                     std::shared_ptr<fnd::DispatchQueue> queue, const PropertyListenerBlock& block) {
    // An empty block has no function behind it, and calling it on delivery would dereference null.
    if (!block) {
        return kAudioHardwareIllegalOperationError;
    }
    if (!exists(id)) {
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard lock(listenersMutex_);
    // Without a queue the listener goes on a serial one shared by all such listeners. It is made
    // on first need, under the lock, so there is only one.
    if (!queue) {
        if (!ownQueue_) {
            ownQueue_ = fnd::DispatchQueue::serial("hal.listeners");
        }
        queue = ownQueue_;
    }
    auto& list = listeners_[id];
    // Adding the same address, queue and block again succeeds but keeps one entry, so a change is
    // delivered once and one removal ends it.
    for (const auto& r : list) {
        if (r.address == address && r.queue == queue && r.block == block) {
            return kAudioHardwareNoError;
        }
    }
    list.push_back({address, std::move(queue), block, std::make_shared<std::atomic<bool>>(true)});
    return kAudioHardwareNoError;
}

OSStatus System::removePropertyListener(ObjectID id, const PropertyAddress& address,
                                        const std::shared_ptr<fnd::DispatchQueue>& queue,
                                        const PropertyListenerBlock& block) {
    if (!exists(id)) {
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard lock(listenersMutex_);
    // Resolves a null queue as the add did, so a listener added without a queue is removed without
    // one too.
    const auto& wanted = queue ? queue : ownQueue_;
    auto found = listeners_.find(id);
    if (found == listeners_.end()) {
        return kAudioHardwareIllegalOperationError;
    }
    auto& list = found->second;
    auto it = std::find_if(list.begin(), list.end(), [&](const Registration& r) {
        return r.address == address && r.queue == wanted && r.block == block;
    });
    if (it == list.end()) {
        return kAudioHardwareIllegalOperationError;
    }
    // Deliveries still waiting on a queue hold this same flag and will skip the block when they
    // run.
    it->alive->store(false);
    list.erase(it);
    return kAudioHardwareNoError;
}

// Collects the matching registrations under the lock and posts them after it is released. A
// registration gets one delivery with all its matching addresses, not one for each.
void System::propertiesChanged(ObjectID id, const std::vector<PropertyAddress>& addresses) {
    struct Delivery {
        std::shared_ptr<fnd::DispatchQueue> queue;
        PropertyListenerBlock block;
        std::shared_ptr<std::atomic<bool>> alive;
        std::vector<PropertyAddress> matched;
        size_t firstMatch;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(listenersMutex_);
        auto found = listeners_.find(id);
        if (found == listeners_.end()) {
            return;
        }
        for (const auto& r : found->second) {
            std::vector<PropertyAddress> matched;
            // Starts past the last index, so the first match lowers it. For changes {A, B}, a
            // listener on B gets 1 and one on A gets 0, so A's is posted first even if B's was
            // registered earlier. Equal values keep registration order, since the sort is stable.
            size_t firstMatch = addresses.size();
            for (size_t i = 0; i < addresses.size(); ++i) {
                if (r.address.matches(addresses[i])) {
                    firstMatch = std::min(firstMatch, i);
                    matched.push_back(addresses[i]);
                }
            }
            if (!matched.empty()) {
                deliveries.push_back({r.queue, r.block, r.alive, std::move(matched), firstMatch});
            }
        }
    }
    // Listeners hear of changes in the order the changes happened.
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery& a, const Delivery& b) { return a.firstMatch < b.firstMatch; });
    for (auto& d : deliveries) {
        // The delivery owns its block, flag and addresses, so it doesn't depend on the
        // registration still being there.
        d.queue->async([block = std::move(d.block), alive = std::move(d.alive), matched = std::move(d.matched)] {
            // Tested when the delivery runs, not when it is posted, so a removal in between takes
            // effect.
            if (alive->load()) {
                block(matched);
            }
        });
    }
}

// ---- Devices.

OSStatus System::createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) {
    // Set before the checks, so a null proc or an unknown device leaves 0 and not a stale id.
    outID = 0;
    if (proc == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    auto owner = ownerOf(device);
    return owner ? owner->createIOProcID(device, proc, clientData, outID) : kAudioHardwareBadObjectError;
}

OSStatus System::destroyIOProcID(ObjectID device, IOProcID procID) {
    auto owner = ownerOf(device);
    return owner ? owner->destroyIOProcID(device, procID) : kAudioHardwareBadObjectError;
}

OSStatus System::start(ObjectID device, IOProcID procID) {
    auto owner = ownerOf(device);
    return owner ? owner->startDevice(device, procID) : kAudioHardwareBadObjectError;
}

OSStatus System::stop(ObjectID device, IOProcID procID) {
    auto owner = ownerOf(device);
    return owner ? owner->stopDevice(device, procID) : kAudioHardwareBadObjectError;
}

// real-time
OSStatus System::getCurrentTime(ObjectID device, au::TimeStamp& outTime) const noexcept {
    // Reads the route straight from the table: ownerOf would take routesMutex_, and a real-time
    // thread must not wait on a lock.
    Backend* owner = routes_.get(device);
    return owner ? owner->getCurrentTime(device, outTime) : kAudioHardwareBadObjectError;
}

OSStatus System::createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) {
    outDevice = kAudioObjectUnknown;
    if (!description.isDictionary()) {
        return kAudioHardwareIllegalOperationError;
    }
    for (const auto& backend : backends()) {
        OSStatus status = backend->createAggregateDevice(description, outDevice);
        // Unsupported means try the next backend. Any other status, success or error, is final, so
        // a failure in a backend that does support aggregates is not retried elsewhere.
        if (status != kAudioHardwareUnsupportedOperationError) {
            return status;
        }
    }
    // Also the answer when there are no backends at all.
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus System::destroyAggregateDevice(ObjectID device) {
    // Creation searches the backends, but destruction goes by the id's route to the one that owns
    // the device.
    auto owner = ownerOf(device);
    return owner ? owner->destroyAggregateDevice(device) : kAudioHardwareBadObjectError;
}

OSStatus System::createProcessTap(const TapDescription& description, ObjectID& outTap) {
    // Reset first, so the caller sees kAudioObjectUnknown when no backend supports taps.
    outTap = kAudioObjectUnknown;
    for (const auto& backend : backends()) {
        OSStatus status = backend->createProcessTap(description, outTap);
        // The same rule as for aggregate devices: only an unsupported answer passes the request
        // on.
        if (status != kAudioHardwareUnsupportedOperationError) {
            return status;
        }
    }
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus System::destroyProcessTap(ObjectID tap) {
    auto owner = ownerOf(tap);
    return owner ? owner->destroyProcessTap(tap) : kAudioHardwareBadObjectError;
}

} // namespace hal
