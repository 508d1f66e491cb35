#include "platform/audio/hal/sim/SimulatedBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/sim/IOThread.h"
#include "platform/audio/hal/sim/SimulatedDevice.h"
#include "platform/audio/hal/sim/SimulatedProcess.h"
#include "platform/audio/hal/sim/SimulatedTap.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.sim";
constexpr const char* kErrorDomain = "hal.SimulatedBackend";
// The simulated host clock starts at one second, so that host times before a device's start stay positive.
constexpr uint64_t kManualHostStart = 1000000000ull;

bool isDefaultRole(PropertySelector selector) {
    return selector == kAudioHardwarePropertyDefaultOutputDevice ||
           selector == kAudioHardwarePropertyDefaultInputDevice ||
           selector == kAudioHardwarePropertyDefaultSystemOutputDevice;
}

bool isSystemSelector(PropertySelector selector) {
    return isDefaultRole(selector) || selector == kAudioHardwarePropertyDevices ||
           selector == kAudioHardwarePropertyProcessObjectList || selector == kAudioHardwarePropertyTapList ||
           selector == kAudioHardwarePropertyDeviceForUID || selector == kAudioHardwarePropertyTranslateUIDToDevice ||
           selector == kAudioHardwarePropertyTranslateUIDToTap ||
           selector == kAudioHardwarePropertyTranslatePIDToProcessObject;
}

std::vector<std::string> uidsOf(const fnd::Value& list) {
    std::vector<std::string> uids;
    if (!list.isArray()) {
        return uids;
    }
    for (const auto& entry : *list.asArray()) {
        const fnd::Value& uid = entry.isDictionary() ? entry[kAudioSubDeviceUIDKey] : entry;
        if (uid.isString()) {
            uids.push_back(*uid.asString());
        }
    }
    return uids;
}

fnd::Value uidEntries(const std::vector<std::string>& uids) {
    fnd::Value list = fnd::Value::array();
    for (const auto& uid : uids) {
        list.push_back(fnd::Value{{kAudioSubDeviceUIDKey, uid}});
    }
    return list;
}

} // namespace

// Stops every I/O thread of the back end for the lifetime of the object (outermost pause only) and starts the
// threads of the devices that run afterwards. Taken before mutex_, so that a waiting pause never holds the lock an
// I/O procedure may need to finish its cycle.
class SimulatedBackend::Pause {
public:
    explicit Pause(SimulatedBackend& backend) : backend_(backend) {
        backend_.structureMutex_.lock();
        if (backend_.pauseDepth_++ == 0 && backend_.mode_ == ClockMode::RealTime) {
            std::vector<std::unique_ptr<IOThread>> threads;
            {
                std::lock_guard lock(backend_.mutex_);
                for (auto& [id, device] : backend_.devices_) {
                    if (device->thread()) {
                        threads.push_back(std::move(device->thread()));
                    }
                }
            }
            threads.clear();
        }
    }
    ~Pause() {
        if (--backend_.pauseDepth_ == 0 && backend_.mode_ == ClockMode::RealTime) {
            std::lock_guard lock(backend_.mutex_);
            for (auto& [id, device] : backend_.devices_) {
                if (device->io().isRunning() && !device->thread()) {
                    backend_.startThread(*device);
                }
            }
        }
        backend_.structureMutex_.unlock();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    SimulatedBackend& backend_;
};

SimulatedBackend::SimulatedBackend(ClockMode mode) : mode_(mode), manualHostTime_(kManualHostStart) {}

SimulatedBackend::~SimulatedBackend() {
    attach(nullptr);
}

std::shared_ptr<SimulatedBackend> SimulatedBackend::install(ClockMode mode) {
    return install(mode, System::shared());
}

std::shared_ptr<SimulatedBackend> SimulatedBackend::install(ClockMode mode, System& system) {
    auto backend = std::make_shared<SimulatedBackend>(mode);
    backend->system_ = &system;
    system.addBackend(backend);
    return backend;
}

void SimulatedBackend::uninstall() {
    if (System* system = std::exchange(system_, nullptr)) {
        system->removeBackend(*this);
    }
}

void SimulatedBackend::attach(Host* host) {
    if (host != nullptr) {
        std::lock_guard lock(mutex_);
        host_ = host;
        return;
    }
    Pause pause(*this);
    std::lock_guard lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    std::vector<ObjectID> ids;
    for (auto& [id, device] : devices_) {
        device->io().stopAllProcs();
        device->io().stopClock();
        for (bool input : {true, false}) {
            for (const auto& s : device->streams(input)) {
                ids.push_back(s.id);
            }
        }
        ids.push_back(id);
        deviceTable_.set(id, nullptr);
        retired_.push_back(device);
    }
    for (const auto& [id, p] : processes_) {
        ids.push_back(id);
    }
    for (const auto& [id, t] : taps_) {
        ids.push_back(id);
    }
    ids.insert(ids.end(), releaseLater_.begin(), releaseLater_.end());
    devices_.clear();
    streamOwners_.clear();
    processes_.clear();
    taps_.clear();
    releaseLater_.clear();
    events_.clear();
    defaultOutput_ = defaultInput_ = defaultSystemOutput_ = kAudioObjectUnknown;
    for (ObjectID id : ids) {
        host_->releaseObjectID(id);
    }
    host_ = nullptr;
}

// ---- Lookups.

std::shared_ptr<SimulatedDevice> SimulatedBackend::deviceFor(ObjectID id) const {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

SimulatedDevice* SimulatedBackend::ownerOfStream(ObjectID id) const {
    auto it = streamOwners_.find(id);
    return it == streamOwners_.end() ? nullptr : deviceFor(it->second).get();
}

SimulatedDevice* SimulatedBackend::deviceOrStreamOwner(ObjectID id) const {
    auto device = deviceFor(id);
    return device ? device.get() : ownerOfStream(id);
}

SimulatedTap* SimulatedBackend::tapWithUID(const std::string& uid) const {
    for (const auto& [id, tap] : taps_) {
        if (tap->description().uid == uid) {
            return tap.get();
        }
    }
    return nullptr;
}

ObjectID SimulatedBackend::deviceWithUID(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, device] : devices_) {
        if (device->description().uid == uid) {
            return id;
        }
    }
    return kAudioObjectUnknown;
}

bool SimulatedBackend::insideCycle() const {
    return DeviceIO::current() != nullptr;
}

std::string SimulatedBackend::newUID(const char* prefix) {
    return std::string(prefix) + "-" + std::to_string(++uidCounter_);
}

// ---- Reports.

void SimulatedBackend::report(const Changes& changes) {
    // One report per object, in the order the objects first changed, each address once.
    Changes merged;
    for (const auto& c : changes) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const Change& m) { return m.object == c.object; });
        if (it == merged.end()) {
            merged.push_back({c.object, {}});
            it = std::prev(merged.end());
        }
        for (const auto& a : c.addresses) {
            if (std::find(it->addresses.begin(), it->addresses.end(), a) == it->addresses.end()) {
                it->addresses.push_back(a);
            }
        }
    }
    Host* host = nullptr;
    std::vector<ObjectID> released;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        released.swap(releaseLater_);
    }
    if (host == nullptr) {
        return;
    }
    for (const auto& c : merged) {
        if (!c.addresses.empty()) {
            host->propertiesChanged(c.object, c.addresses);
        }
    }
    for (ObjectID id : released) {
        host->releaseObjectID(id);
    }
}

// ---- Devices.

void SimulatedBackend::makeStreams(SimulatedDevice& device, const std::vector<uint32_t>& inputs,
                                   const std::vector<uint32_t>& outputs) {
    for (bool input : {true, false}) {
        uint32_t start = 1;
        for (uint32_t channels : input ? inputs : outputs) {
            const ObjectID id = host_->newObjectID(*this);
            device.streams(input).push_back({id, input, channels, start, true});
            streamOwners_[id] = device.id();
            start += channels;
        }
    }
}

void SimulatedBackend::releaseStreams(SimulatedDevice& device) {
    for (bool input : {true, false}) {
        for (const auto& s : device.streams(input)) {
            streamOwners_.erase(s.id);
            releaseLater_.push_back(s.id);
        }
        device.streams(input).clear();
    }
}

ObjectID SimulatedBackend::publishDevice(DeviceDescription description, bool aggregate, const fnd::Value& composition,
                                         Changes& changes) {
    if (host_ == nullptr) {
        return kAudioObjectUnknown;
    }
    if (description.uid.empty()) {
        description.uid = newUID(aggregate ? "SimAggregate" : "SimDevice");
    }
    for (const auto& [id, d] : devices_) {
        if (d->description().uid == description.uid) {
            return kAudioObjectUnknown;
        }
    }
    const ObjectID id = host_->newObjectID(*this);
    if (id == kAudioObjectUnknown) {
        return id;
    }
    auto device = std::make_shared<SimulatedDevice>(id, description);
    if (aggregate) {
        SimulatedDevice::Aggregate g;
        g.composition = composition;
        g.composition.set(kAudioAggregateDeviceUIDKey, description.uid);
        g.subDeviceUIDs = uidsOf(composition[kAudioAggregateDeviceSubDeviceListKey]);
        g.tapUIDs = uidsOf(composition[kAudioAggregateDeviceTapListKey]);
        device->aggregate() = std::move(g);
    } else {
        makeStreams(*device, description.inputStreams, description.outputStreams);
    }
    devices_[id] = device;
    deviceTable_.set(id, device.get());
    changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}});
    return id;
}

void SimulatedBackend::withdrawDevice(ObjectID id, Changes& changes) {
    auto device = deviceFor(id);
    if (!device) {
        return;
    }
    device->io().stopAllProcs();
    for (auto& [pid, p] : processes_) {
        if (p->device() == id) {
            p->stop();
            changes.push_back({pid,
                               {{kAudioProcessPropertyIsRunning},
                                {kAudioProcessPropertyIsRunningOutput},
                                {kAudioProcessPropertyDevices}}});
        }
    }
    changes.push_back({id, {{kAudioDevicePropertyDeviceIsAlive}}});
    if (device->io().isRunning()) {
        device->io().stopClock();
        changes.push_back({id, {{kAudioDevicePropertyDeviceIsRunning}}});
    }
    device->setAlive(false);
    releaseStreams(*device);
    devices_.erase(id);
    deviceTable_.set(id, nullptr);
    retired_.push_back(device);
    releaseLater_.push_back(id);
    changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}});
}

bool SimulatedBackend::canBeDefault(const SimulatedDevice& device, PropertySelector role) const {
    if (!device.isAlive()) {
        return false;
    }
    const DeviceDescription& d = device.description();
    const bool hasInput = !device.streams(true).empty();
    const bool hasOutput = !device.streams(false).empty();
    if (role == kAudioHardwarePropertyDefaultInputDevice) {
        return hasInput && d.canBeDefaultInput;
    }
    if (role == kAudioHardwarePropertyDefaultSystemOutputDevice) {
        return hasOutput && d.canBeDefaultSystemOutput;
    }
    return hasOutput && d.canBeDefaultOutput;
}

void SimulatedBackend::chooseDefaults(Changes& changes) {
    for (PropertySelector role : {kAudioHardwarePropertyDefaultOutputDevice, kAudioHardwarePropertyDefaultInputDevice,
                                  kAudioHardwarePropertyDefaultSystemOutputDevice}) {
        ObjectID& current = role == kAudioHardwarePropertyDefaultOutputDevice  ? defaultOutput_
                            : role == kAudioHardwarePropertyDefaultInputDevice ? defaultInput_
                                                                               : defaultSystemOutput_;
        auto device = deviceFor(current);
        if (device && canBeDefault(*device, role)) {
            continue;
        }
        ObjectID chosen = kAudioObjectUnknown;
        for (const auto& [id, d] : devices_) {
            if (!d->isAggregate() && canBeDefault(*d, role)) {
                chosen = id;
                break;
            }
        }
        if (chosen != current) {
            current = chosen;
            changes.push_back({kAudioObjectSystemObject, {{role}}});
        }
    }
}

uint32_t SimulatedBackend::tapDeviceChannels(const SimulatedTap& tap, double* sampleRate) const {
    std::shared_ptr<SimulatedDevice> device;
    const std::string& uid = tap.description().deviceUID;
    for (const auto& [id, d] : devices_) {
        if (!uid.empty() && d->description().uid == uid) {
            device = d;
        }
    }
    if (!device) {
        device = deviceFor(defaultOutput_);
    }
    if (sampleRate != nullptr) {
        *sampleRate = device ? device->description().sampleRate : 48000.0;
    }
    uint32_t channels = 0;
    if (device) {
        for (const auto& s : device->streams(false)) {
            channels += s.channels;
        }
    }
    return channels > 0 ? channels : 2;
}

void SimulatedBackend::resolveAggregate(SimulatedDevice& device, Changes& changes) {
    auto& g = *device.aggregate();
    std::vector<ObjectID> subDevices;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    for (const auto& uid : g.subDeviceUIDs) {
        for (const auto& [id, d] : devices_) {
            if (id != device.id() && !d->isAggregate() && d->isAlive() && d->description().uid == uid) {
                subDevices.push_back(id);
                const auto in = d->streamChannels(true);
                const auto out = d->streamChannels(false);
                inputs.insert(inputs.end(), in.begin(), in.end());
                outputs.insert(outputs.end(), out.begin(), out.end());
            }
        }
    }
    std::vector<ObjectID> taps;
    for (const auto& uid : g.tapUIDs) {
        if (SimulatedTap* tap = tapWithUID(uid)) {
            taps.push_back(tap->id());
            inputs.push_back(tap->description().channelCount(tapDeviceChannels(*tap, nullptr)));
        }
    }
    DeviceDescription& d = device.description();
    if (!subDevices.empty()) {
        const DeviceDescription& main = deviceFor(subDevices.front())->description();
        if (d.sampleRate != main.sampleRate) {
            changes.push_back({device.id(), {{kAudioDevicePropertyNominalSampleRate}}});
        }
        d.sampleRate = main.sampleRate;
        d.availableSampleRates = main.availableSampleRates;
        d.bufferFrameSize = main.bufferFrameSize;
        d.bufferFrameSizeRange = main.bufferFrameSizeRange;
        d.rateScalar = main.rateScalar;
        d.inputSafetyOffset = main.inputSafetyOffset;
        d.outputSafetyOffset = main.outputSafetyOffset;
        d.inputLatency = main.inputLatency;
        d.outputLatency = main.outputLatency;
    }
    if (subDevices != g.activeSubDevices) {
        g.activeSubDevices = subDevices;
        changes.push_back({device.id(), {{kAudioAggregateDevicePropertyActiveSubDeviceList}}});
    }
    if (taps != g.activeTaps) {
        g.activeTaps = taps;
        changes.push_back({device.id(), {{kAudioAggregateDevicePropertySubTapList}}});
    }
    g.composition.set(kAudioAggregateDeviceSubDeviceListKey, uidEntries(g.subDeviceUIDs));
    g.composition.set(kAudioAggregateDeviceTapListKey, uidEntries(g.tapUIDs));
    if (device.streamChannels(true) != inputs || device.streamChannels(false) != outputs) {
        releaseStreams(device);
        makeStreams(device, inputs, outputs);
        changes.push_back({device.id(),
                           {{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal},
                            {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput},
                            {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput},
                            {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput},
                            {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput}}});
    }
}

void SimulatedBackend::rebuild(Changes& changes) {
    for (auto& [id, device] : devices_) {
        if (device->isAggregate()) {
            resolveAggregate(*device, changes);
        }
    }
    // Which devices will run decides which taps are read, and so which processes are silenced on their device.
    std::map<ObjectID, bool> willRun;
    for (auto& [id, device] : devices_) {
        bool playedInto = false;
        for (const auto& [pid, p] : processes_) {
            playedInto = playedInto || p->device() == id;
        }
        willRun[id] = device->isAlive() && (device->io().anyProcStarted() || playedInto);
    }
    auto tapRead = [&](ObjectID tap) {
        for (const auto& [id, d] : devices_) {
            if (d->isAggregate() && willRun[id]) {
                const auto& taps = d->aggregate()->activeTaps;
                if (std::find(taps.begin(), taps.end(), tap) != taps.end()) {
                    return true;
                }
            }
        }
        return false;
    };
    auto deviceUIDOf = [&](ObjectID id) {
        auto d = deviceFor(id);
        return d ? d->description().uid : std::string();
    };
    auto takes = [&](const SimulatedTap& tap, const SimulatedProcess& p) {
        const auto& desc = tap.description();
        return p.device() != kAudioObjectUnknown && desc.includes(p.id()) &&
               (desc.deviceUID.empty() || desc.deviceUID == deviceUIDOf(p.device()));
    };
    auto muted = [&](const SimulatedProcess& p) {
        for (const auto& [tid, tap] : taps_) {
            if (!takes(*tap, p)) {
                continue;
            }
            const auto behavior = tap->description().muteBehavior;
            if (behavior == TapMuteBehavior::Muted || (behavior == TapMuteBehavior::MutedWhenTapped && tapRead(tid))) {
                return true;
            }
        }
        return false;
    };
    auto signalsFor = [](SimulatedDevice& d, std::vector<Signal>& out) {
        uint32_t channels = 0;
        for (const auto& s : d.streams(true)) {
            channels += s.channels;
        }
        const auto& given = d.inputSignals();
        for (uint32_t c = 0; c < channels; ++c) {
            out.push_back(given.size() == 1 ? given[0] : (c < given.size() ? given[c] : Signal()));
        }
    };

    for (auto& [id, device] : devices_) {
        const DeviceDescription& d = device->description();
        DeviceIO::Layout layout;
        layout.sampleRate = d.sampleRate;
        layout.rateScalar = d.rateScalar;
        layout.frames = d.bufferFrameSize;
        layout.inputSafetyOffset = d.inputSafetyOffset;
        layout.outputSafetyOffset = d.outputSafetyOffset;
        layout.inputStreams = device->streamChannels(true);
        layout.outputStreams = device->streamChannels(false);
        if (device->isAggregate()) {
            for (ObjectID sub : device->aggregate()->activeSubDevices) {
                signalsFor(*deviceFor(sub), layout.inputSignals);
            }
            for (ObjectID tid : device->aggregate()->activeTaps) {
                const SimulatedTap& tap = *taps_.at(tid);
                DeviceIO::TapFeed feed;
                feed.channels = tap.description().channelCount(tapDeviceChannels(tap, nullptr));
                feed.mono = tap.description().isMono;
                for (const auto& [pid, p] : processes_) {
                    if (takes(tap, *p)) {
                        feed.players.push_back({&p->signals(), &p->volume(), false});
                    }
                }
                layout.taps.push_back(std::move(feed));
            }
        } else {
            signalsFor(*device, layout.inputSignals);
        }
        for (const auto& [pid, p] : processes_) {
            if (p->device() == id) {
                layout.players.push_back({&p->signals(), &p->volume(), muted(*p)});
            }
        }
        layout.outputGains = device->outputGains();
        layout.recording = device->recording();
        device->io().setLayout(std::move(layout));

        const bool run = willRun[id];
        if (run != device->io().isRunning()) {
            if (run) {
                device->io().startClock(hostTime());
            } else {
                device->io().stopClock();
            }
            changes.push_back({id, {{kAudioDevicePropertyDeviceIsRunning}}});
        }
    }
    chooseDefaults(changes);
}

ObjectID SimulatedBackend::addDevice(DeviceDescription description) {
    if (insideCycle()) {
        fnd::Log::error(kLogComponent, "addDevice refused inside an I/O cycle");
        return kAudioObjectUnknown;
    }
    Changes changes;
    ObjectID id = kAudioObjectUnknown;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        id = publishDevice(std::move(description), false, {}, changes);
        if (id != kAudioObjectUnknown) {
            rebuild(changes);
        }
    }
    report(changes);
    return id;
}

fnd::Expected<std::vector<ObjectID>> SimulatedBackend::addDevices(const fnd::Value& descriptions) {
    const fnd::Value& list = descriptions.isDictionary() ? descriptions["devices"] : descriptions;
    if (!list.isArray()) {
        return fnd::Error::make(kErrorDomain, 1, "Device descriptions must be an array.");
    }
    std::vector<DeviceDescription> parsed;
    for (const auto& entry : *list.asArray()) {
        auto d = DeviceDescription::fromValue(entry);
        if (!d) {
            return d.error();
        }
        parsed.push_back(std::move(d.value()));
    }
    std::vector<ObjectID> ids;
    for (auto& d : parsed) {
        const ObjectID id = addDevice(std::move(d));
        if (id == kAudioObjectUnknown) {
            return fnd::Error::make(kErrorDomain, 2, "A device could not be added (not installed, or a UID in use).");
        }
        ids.push_back(id);
    }
    return ids;
}

fnd::Expected<std::vector<ObjectID>> SimulatedBackend::loadDevices(const std::string& jsonPath) {
    auto text = fnd::FileSystem::readText(jsonPath, size_t{1} << 20);
    if (!text) {
        return text.error();
    }
    auto value = fnd::Json::parse(*text);
    if (!value) {
        return value.error();
    }
    return addDevices(*value);
}

void SimulatedBackend::removeDevice(ObjectID device) {
    if (insideCycle()) {
        fnd::Log::error(kLogComponent, "removeDevice refused inside an I/O cycle");
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        withdrawDevice(device, changes);
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::killDevice(ObjectID device) {
    if (insideCycle()) {
        fnd::Log::error(kLogComponent, "killDevice refused inside an I/O cycle");
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || !d->isAlive()) {
            return;
        }
        d->setAlive(false);
        d->io().stopAllProcs();
        for (auto& [pid, p] : processes_) {
            if (p->device() == device) {
                p->stop();
                changes.push_back({pid,
                                   {{kAudioProcessPropertyIsRunning},
                                    {kAudioProcessPropertyIsRunningOutput},
                                    {kAudioProcessPropertyDevices}}});
            }
        }
        changes.push_back({device, {{kAudioDevicePropertyDeviceIsAlive}}});
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::setDefaultDevice(PropertySelector role, ObjectID device) {
    if (!isDefaultRole(role)) {
        return;
    }
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        ObjectID& current = role == kAudioHardwarePropertyDefaultOutputDevice  ? defaultOutput_
                            : role == kAudioHardwarePropertyDefaultInputDevice ? defaultInput_
                                                                               : defaultSystemOutput_;
        if (current == device) {
            return;
        }
        current = device;
        changes.push_back({kAudioObjectSystemObject, {{role}}});
    }
    report(changes);
}

void SimulatedBackend::setDataSource(ObjectID device, PropertyScope scope, uint32_t source) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return;
        }
        auto& current = scope == kAudioObjectPropertyScopeInput ? d->description().inputDataSource
                                                                : d->description().outputDataSource;
        if (current == source) {
            return;
        }
        current = source;
        changes.push_back({device, {{kAudioDevicePropertyDataSource, scope}}});
    }
    report(changes);
}

void SimulatedBackend::setStreamFormat(ObjectID device, PropertyScope scope, double sampleRate, uint32_t channels) {
    if (insideCycle()) {
        fnd::Log::error(kLogComponent, "setStreamFormat refused inside an I/O cycle");
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        const bool input = scope == kAudioObjectPropertyScopeInput;
        if (!d || d->streams(input).empty()) {
            return;
        }
        auto& streams = d->streams(input);
        DeviceDescription& desc = d->description();
        if (streams.front().channels != channels) {
            streams.front().channels = channels;
            uint32_t start = 1;
            for (auto& s : streams) {
                s.startingChannel = start;
                start += s.channels;
            }
            (input ? desc.inputStreams : desc.outputStreams) = d->streamChannels(input);
            changes.push_back({device,
                               {{kAudioDevicePropertyStreamConfiguration, scope},
                                {kAudioDevicePropertyStreamFormat, scope},
                                {kAudioDevicePropertyPreferredChannelLayout, scope}}});
            changes.push_back(
                {streams.front().id, {{kAudioStreamPropertyVirtualFormat}, {kAudioStreamPropertyPhysicalFormat}}});
        }
        if (desc.sampleRate != sampleRate) {
            if (std::find(desc.availableSampleRates.begin(), desc.availableSampleRates.end(), sampleRate) ==
                desc.availableSampleRates.end()) {
                desc.availableSampleRates.push_back(sampleRate);
            }
            desc.sampleRate = sampleRate;
            changes.push_back({device,
                               {{kAudioDevicePropertyNominalSampleRate},
                                {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput},
                                {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput}}});
            for (bool in : {true, false}) {
                for (const auto& s : d->streams(in)) {
                    changes.push_back(
                        {s.id, {{kAudioStreamPropertyVirtualFormat}, {kAudioStreamPropertyPhysicalFormat}}});
                }
            }
        }
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::setRateScalar(ObjectID device, double rateScalar) {
    if (insideCycle() || rateScalar <= 0) {
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        if (auto d = deviceFor(device)) {
            d->description().rateScalar = rateScalar;
            rebuild(changes);
        }
    }
    report(changes);
}

void SimulatedBackend::setCustomProperty(ObjectID device, CustomProperty property) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return;
        }
        auto& list = d->description().customProperties;
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const CustomProperty& p) { return p.address == property.address; });
        changes.push_back({device, {property.address}});
        if (it != list.end()) {
            *it = std::move(property);
        } else {
            list.push_back(std::move(property));
        }
    }
    report(changes);
}

void SimulatedBackend::setInputSignal(ObjectID device, Signal signal) {
    setInputSignals(device, std::vector<Signal>{std::move(signal)});
}

void SimulatedBackend::setInputSignals(ObjectID device, std::vector<Signal> perChannel) {
    if (insideCycle()) {
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        if (auto d = deviceFor(device)) {
            d->inputSignals() = std::move(perChannel);
            rebuild(changes);
        }
    }
    report(changes);
}

std::shared_ptr<const Recording> SimulatedBackend::startRecording(ObjectID device, size_t capacityFrames,
                                                                  std::string wavPath) {
    if (insideCycle()) {
        return nullptr;
    }
    Changes changes;
    std::shared_ptr<Recording> recording;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return nullptr;
        }
        uint32_t channels = 0;
        for (const auto& s : d->streams(false)) {
            channels += s.channels;
        }
        recording =
            std::make_shared<Recording>(channels, d->description().sampleRate, capacityFrames, std::move(wavPath));
        d->recording() = recording;
        rebuild(changes);
    }
    report(changes);
    return recording;
}

std::shared_ptr<const Recording> SimulatedBackend::recording(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d ? d->recording() : nullptr;
}

fnd::Status SimulatedBackend::stopRecording(ObjectID device) {
    if (insideCycle()) {
        return fnd::Error::make(kErrorDomain, 3, "A recording cannot stop inside an I/O cycle.");
    }
    Changes changes;
    std::shared_ptr<Recording> recording;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || !d->recording()) {
            return fnd::Status::success();
        }
        recording = std::exchange(d->recording(), nullptr);
        rebuild(changes);
    }
    report(changes);
    return recording->finish();
}

bool SimulatedBackend::isRunning(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d && d->io().isRunning();
}

uint64_t SimulatedBackend::cycleCount(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d ? d->io().cycles() : 0;
}

uint64_t SimulatedBackend::overloadCount(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d ? d->io().overloads() : 0;
}

// ---- Processes.

ObjectID SimulatedBackend::addProcess(int32_t pid, std::string bundleID) {
    Changes changes;
    ObjectID id = kAudioObjectUnknown;
    {
        std::lock_guard lock(mutex_);
        if (host_ == nullptr) {
            return id;
        }
        id = host_->newObjectID(*this);
        processes_[id] = std::make_unique<SimulatedProcess>(id, pid, std::move(bundleID));
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyProcessObjectList}}});
    }
    report(changes);
    return id;
}

void SimulatedBackend::removeProcess(ObjectID process) {
    if (insideCycle()) {
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        if (processes_.erase(process) == 0) {
            return;
        }
        releaseLater_.push_back(process);
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyProcessObjectList}}});
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::playProcess(ObjectID process, ObjectID device, std::vector<Signal> perChannel) {
    if (insideCycle()) {
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto it = processes_.find(process);
        auto d = deviceFor(device);
        if (it == processes_.end() || !d || !d->isAlive()) {
            return;
        }
        it->second->play(device, std::move(perChannel));
        changes.push_back({process,
                           {{kAudioProcessPropertyIsRunning},
                            {kAudioProcessPropertyIsRunningOutput},
                            {kAudioProcessPropertyDevices}}});
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::stopProcess(ObjectID process) {
    if (insideCycle()) {
        return;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto it = processes_.find(process);
        if (it == processes_.end() || it->second->device() == kAudioObjectUnknown) {
            return;
        }
        it->second->stop();
        changes.push_back({process,
                           {{kAudioProcessPropertyIsRunning},
                            {kAudioProcessPropertyIsRunningOutput},
                            {kAudioProcessPropertyDevices}}});
        rebuild(changes);
    }
    report(changes);
}

void SimulatedBackend::setProcessVolume(ObjectID process, float volume) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    if (it != processes_.end()) {
        it->second->setVolume(volume);
    }
}

// ---- Time.

uint64_t SimulatedBackend::hostTime() const {
    return mode_ == ClockMode::Manual ? manualHostTime_.load(std::memory_order_acquire) : IOThread::monotonicNow();
}

void SimulatedBackend::advance(double seconds) {
    advanceTo(hostTime() + static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e9)));
}

void SimulatedBackend::afterCycle(SimulatedDevice& device) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        if (!device.io().wantsToRun() && device.io().isRunning()) {
            device.io().stopClock();
            changes.push_back({device.id(), {{kAudioDevicePropertyDeviceIsRunning}}});
        }
    }
    report(changes);
}

void SimulatedBackend::advanceTo(uint64_t target) {
    if (mode_ != ClockMode::Manual || insideCycle()) {
        return;
    }
    for (;;) {
        std::function<void()> event;
        std::shared_ptr<SimulatedDevice> next;
        uint64_t when = target;
        {
            std::lock_guard lock(mutex_);
            const uint64_t eventTime = events_.empty() ? UINT64_MAX : events_.begin()->first;
            uint64_t cycleTime = UINT64_MAX;
            for (const auto& [id, d] : devices_) {
                if (d->io().isRunning()) {
                    const uint64_t due = d->io().nextCycleHostTime();
                    if (due < cycleTime) {
                        cycleTime = due;
                        next = d;
                    }
                }
            }
            if (std::min(eventTime, cycleTime) > target) {
                break;
            }
            if (eventTime <= cycleTime) {
                when = eventTime;
                event = std::move(events_.begin()->second);
                events_.erase(events_.begin());
                next.reset();
            } else {
                when = cycleTime;
            }
            manualHostTime_.store(std::max(when, hostTime()), std::memory_order_release);
        }
        if (event) {
            event();
        } else {
            next->io().runCycle();
            afterCycle(*next);
        }
    }
    std::lock_guard lock(mutex_);
    manualHostTime_.store(std::max(target, hostTime()), std::memory_order_release);
}

bool SimulatedBackend::runCycles(ObjectID device, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t due = 0;
        {
            std::lock_guard lock(mutex_);
            auto d = deviceFor(device);
            if (mode_ != ClockMode::Manual || !d || !d->io().isRunning()) {
                return false;
            }
            due = d->io().nextCycleHostTime();
        }
        advanceTo(due);
    }
    return true;
}

void SimulatedBackend::schedule(uint64_t hostTime, std::function<void()> event) {
    std::lock_guard lock(mutex_);
    events_.emplace(hostTime, std::move(event));
}

void SimulatedBackend::scheduleAfter(double seconds, std::function<void()> event) {
    schedule(hostTime() + static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e9)), std::move(event));
}

// ---- Threads (real-time mode).

void SimulatedBackend::startThread(SimulatedDevice& device) {
    const ObjectID id = device.id();
    IOThread::Callbacks callbacks;
    callbacks.overloaded = [this, id] { report({{id, {{kAudioDevicePropertyProcessorOverload}}}}); };
    callbacks.finished = [this, id] { threadFinished(id); };
    device.thread() = std::make_unique<IOThread>(device.io(), std::move(callbacks));
}

void SimulatedBackend::threadFinished(ObjectID id) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        if (device && device->io().isRunning() && !device->io().wantsToRun()) {
            device->io().stopClock();
            changes.push_back({id, {{kAudioDevicePropertyDeviceIsRunning}}});
        }
    }
    report(changes);
}

// ---- Properties.

std::optional<PropertyAnswer> SimulatedBackend::answer(ObjectID id, const PropertyAddress& a,
                                                       const fnd::Value& qualifier) {
    if (id == kAudioObjectSystemObject) {
        std::vector<ObjectID> list;
        switch (a.selector) {
        case kAudioHardwarePropertyDevices:
            for (const auto& [did, d] : devices_) {
                list.push_back(did);
            }
            return PropertyAnswer::list(list);
        case kAudioHardwarePropertyProcessObjectList:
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
    if (SimulatedDevice* device = deviceOrStreamOwner(id)) {
        return device->answer(id, a);
    }
    if (auto it = processes_.find(id); it != processes_.end()) {
        return it->second->answer(a);
    }
    if (auto it = taps_.find(id); it != taps_.end()) {
        double rate = 48000;
        const uint32_t channels = tapDeviceChannels(*it->second, &rate);
        return it->second->answer(a, rate, channels);
    }
    return std::nullopt;
}

namespace {

bool knownObject(ObjectID id, bool device, bool process, bool tap) {
    return id == kAudioObjectSystemObject || device || process || tap;
}

} // namespace

bool SimulatedBackend::hasProperty(ObjectID id, const PropertyAddress& address) {
    std::lock_guard lock(mutex_);
    if (id == kAudioObjectSystemObject) {
        return isSystemSelector(address.selector);
    }
    if (auto device = deviceFor(id); device && device->findCustom(address)) {
        return true;
    }
    return answer(id, address, {}).has_value();
}

OSStatus SimulatedBackend::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) {
    std::lock_guard lock(mutex_);
    auto device = deviceFor(id);
    if (!knownObject(id, deviceOrStreamOwner(id) != nullptr, processes_.count(id) > 0, taps_.count(id) > 0)) {
        return kAudioHardwareBadObjectError;
    }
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
        auto device = deviceFor(id);
        if (const CustomProperty* custom = device ? device->findCustom(address) : nullptr) {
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
    if (hook) {
        status = hook(qualifier, value);
    }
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
        auto device = deviceFor(id);
        if (const CustomProperty* custom = device ? device->findCustom(address) : nullptr) {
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
    if (hook) {
        if (OSStatus status = hook(qualifier, value); status != kAudioHardwareNoError) {
            return status;
        }
    }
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
    std::memcpy(&device, data, sizeof(device));
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || !canBeDefault(*d, address.selector)) {
            return kAudioHardwareIllegalOperationError;
        }
        ObjectID& current = address.selector == kAudioHardwarePropertyDefaultOutputDevice  ? defaultOutput_
                            : address.selector == kAudioHardwarePropertyDefaultInputDevice ? defaultInput_
                                                                                           : defaultSystemOutput_;
        if (current != device) {
            current = device;
            changes.push_back({kAudioObjectSystemObject, {{address.selector}}});
        }
    }
    report(changes);
    return kAudioHardwareNoError;
}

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
        auto device = deviceFor(id);
        CustomProperty* custom = device ? device->findCustom(address) : nullptr;
        if (custom == nullptr) {
            return kAudioHardwareBadObjectError;
        }
        custom->value = value;
    }
    report({{id, {address}}});
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::setTapDescription(ObjectID tap, const fnd::Value& value) {
    auto description = TapDescription::fromValue(value);
    if (!description) {
        return kAudioHardwareIllegalOperationError;
    }
    if (insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto it = taps_.find(tap);
        if (it == taps_.end()) {
            return kAudioHardwareBadObjectError;
        }
        it->second->setDescription(std::move(description.value()));
        changes.push_back({tap, {{kAudioTapPropertyDescription}}});
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::setDeviceProperty(ObjectID id, const PropertyAddress& address, uint32_t size,
                                             const void* data, const fnd::Value* value) {
    const bool changesIO = SimulatedDevice::changesIO(address.selector);
    if (changesIO && insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    OSStatus status = kAudioHardwareNoError;
    {
        std::optional<Pause> pause;
        if (changesIO) {
            pause.emplace(*this);
        }
        std::lock_guard lock(mutex_);
        SimulatedDevice* owner = deviceOrStreamOwner(id);
        if (owner == nullptr) {
            return kAudioHardwareBadObjectError;
        }
        std::vector<SimulatedDevice::Change> deviceChanges;
        status = owner->set(id, address, {size, data, value}, deviceChanges);
        for (auto& c : deviceChanges) {
            changes.push_back({c.object, std::move(c.addresses)});
        }
        if (status == kAudioHardwareNoError && changesIO && !deviceChanges.empty()) {
            rebuild(changes);
        }
    }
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
            return answer(id, address, {}) ? kAudioHardwareIllegalOperationError : kAudioHardwareUnknownPropertyError;
        }
    }
    return setDeviceProperty(id, address, size, data, nullptr);
}

OSStatus SimulatedBackend::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value&,
                                            const fnd::Value& value) {
    if (id == kAudioObjectSystemObject) {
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
    return kAudioHardwareIllegalOperationError;
}

// ---- I/O procedures.

OSStatus SimulatedBackend::createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    if (!d) {
        return kAudioHardwareBadObjectError;
    }
    outID = d->io().addProc(proc, clientData);
    return outID != 0 ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

OSStatus SimulatedBackend::destroyIOProcID(ObjectID device, IOProcID procID) {
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (!d->io().hasProc(procID)) {
            return kAudioHardwareIllegalOperationError;
        }
    }
    if (OSStatus status = stopDevice(device, procID); status != kAudioHardwareNoError) {
        return status;
    }
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d && d->io().removeProc(procID) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

OSStatus SimulatedBackend::startDevice(ObjectID device, IOProcID procID) {
    return setProcStarted(device, procID, true);
}

OSStatus SimulatedBackend::stopDevice(ObjectID device, IOProcID procID) {
    return setProcStarted(device, procID, false);
}

OSStatus SimulatedBackend::setProcStarted(ObjectID device, IOProcID procID, bool started) {
    if (const DeviceIO* current = DeviceIO::current()) {
        // From inside a cycle: only the device's own procedures, which run anyway; when a stop leaves nothing
        // running, the cycle's driver stops the clock afterwards.
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || &d->io() != current) {
            return kAudioHardwareIllegalOperationError;
        }
        return d->io().setProcStarted(procID, started) ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (started && !d->isAlive()) {
            return kAudioHardwareBadDeviceError;
        }
        if (!d->io().setProcStarted(procID, started)) {
            return kAudioHardwareIllegalOperationError;
        }
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

// real-time
OSStatus SimulatedBackend::getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept {
    const SimulatedDevice* d = deviceTable_.get(device);
    if (d == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    const uint64_t now =
        mode_ == ClockMode::Manual ? manualHostTime_.load(std::memory_order_acquire) : IOThread::monotonicNow();
    return d->io().currentTime(now, outTime);
}

// ---- Aggregate devices and taps.

OSStatus SimulatedBackend::createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) {
    outDevice = kAudioObjectUnknown;
    if (!description.isDictionary() || insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    DeviceDescription d;
    d.name = description[kAudioAggregateDeviceNameKey].stringValue("Aggregate Device");
    d.uid = description[kAudioAggregateDeviceUIDKey].stringValue();
    d.manufacturer = "Orvo Simulation";
    d.transportType = kAudioDeviceTransportTypeAggregate;
    d.outputStreams.clear();
    d.volumes.clear();
    d.mutes.clear();
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        outDevice = publishDevice(std::move(d), true, description, changes);
        if (outDevice == kAudioObjectUnknown) {
            return kAudioHardwareIllegalOperationError;
        }
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::destroyAggregateDevice(ObjectID device) {
    if (insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (!d->isAggregate()) {
            return kAudioHardwareIllegalOperationError;
        }
        withdrawDevice(device, changes);
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::createProcessTap(const TapDescription& description, ObjectID& outTap) {
    outTap = kAudioObjectUnknown;
    if (insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        if (host_ == nullptr) {
            return kAudioHardwareUnsupportedOperationError;
        }
        TapDescription d = description;
        if (d.uid.empty()) {
            d.uid = newUID("SimTap");
        }
        if (tapWithUID(d.uid) != nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        outTap = host_->newObjectID(*this);
        taps_[outTap] = std::make_unique<SimulatedTap>(outTap, std::move(d));
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}});
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

OSStatus SimulatedBackend::destroyProcessTap(ObjectID tap) {
    if (insideCycle()) {
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        Pause pause(*this);
        std::lock_guard lock(mutex_);
        if (taps_.erase(tap) == 0) {
            return kAudioHardwareBadObjectError;
        }
        releaseLater_.push_back(tap);
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}});
        rebuild(changes);
    }
    report(changes);
    return kAudioHardwareNoError;
}

} // namespace hal
