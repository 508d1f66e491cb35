#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInIOThread.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace hal {

namespace {

// The plug-in object is the root of a driver's object tree.
constexpr ObjectID kPlugInObject = 1;
constexpr auto kControlPoll = std::chrono::milliseconds(5);
constexpr const char* kErrorDomain = "PlugInHostErrorDomain";

// Standard selectors whose values are handed out by reference, on every kind of object.
bool isStandardReference(PropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyModelName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertySerialNumber:
    case kAudioObjectPropertyFirmwareVersion:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyIcon:
    case kAudioBoxPropertyBoxUID:
    case kAudioPlugInPropertyResourceBundle:
        return true;
    default:
        return false;
    }
}

// Selectors whose values are object ids, as lists or as one id.
bool isIDList(PropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyOwnedObjects:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyDeviceList:
    case kAudioBoxPropertyDeviceList:
    case kAudioDevicePropertyRelatedDevices:
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyControlList:
        return true;
    default:
        return false;
    }
}

bool isSingleID(PropertySelector selector) {
    return selector == kAudioObjectPropertyOwner || selector == kAudioPlugInPropertyTranslateUIDToBox ||
           selector == kAudioPlugInPropertyTranslateUIDToDevice;
}

// Changes after which the host looks for objects it has not seen yet.
bool changesTree(PropertySelector selector) {
    return isIDList(selector) && selector != kAudioDevicePropertyRelatedDevices;
}

// A qualifier as the driver receives it: none, plain bytes, or a reference to the value.
struct Qualifier {
    uint32_t size = 0;
    const void* data = nullptr;
    const fnd::Value* reference = nullptr;
    uint8_t slot[kPlugInReferenceSize] = {};

    explicit Qualifier(const fnd::Value& value) {
        if (value.isNull()) {
            return;
        }
        if (const fnd::Data* bytes = value.asData()) {
            size = static_cast<uint32_t>(bytes->size());
            data = bytes->data();
            return;
        }
        reference = &value;
        std::memcpy(slot, &reference, sizeof(reference));
        size = kPlugInReferenceSize;
        data = slot;
    }
};

OSStatus copyOut(const void* value, uint32_t valueSize, uint32_t& ioSize, void* outData) {
    if (outData == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    if (ioSize < valueSize) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(outData, value, valueSize);
    ioSize = valueSize;
    return kAudioHardwareNoError;
}

int32_t ownProcessID() {
    return static_cast<int32_t>(fnd::Process::currentProcessId());
}

std::string defaultApplicationID() {
    if (auto bundle = fnd::Bundle::main()) {
        if (std::string identifier = bundle->bundleIdentifier(); !identifier.empty()) {
            return identifier;
        }
    }
    return fnd::Paths::lastComponent(fnd::Process::executablePath());
}

} // namespace

// ---- The host interface handed to the driver.

// Lives as long as the process: the driver keeps the pointer it was given for good, and may call it after the host
// is gone (from a queue of its own); such calls find no owner and do nothing.
struct PlugInHost::HostTable {
    PlugInHostInterface interface {};
    std::atomic<PlugInHost*> owner{nullptr};
    std::atomic<int> calls{0};

    // Keeps the owner alive for the length of one call.
    class Call {
    public:
        explicit Call(PlugInHostRef ref) : table_(fromRef(ref)) {
            if (table_ != nullptr) {
                table_->calls.fetch_add(1);
                owner_ = table_->owner.load();
            }
        }
        ~Call() {
            if (table_ != nullptr) {
                table_->calls.fetch_sub(1);
            }
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        PlugInHost* owner() const { return owner_; }

    private:
        HostTable* table_;
        PlugInHost* owner_ = nullptr;
    };

    static HostTable* fromRef(PlugInHostRef ref) {
        // The interface is the table's first member, so the two share an address.
        return ref == nullptr ? nullptr : reinterpret_cast<HostTable*>(const_cast<PlugInHostInterface*>(ref));
    }

    static OSStatus propertiesChanged(PlugInHostRef ref, ObjectID object, uint32_t count,
                                      const PropertyAddress* addresses) {
        Call call(ref);
        if (call.owner() != nullptr && (addresses != nullptr || count == 0)) {
            call.owner()->driverPropertiesChanged(object, count, addresses);
        }
        return kAudioHardwareNoError;
    }
    static OSStatus copyFromStorage(PlugInHostRef ref, const char* key, fnd::Value* out) {
        Call call(ref);
        return call.owner() ? call.owner()->copyFromStorage(key, out) : kAudioHardwareNotRunningError;
    }
    static OSStatus writeToStorage(PlugInHostRef ref, const char* key, const fnd::Value* value) {
        Call call(ref);
        return call.owner() ? call.owner()->writeToStorage(key, value) : kAudioHardwareNotRunningError;
    }
    static OSStatus requestConfigurationChange(PlugInHostRef ref, ObjectID device, uint64_t action, void* info) {
        Call call(ref);
        if (call.owner() == nullptr) {
            return kAudioHardwareNotRunningError;
        }
        call.owner()->requestConfigurationChange(device, action, info);
        return kAudioHardwareNoError;
    }
    static uint64_t hostTime(PlugInHostRef ref) {
        Call call(ref);
        return call.owner() ? call.owner()->hostTime() : PlugInIOThread::monotonicNow();
    }
};

namespace {

// Host tables and the drivers already initialized, for the life of the process.
struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<PlugInHost::HostTable>> tables;
    std::set<PlugInDriverRef> initialized;
};

// Never destroyed: a driver may call its host table from a thread of its own until the process has ended.
Registry& registry() {
    static Registry& r = *std::make_unique<Registry>().release();
    return r;
}

} // namespace

// ---- A device of the driver, as the host runs it.

struct PlugInHost::Device {
    ObjectID plugInID = kAudioObjectUnknown;
    ObjectID id = kAudioObjectUnknown;
    uint32_t bufferFrames = 512;
    uint32_t ringFrames = 0;
    uint32_t ownClient = 0;
    std::unique_ptr<PlugInDeviceIO> io;
    std::unique_ptr<PlugInIOThread> thread;
};

// Stops every device's I/O thread (real-time mode) or holds off manual cycles for as long as it lives.
class PlugInHost::Pause {
public:
    explicit Pause(PlugInHost& host) : host_(host), pauseLock_(host.pauseMutex_) {
        if (host_.options_.clockMode == ClockMode::Manual) {
            cycleLock_ = std::unique_lock(host_.cycleMutex_);
        } else {
            host_.stopThreads(stopped_);
        }
    }
    ~Pause() {
        if (host_.options_.clockMode == ClockMode::RealTime) {
            host_.restartThreads(stopped_);
        }
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    PlugInHost& host_;
    std::unique_lock<std::recursive_mutex> pauseLock_;
    std::unique_lock<std::mutex> cycleLock_;
    std::vector<std::shared_ptr<Device>> stopped_;
};

// ---- Creation.

fnd::Expected<std::shared_ptr<PlugInHost>> PlugInHost::load(const std::string& bundlePath, Options options) {
    auto plugIn = PlugInLoader::load(bundlePath);
    if (!plugIn) {
        return plugIn.error();
    }
    return make(std::move(plugIn.value()), std::move(options));
}

fnd::Expected<std::shared_ptr<PlugInHost>> PlugInHost::make(LoadedPlugIn plugIn, Options options) {
    if (plugIn.driver == nullptr || *plugIn.driver == nullptr) {
        return fnd::Error::make(kErrorDomain, 1, "No driver to host");
    }
    options.bufferFrameSize = std::clamp(options.bufferFrameSize, kMinimumBufferFrameSize, kMaximumBufferFrameSize);
    {
        std::lock_guard lock(registry().mutex);
        if (!registry().initialized.insert(plugIn.driver).second) {
            return fnd::Error::make(kErrorDomain, 2, "The driver of " + plugIn.bundlePath + " is hosted already");
        }
    }
    auto host = std::make_shared<PlugInHost>(Token{}, std::move(plugIn), std::move(options));
    if (OSStatus status = host->initializeDriver(); status != kAudioHardwareNoError) {
        return fnd::Error::make(kErrorDomain, status,
                                "The driver of " + host->plugIn_.bundlePath + " failed to initialize");
    }
    return host;
}

PlugInHost::PlugInHost(Token, LoadedPlugIn plugIn, Options options)
    : plugIn_(std::move(plugIn)), options_(std::move(options)) {
    storage_ = std::make_unique<PlugInStorage>(
        options_.storagePath.empty() ? PlugInStorage::defaultPath(plugIn_.identifier) : options_.storagePath);
    auto table = std::make_unique<HostTable>();
    table->interface.PropertiesChanged = &HostTable::propertiesChanged;
    table->interface.CopyFromStorage = &HostTable::copyFromStorage;
    table->interface.WriteToStorage = &HostTable::writeToStorage;
    table->interface.RequestDeviceConfigurationChange = &HostTable::requestConfigurationChange;
    table->interface.HostTime = &HostTable::hostTime;
    table->owner.store(this);
    table_ = table.get();
    {
        std::lock_guard lock(registry().mutex);
        registry().tables.push_back(std::move(table));
    }
    control_ = std::thread([this] { controlLoop(); });
}

PlugInHost::~PlugInHost() {
    attach(nullptr);
    {
        std::lock_guard lock(controlMutex_);
        stopping_ = true;
    }
    controlWake_.notify_all();
    flushed_.notify_all();
    if (control_.joinable()) {
        control_.join();
    }
    table_->owner.store(nullptr);
    while (table_->calls.load() != 0) {
        std::this_thread::yield();
    }
}

OSStatus PlugInHost::initializeDriver() {
    const PlugInDriverInterface& d = **plugIn_.driver;
    if (d.Initialize == nullptr) {
        return kAudioHardwareUnspecifiedError;
    }
    return d.Initialize(plugIn_.driver, &table_->interface);
}

void PlugInHost::install(System& system) {
    {
        std::lock_guard lock(mutex_);
        system_ = &system;
    }
    system.addBackend(std::shared_ptr<PlugInHost>(shared_from_this()));
}

void PlugInHost::uninstall() {
    System* system = nullptr;
    {
        std::lock_guard lock(mutex_);
        system = system_;
    }
    if (system != nullptr) {
        system->removeBackend(*this);
    }
    std::lock_guard lock(mutex_);
    system_ = nullptr;
}

// ---- Joining and leaving the device layer.

void PlugInHost::attach(Host* host) {
    if (host != nullptr) {
        std::lock_guard lock(mutex_);
        host_ = host;
        discover();
        return;
    }
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<ClientRecord> clients;
    {
        std::lock_guard lock(mutex_);
        if (host_ == nullptr) {
            return;
        }
        for (auto& [id, device] : devices_) {
            devices.push_back(device);
        }
        for (auto& [id, client] : clients_) {
            clients.push_back(client);
        }
    }
    {
        Pause pause(*this);
        for (auto& device : devices) {
            device->io->stopClock();
        }
    }
    std::vector<std::unique_ptr<PlugInIOThread>> threads;
    {
        std::lock_guard lock(mutex_);
        for (auto& device : devices) {
            threads.push_back(std::move(device->thread));
        }
    }
    threads.clear();
    const PlugInDriverInterface& d = **plugIn_.driver;
    for (const auto& client : clients) {
        auto device = deviceFor(client.device);
        if (!device) {
            continue;
        }
        if (client.ioStarted) {
            d.StopIO(plugIn_.driver, device->plugInID, client.id);
        }
        PlugInClientInfo info{client.id, client.processID, true, client.applicationID.c_str()};
        d.RemoveDeviceClient(plugIn_.driver, device->plugInID, &info);
    }
    flush();
    std::lock_guard lock(mutex_);
    for (const auto& [plugInID, id] : toDeviceLayer_) {
        host_->releaseObjectID(id);
    }
    for (const auto& [id, device] : devices_) {
        deviceTable_.set(id, nullptr);
    }
    toDeviceLayer_.clear();
    toPlugIn_.clear();
    clients_.clear();
    // Kept, not freed: a render thread that looked a device up a moment ago still reads valid memory.
    for (auto& [id, device] : devices_) {
        retired_.push_back(device);
    }
    devices_.clear();
    host_ = nullptr;
}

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

std::shared_ptr<PlugInHost::Device> PlugInHost::deviceFor(ObjectID id) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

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

template <typename T> bool PlugInHost::driverGet(ObjectID object, const PropertyAddress& address, T& out) const {
    uint32_t size = sizeof(T);
    T value{};
    if (driverGetBytes(object, address, fnd::Value(), size, &value) != kAudioHardwareNoError || size != sizeof(T)) {
        return false;
    }
    out = value;
    return true;
}

OSStatus PlugInHost::driverGetBytes(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                                    uint32_t& ioSize, void* outData) const {
    Qualifier q(qualifier);
    uint32_t written = 0;
    OSStatus status = (*plugIn_.driver)
                          ->GetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, ioSize,
                                            &written, outData);
    if (status == kAudioHardwareNoError) {
        ioSize = std::min(written, ioSize);
    }
    return status;
}

OSStatus PlugInHost::driverGetValue(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                                    fnd::Value& outValue) const {
    fnd::Value value;
    fnd::Value* target = &value;
    uint8_t slot[kPlugInReferenceSize] = {};
    std::memcpy(slot, &target, sizeof(target));
    uint32_t size = kPlugInReferenceSize;
    OSStatus status = driverGetBytes(object, address, qualifier, size, slot);
    if (status == kAudioHardwareNoError) {
        outValue = std::move(value);
    }
    return status;
}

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
    streams.resize(size / sizeof(ObjectID));
    return streams;
}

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
    if (host_ == nullptr) {
        return;
    }
    const PlugInDriverInterface& d = **plugIn_.driver;
    std::vector<ObjectID> pending{kPlugInObject};
    std::set<ObjectID> seen;
    while (!pending.empty()) {
        const ObjectID object = pending.back();
        pending.pop_back();
        if (object == kAudioObjectUnknown || !seen.insert(object).second) {
            continue;
        }
        if (toDeviceLayer_.count(object) == 0) {
            const ObjectID id = host_->newObjectID(*this);
            if (id == kAudioObjectUnknown) {
                return;
            }
            toDeviceLayer_[object] = id;
            toPlugIn_[id] = object;
            readCustomTypes(object);
            ClassID objectClass = 0;
            if (driverGet(object, {kAudioObjectPropertyClass}, objectClass) && objectClass == kAudioDeviceClassID) {
                auto device = std::make_shared<Device>();
                device->plugInID = object;
                device->id = id;
                device->bufferFrames = options_.bufferFrameSize;
                device->io = std::make_unique<PlugInDeviceIO>(plugIn_.driver, object, id);
                bool reads = false;
                bool mixes = false;
                bool inPlace = false;
                d.WillDoIOOperation(plugIn_.driver, object, 0, kPlugInIOOperationReadInput, &reads, &inPlace);
                d.WillDoIOOperation(plugIn_.driver, object, 0, kPlugInIOOperationMixOutput, &mixes, &inPlace);
                device->io->setOperations(reads, mixes);
                refreshLayout(*device);
                devices_[id] = device;
                deviceTable_.set(id, device.get());
            }
        }
        for (PropertySelector selector :
             {kAudioObjectPropertyOwnedObjects, kAudioPlugInPropertyBoxList, kAudioPlugInPropertyDeviceList,
              kAudioBoxPropertyDeviceList, kAudioDevicePropertyStreams, kAudioObjectPropertyControlList}) {
            const PropertyAddress address{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
            uint32_t size = 0;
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
    PlugInDeviceIO::Layout layout;
    layout.frames = device.bufferFrames;
    double rate = 0;
    if (driverGet(device.plugInID, {kAudioDevicePropertyNominalSampleRate}, rate) && rate > 0) {
        layout.sampleRate = rate;
    }
    uint32_t ring = 0;
    if (driverGet(device.plugInID, {kAudioDevicePropertyZeroTimeStampPeriod}, ring)) {
        device.ringFrames = ring;
    }
    for (bool input : {true, false}) {
        const auto streams =
            streamsOf(device.plugInID, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
        if (streams.empty()) {
            continue;
        }
        au::StreamDescription format;
        if (!driverGet(streams.front(), {kAudioStreamPropertyVirtualFormat}, format)) {
            continue;
        }
        (input ? layout.inputStream : layout.outputStream) = streams.front();
        (input ? layout.inputChannels : layout.outputChannels) = format.channelsPerFrame;
    }
    device.io->setLayout(layout);
}

bool PlugInHost::isReference(PropertySelector selector) const {
    std::lock_guard lock(mutex_);
    return isStandardReference(selector) || referenceSelectors_.count(selector) > 0;
}

// Turns the driver's ids in a value into device-layer ids: entries of lists without one are dropped, a single id
// without one becomes 0.
void PlugInHost::translateIDs(PropertySelector selector, uint32_t& ioSize, void* data) const {
    const bool list = isIDList(selector);
    if ((!list && !isSingleID(selector)) || data == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto* ids = static_cast<ObjectID*>(data);
    const uint32_t count = ioSize / sizeof(ObjectID);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = toDeviceLayer_.find(ids[i]);
        const ObjectID id = it == toDeviceLayer_.end() ? kAudioObjectUnknown : it->second;
        if (!list || id != kAudioObjectUnknown) {
            ids[kept++] = id;
        }
    }
    ioSize = kept * sizeof(ObjectID);
}

// ---- The host interface.

void PlugInHost::driverPropertiesChanged(ObjectID object, uint32_t count, const PropertyAddress* addresses) noexcept {
    for (uint32_t first = 0; first < count; first += 4) {
        Notice notice{};
        notice.object = object;
        notice.count = std::min<uint32_t>(4, count - first);
        std::copy(addresses + first, addresses + first + notice.count, notice.addresses);
        // A full queue drops the notice: listeners then miss one change rather than the cycle waiting.
        notices_.push(notice);
    }
    // A cycle never waits on the control thread's lock; the control thread looks at the queue often enough.
    if (PlugInDeviceIO::current() == nullptr) {
        wakeControl();
    }
}

OSStatus PlugInHost::copyFromStorage(const char* key, fnd::Value* out) {
    if (key == nullptr || out == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    *out = storage_->copy(key);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::writeToStorage(const char* key, const fnd::Value* value) {
    if (key == nullptr || value == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    return storage_->write(key, *value) ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
}

void PlugInHost::requestConfigurationChange(ObjectID device, uint64_t action, void* info) {
    {
        std::lock_guard lock(controlMutex_);
        requests_.push_back({device, action, info});
    }
    controlWake_.notify_one();
}

// ---- The control thread.

void PlugInHost::wakeControl() {
    controlSignal_.store(true, std::memory_order_release);
    controlWake_.notify_one();
}

void PlugInHost::flush() {
    std::unique_lock lock(controlMutex_);
    if (stopping_ || std::this_thread::get_id() == control_.get_id()) {
        return;
    }
    const uint64_t ticket = ++flushRequested_;
    controlWake_.notify_one();
    flushed_.wait(lock, [&] { return flushDone_ >= ticket || stopping_; });
}

void PlugInHost::controlLoop() {
    std::unique_lock lock(controlMutex_);
    while (!stopping_) {
        controlWake_.wait_for(lock, kControlPoll, [&] {
            return stopping_ || !requests_.empty() || flushRequested_ > flushDone_ ||
                   controlSignal_.exchange(false, std::memory_order_acq_rel);
        });
        const uint64_t target = flushRequested_;
        std::deque<ConfigurationRequest> requests;
        requests.swap(requests_);
        lock.unlock();
        drainNotices();
        for (const auto& request : requests) {
            performConfigurationChange(request);
            drainNotices();
        }
        lock.lock();
        flushDone_ = std::max(flushDone_, target);
        flushed_.notify_all();
    }
}

void PlugInHost::drainNotices() {
    Notice notice{};
    while (notices_.pop(notice)) {
        deliver(notice.object, std::vector<PropertyAddress>(notice.addresses, notice.addresses + notice.count));
    }
}

void PlugInHost::deliver(ObjectID plugInObject, std::vector<PropertyAddress> addresses) {
    std::lock_guard lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    const bool tree = std::any_of(addresses.begin(), addresses.end(),
                                  [](const PropertyAddress& a) { return changesTree(a.selector); });
    if (tree) {
        discover();
    }
    auto it = toDeviceLayer_.find(plugInObject);
    if (it == toDeviceLayer_.end()) {
        return;
    }
    const bool devicesChanged =
        plugInObject == kPlugInObject && std::any_of(addresses.begin(), addresses.end(), [](const PropertyAddress& a) {
            return a.selector == kAudioPlugInPropertyDeviceList;
        });
    host_->propertiesChanged(it->second, addresses);
    if (devicesChanged) {
        host_->propertiesChanged(kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}});
    }
}

void PlugInHost::report(ObjectID id, std::vector<PropertyAddress> addresses) {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr && id != kAudioObjectUnknown) {
        host_->propertiesChanged(id, addresses);
    }
}

void PlugInHost::performConfigurationChange(const ConfigurationRequest& request) {
    auto device = deviceForPlugIn(request.device);
    const PlugInDriverInterface& d = **plugIn_.driver;
    {
        Pause pause(*this);
        if (d.PerformDeviceConfigurationChange(plugIn_.driver, request.device, request.action, request.info) !=
            kAudioHardwareNoError) {
            return;
        }
        if (!device) {
            return;
        }
        refreshLayout(*device);
        // The clock may have changed its rate: cycles go on from where the new clock stands.
        if (device->io->isRunning()) {
            device->io->startClock(hostTime());
        }
    }
    report(device->id, {{kAudioDevicePropertyNominalSampleRate},
                        {kAudioDevicePropertyZeroTimeStampPeriod},
                        {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput},
                        {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput},
                        {kAudioDevicePropertyPreferredChannelLayout, kAudioObjectPropertyScopeInput},
                        {kAudioDevicePropertyPreferredChannelLayout, kAudioObjectPropertyScopeOutput}});
    const auto layout = device->io->layout();
    for (ObjectID stream : {layout.inputStream, layout.outputStream}) {
        if (stream != kAudioObjectUnknown) {
            report(objectID(stream), {{kAudioStreamPropertyVirtualFormat}, {kAudioStreamPropertyPhysicalFormat}});
        }
    }
}

// ---- Properties the host answers itself.

bool PlugInHost::hostHas(const Device&, const PropertyAddress& address) const {
    switch (address.selector) {
    case kAudioDevicePropertyDeviceName:
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyBufferFrameSizeRange:
        return true;
    case kAudioDevicePropertyStreamConfiguration:
        return address.scope == kAudioObjectPropertyScopeInput || address.scope == kAudioObjectPropertyScopeOutput;
    default:
        return false;
    }
}

OSStatus PlugInHost::hostGet(const Device& device, const PropertyAddress& address, uint32_t& ioSize, void* outData) {
    switch (address.selector) {
    case kAudioDevicePropertyDeviceName: {
        fnd::Value name;
        driverGetValue(device.plugInID, {kAudioObjectPropertyName}, fnd::Value(), name);
        const std::string text = name.stringValue();
        if (outData == nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        if (ioSize == 0) {
            return kAudioHardwareBadPropertySizeError;
        }
        // A C string cut to the room given, always terminated.
        const uint32_t n = std::min(static_cast<uint32_t>(text.size() + 1), ioSize);
        std::memcpy(outData, text.c_str(), n);
        static_cast<char*>(outData)[n - 1] = '\0';
        ioSize = n;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyBufferFrameSize: {
        const uint32_t frames = device.bufferFrames;
        return copyOut(&frames, sizeof(frames), ioSize, outData);
    }
    case kAudioDevicePropertyBufferFrameSizeRange: {
        const ValueRange range{kMinimumBufferFrameSize, kMaximumBufferFrameSize};
        return copyOut(&range, sizeof(range), ioSize, outData);
    }
    case kAudioDevicePropertyStreamConfiguration: {
        std::vector<uint32_t> channels;
        for (ObjectID stream : streamsOf(device.plugInID, address.scope)) {
            au::StreamDescription format;
            if (driverGet(stream, {kAudioStreamPropertyVirtualFormat}, format)) {
                channels.push_back(format.channelsPerFrame);
            }
        }
        const auto bytes = StreamConfiguration(channels).toBytes();
        return copyOut(bytes.data(), static_cast<uint32_t>(bytes.size()), ioSize, outData);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus PlugInHost::hostSet(Device& device, const PropertyAddress& address, uint32_t size, const void* data) {
    if (address.selector != kAudioDevicePropertyBufferFrameSize) {
        return kAudioHardwareIllegalOperationError;
    }
    uint32_t frames = 0;
    if (data == nullptr || size != sizeof(frames)) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(&frames, data, sizeof(frames));
    if (frames < kMinimumBufferFrameSize || frames > kMaximumBufferFrameSize) {
        return kAudioHardwareIllegalOperationError;
    }
    if (PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    if (frames == device.bufferFrames) {
        return kAudioHardwareNoError;
    }
    {
        Pause pause(*this);
        device.bufferFrames = frames;
        refreshLayout(device);
    }
    report(device.id, {{kAudioDevicePropertyBufferFrameSize}});
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::systemGet(const PropertyAddress& address, const fnd::Value& qualifier, uint32_t& ioSize,
                               void* outData) {
    if (address.selector == kAudioHardwarePropertyDevices) {
        std::vector<ObjectID> devices(16);
        uint32_t size = static_cast<uint32_t>(devices.size() * sizeof(ObjectID));
        if (driverGetBytes(kPlugInObject, {kAudioPlugInPropertyDeviceList}, fnd::Value(), size, devices.data()) !=
            kAudioHardwareNoError) {
            size = 0;
        }
        translateIDs(kAudioPlugInPropertyDeviceList, size, devices.data());
        if (outData == nullptr) {
            ioSize = size;
            return kAudioHardwareNoError;
        }
        ioSize =
            std::min(ioSize / static_cast<uint32_t>(sizeof(ObjectID)) * static_cast<uint32_t>(sizeof(ObjectID)), size);
        std::memcpy(outData, devices.data(), ioSize);
        return kAudioHardwareNoError;
    }
    if (address.selector == kAudioHardwarePropertyTranslateUIDToDevice ||
        address.selector == kAudioHardwarePropertyDeviceForUID) {
        ObjectID found = kAudioObjectUnknown;
        uint32_t size = sizeof(found);
        if (driverGetBytes(kPlugInObject, {kAudioPlugInPropertyTranslateUIDToDevice}, qualifier, size, &found) !=
                kAudioHardwareNoError ||
            size != sizeof(found)) {
            found = kAudioObjectUnknown;
        }
        translateIDs(kAudioPlugInPropertyTranslateUIDToDevice, size, &found);
        return copyOut(&found, sizeof(found), ioSize, outData);
    }
    return kAudioHardwareUnknownPropertyError;
}

// ---- Backend: properties.

bool PlugInHost::hasProperty(ObjectID id, const PropertyAddress& address) {
    if (id == kAudioObjectSystemObject) {
        return false;
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return false;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        return true;
    }
    return (*plugIn_.driver)->HasProperty(plugIn_.driver, object, ownProcessID(), &address);
}

OSStatus PlugInHost::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        outSettable = address.selector == kAudioDevicePropertyBufferFrameSize;
        return kAudioHardwareNoError;
    }
    bool settable = false;
    OSStatus status =
        (*plugIn_.driver)->IsPropertySettable(plugIn_.driver, object, ownProcessID(), &address, &settable);
    if (status == kAudioHardwareNoError) {
        outSettable = settable;
    }
    return status;
}

OSStatus PlugInHost::getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                         uint32_t& outSize) {
    if (id == kAudioObjectSystemObject) {
        if (address.selector != kAudioHardwarePropertyDevices) {
            return kAudioHardwareUnknownPropertyError;
        }
        return systemGet(address, qualifier, outSize, nullptr);
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        std::vector<uint8_t> room(StreamConfiguration::byteSize(8) + 256);
        uint32_t size = static_cast<uint32_t>(room.size());
        OSStatus status = hostGet(*device, address, size, room.data());
        if (status == kAudioHardwareNoError) {
            outSize = size;
        }
        return status;
    }
    Qualifier q(qualifier);
    uint32_t size = 0;
    OSStatus status =
        (*plugIn_.driver)->GetPropertyDataSize(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, &size);
    if (status == kAudioHardwareNoError) {
        outSize = size;
    }
    return status;
}

OSStatus PlugInHost::getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t& ioSize, void* outData) {
    if (id == kAudioObjectSystemObject) {
        return outData == nullptr ? kAudioHardwareIllegalOperationError
                                  : systemGet(address, qualifier, ioSize, outData);
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        return hostGet(*device, address, ioSize, outData);
    }
    if (isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    OSStatus status = driverGetBytes(object, address, qualifier, ioSize, outData);
    if (status == kAudioHardwareNoError) {
        translateIDs(address.selector, ioSize, outData);
    }
    return status;
}

OSStatus PlugInHost::getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      fnd::Value& outValue) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); (device && hostHas(*device, address)) || !isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    return driverGetValue(object, address, qualifier, outValue);
}

OSStatus PlugInHost::setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t size, const void* data) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        return hostSet(*device, address, size, data);
    }
    if (isReference(address.selector)) {
        // Bytes are never taken for a reference; a size too small for one still gets the driver's own answer.
        if (size >= kPlugInReferenceSize) {
            return kAudioHardwareIllegalOperationError;
        }
        data = nullptr;
    }
    Qualifier q(qualifier);
    return (*plugIn_.driver)
        ->SetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, size, data);
}

OSStatus PlugInHost::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      const fnd::Value& value) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); (device && hostHas(*device, address)) || !isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    const fnd::Value* reference = &value;
    uint8_t slot[kPlugInReferenceSize] = {};
    std::memcpy(slot, &reference, sizeof(reference));
    Qualifier q(qualifier);
    return (*plugIn_.driver)
        ->SetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, kPlugInReferenceSize, slot);
}

// ---- Clients.

uint32_t PlugInHost::addClient(ObjectID deviceID, int32_t processID, const std::string& applicationID) {
    auto device = deviceFor(deviceID);
    if (!device || PlugInDeviceIO::current() != nullptr) {
        return 0;
    }
    Pause pause(*this);
    std::lock_guard lock(mutex_);
    const uint32_t id = nextClientID_;
    PlugInClientInfo info{id, processID, true, applicationID.empty() ? nullptr : applicationID.c_str()};
    if (!device->io->addClient(id)) {
        return 0;
    }
    if ((*plugIn_.driver)->AddDeviceClient(plugIn_.driver, device->plugInID, &info) != kAudioHardwareNoError) {
        device->io->removeClient(id);
        return 0;
    }
    ++nextClientID_;
    clients_[id] = {id, processID, applicationID, deviceID, false};
    return id;
}

void PlugInHost::removeClient(uint32_t clientID) {
    if (PlugInDeviceIO::current() != nullptr) {
        return;
    }
    ClientRecord client;
    {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(clientID);
        if (it == clients_.end()) {
            return;
        }
        client = it->second;
    }
    auto device = deviceFor(client.device);
    if (!device) {
        return;
    }
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        device->io->removeClient(clientID);
        if (!device->io->anyProcStarted()) {
            device->io->stopClock();
        }
        const PlugInDriverInterface& d = **plugIn_.driver;
        if (clients_[clientID].ioStarted) {
            d.StopIO(plugIn_.driver, device->plugInID, clientID);
        }
        PlugInClientInfo info{clientID, client.processID, true,
                              client.applicationID.empty() ? nullptr : client.applicationID.c_str()};
        d.RemoveDeviceClient(plugIn_.driver, device->plugInID, &info);
        clients_.erase(clientID);
        if (device->ownClient == clientID) {
            device->ownClient = 0;
        }
    }
}

uint32_t PlugInHost::ownClient(Device& device) {
    {
        std::lock_guard lock(mutex_);
        if (device.ownClient != 0) {
            return device.ownClient;
        }
    }
    const uint32_t id = addClient(device.id, ownProcessID(),
                                  options_.applicationID.empty() ? defaultApplicationID() : options_.applicationID);
    std::lock_guard lock(mutex_);
    device.ownClient = id;
    return id;
}

OSStatus PlugInHost::createClientIOProcID(uint32_t clientID, IOProc proc, void* clientData, IOProcID& outID) {
    outID = 0;
    if (proc == nullptr || PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(clientID);
        if (it == clients_.end()) {
            return kAudioHardwareBadObjectError;
        }
        auto found = devices_.find(it->second.device);
        if (found == devices_.end()) {
            return kAudioHardwareBadObjectError;
        }
        device = found->second;
    }
    Pause pause(*this);
    std::lock_guard lock(mutex_);
    outID = device->io->addProc(clientID, proc, clientData);
    return outID != 0 ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

// ---- Backend: I/O procedures.

OSStatus PlugInHost::createIOProcID(ObjectID deviceID, IOProc proc, void* clientData, IOProcID& outID) {
    outID = 0;
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    const uint32_t client = ownClient(*device);
    if (client == 0) {
        return kAudioHardwareIllegalOperationError;
    }
    return createClientIOProcID(client, proc, clientData, outID);
}

OSStatus PlugInHost::destroyIOProcID(ObjectID deviceID, IOProcID procID) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    if (!device->io->hasProc(procID)) {
        return kAudioHardwareIllegalOperationError;
    }
    if (PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    stopDevice(deviceID, procID);
    Pause pause(*this);
    std::lock_guard lock(mutex_);
    device->io->removeProc(procID);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::startDevice(ObjectID deviceID, IOProcID procID) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    std::unique_ptr<PlugInIOThread> finished;
    {
        // A thread left from the last run (stopped from inside its own cycle) ends before the clock starts again.
        std::lock_guard lock(mutex_);
        if (device->thread && !device->io->isRunning() && !device->thread->isCurrent()) {
            finished = std::move(device->thread);
        }
    }
    finished.reset();
    {
        std::lock_guard lock(mutex_);
        const uint32_t client = device->io->clientOfProc(procID);
        if (client == 0) {
            return kAudioHardwareIllegalOperationError;
        }
        if (device->io->startedProcsOfClient(client) == 0 || !clients_[client].ioStarted) {
            if (!clients_[client].ioStarted) {
                if (OSStatus status = (*plugIn_.driver)->StartIO(plugIn_.driver, device->plugInID, client);
                    status != kAudioHardwareNoError) {
                    return status;
                }
                clients_[client].ioStarted = true;
            }
        }
        const bool wasRunning = device->io->isRunning();
        device->io->setProcStarted(procID, true);
        if (!wasRunning) {
            device->io->startClock(hostTime());
        }
        if (options_.clockMode == ClockMode::RealTime) {
            if (device->thread && device->thread->hasFinished()) {
                finished = std::move(device->thread);
            }
            if (!device->thread) {
                device->thread = std::make_unique<PlugInIOThread>(*device->io);
            }
        }
    }
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::stopDevice(ObjectID deviceID, IOProcID procID) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    std::unique_ptr<PlugInIOThread> thread;
    {
        std::lock_guard lock(mutex_);
        const uint32_t client = device->io->clientOfProc(procID);
        if (client == 0) {
            return kAudioHardwareIllegalOperationError;
        }
        device->io->setProcStarted(procID, false);
        if (device->io->startedProcsOfClient(client) == 0 && clients_[client].ioStarted) {
            (*plugIn_.driver)->StopIO(plugIn_.driver, device->plugInID, client);
            clients_[client].ioStarted = false;
        }
        if (!device->io->anyProcStarted()) {
            device->io->stopClock();
            // From inside a cycle the thread ends by itself once the cycle is over.
            if (device->thread && !device->thread->isCurrent()) {
                thread = std::move(device->thread);
            }
        }
    }
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::getCurrentTime(ObjectID deviceID, au::TimeStamp& outTime) noexcept {
    const Device* device = deviceTable_.get(deviceID);
    if (device == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    return device->io->currentTime(hostTime(), outTime);
}

void PlugInHost::stopThreads(std::vector<std::shared_ptr<Device>>& stopped) {
    std::vector<std::unique_ptr<PlugInIOThread>> threads;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, device] : devices_) {
            if (device->thread) {
                threads.push_back(std::move(device->thread));
                stopped.push_back(device);
            }
        }
    }
    threads.clear();
}

void PlugInHost::restartThreads(const std::vector<std::shared_ptr<Device>>& devices) {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices) {
        if (!device->thread && device->io->isRunning() && device->io->anyProcStarted()) {
            device->thread = std::make_unique<PlugInIOThread>(*device->io);
        }
    }
}

// ---- Time.

uint64_t PlugInHost::hostTime() const {
    return options_.clockMode == ClockMode::Manual ? manualTime_.load(std::memory_order_acquire)
                                                   : PlugInIOThread::monotonicNow();
}

void PlugInHost::advance(double seconds) {
    if (seconds > 0) {
        advanceTo(hostTime() + static_cast<uint64_t>(seconds * 1e9));
    }
}

void PlugInHost::advanceTo(uint64_t target) {
    if (options_.clockMode != ClockMode::Manual || PlugInDeviceIO::current() != nullptr) {
        return;
    }
    {
        std::unique_lock cycles(cycleMutex_);
        for (;;) {
            std::shared_ptr<Device> next;
            {
                std::lock_guard lock(mutex_);
                for (const auto& [id, device] : devices_) {
                    if (device->io->isRunning() && device->io->anyProcStarted() &&
                        device->io->nextCycleHostTime() <= target &&
                        (!next || device->io->nextCycleHostTime() < next->io->nextCycleHostTime())) {
                        next = device;
                    }
                }
            }
            if (!next) {
                break;
            }
            const uint64_t due = next->io->nextCycleHostTime();
            if (due > manualTime_.load()) {
                manualTime_.store(due, std::memory_order_release);
            }
            next->io->runCycle();
        }
        if (target > manualTime_.load()) {
            manualTime_.store(target, std::memory_order_release);
        }
    }
    wakeControl();
}

bool PlugInHost::runCycles(ObjectID deviceID, uint32_t count) {
    auto device = deviceFor(deviceID);
    if (!device || options_.clockMode != ClockMode::Manual) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!device->io->isRunning() || !device->io->anyProcStarted()) {
            return false;
        }
        advanceTo(device->io->nextCycleHostTime());
    }
    return true;
}

uint64_t PlugInHost::cycleCount(ObjectID deviceID) const {
    auto device = deviceFor(deviceID);
    return device ? device->io->cycles() : 0;
}

} // namespace hal
