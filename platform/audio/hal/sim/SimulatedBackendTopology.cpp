// The back end's topology: devices and their streams published and withdrawn, the default devices, aggregate
// devices and taps, and the rebuild that re-derives every device's I/O after a change.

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

// ---- Devices.

void SimulatedBackend::makeStreams(SimulatedDevice& device, const std::vector<uint32_t>& inputs,
                                   const std::vector<uint32_t>& outputs) {
    // Channel numbers are one-based and restart for each direction: inputs {2, 1} start at 1 and
    // 3, and outputs {2} at 1 again. Streams are appended, so a device that already has some must
    // go through releaseStreams first.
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
        // The IDs must be collected before clear() below, which drops the device's own record of
        // them.
        for (const auto& s : device.streams(input)) {
            streamOwners_.erase(s.id);
            releaseLater_.push_back(s.id);
        }
        device.streams(input).clear();
    }
}

// Returns kAudioObjectUnknown, with nothing published or reported, if there is no host or the UID
// is taken. Plain devices get their streams here; an aggregate starts with none, and
// resolveAggregate makes them once it has found the sub-devices and taps.
ObjectID SimulatedBackend::publishDevice(DeviceDescription description, bool aggregate, const fnd::Value& composition,
                                         Changes& changes) {
    if (host_ == nullptr) {
        return kAudioObjectUnknown;
    }
    if (description.uid.empty()) {
        description.uid = newUID(aggregate ? "SimAggregate" : "SimDevice");
    }
    if (description.manufacturer.empty()) {
        // The simulation is made by whichever program runs it.
        if (auto bundle = fnd::Bundle::main()) {
            description.manufacturer = bundle->objectForInfoDictionaryKey(fnd::Bundle::kNameKey).stringValue();
        }
    }
    // Runs after an empty UID has been filled in and before an object ID is requested, so a
    // generated UID is checked as well and a duplicate uses up no ID.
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
        // The given composition may lack a UID, so the one actually published is written into the
        // copy.
        g.composition.set(kAudioAggregateDeviceUIDKey, description.uid);
        g.subDeviceUIDs = uidsOf(composition[kAudioAggregateDeviceSubDeviceListKey]);
        g.tapUIDs = uidsOf(composition[kAudioAggregateDeviceTapListKey]);
        device->aggregate() = std::move(g);
    } else {
        makeStreams(*device, description.inputStreams, description.outputStreams);
    }
    devices_[id] = device;
    // devices_ shares ownership, while the table gets a bare pointer. The entry must therefore be
    // cleared when the device is withdrawn.
    deviceTable_.set(id, device.get());
    changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}});
    return id;
}

// Stops everything that uses the device before taking it out of the lookups, and ignores an
// unknown ID. The local shared_ptr keeps the device valid across devices_.erase, and retired_ then
// holds on to it.
void SimulatedBackend::withdrawDevice(ObjectID id, Changes& changes) {
    auto device = deviceFor(id);
    if (!device) {
        return;
    }
    device->io().procs().stopAll();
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
    // The clock must be stopped here, because rebuild walks only devices_ and will no longer find
    // this device.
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

// A live device qualifies if it has a stream in the role's direction and its description allows
// that role. Any role other than the two tested by name is judged as the normal output.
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

// A current default that still qualifies is kept, even an aggregate set through setDefaultDevice.
// A replacement is the first qualifying non-aggregate in devices_ order, or kAudioObjectUnknown if
// there is none.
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

// Looks for the tap's device by UID and falls back to the default output when the UID is empty or
// matches nothing. Output streams of 2 and 4 channels give 6; a device without output streams, or
// no device at all, gives 2. sampleRate may be null.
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

// Works from the stored UIDs on each run, not from earlier object IDs. A UID that matches nothing
// is passed over but kept, so a sub-device or tap rejoins once one with that UID exists again.
void SimulatedBackend::resolveAggregate(SimulatedDevice& device, Changes& changes) {
    auto& g = *device.aggregate();
    std::vector<ObjectID> subDevices;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    for (const auto& uid : g.subDeviceUIDs) {
        for (const auto& [id, d] : devices_) {
            // Leaves out the aggregate itself, other aggregates and dead devices, so aggregates do
            // not nest.
            if (id != device.id() && !d->isAggregate() && d->isAlive() && d->description().uid == uid) {
                subDevices.push_back(id);
                const auto in = d->streamChannels(true);
                const auto out = d->streamChannels(false);
                // Sub-device streams come first, in composition order, then one input stream per
                // tap. A sub-device with inputs {1} and outputs {2} plus a two-channel tap gives
                // inputs {1, 2} and outputs {2}.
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
    // The first active sub-device supplies the rate, buffer and timing values. With none active,
    // the aggregate keeps the values it last had.
    if (!subDevices.empty()) {
        const DeviceDescription& main = deviceFor(subDevices.front())->description();
        // Compared before the assignment below, since afterwards the two are equal and the change
        // would go unreported.
        if (d.sampleRate != main.sampleRate) {
            changes.push_back({device.id(), {{kAudioDevicePropertyNominalSampleRate}}});
        }
        d.sampleRate = main.sampleRate;
        d.availableSampleRates = main.availableSampleRates;
        d.bufferFrameSize = main.bufferFrameSize;
        d.bufferFrameSizeRange = main.bufferFrameSizeRange;
        d.rateScalar = main.rateScalar;
        if (d.clockDomain != main.clockDomain) {
            changes.push_back({device.id(), {{kAudioDevicePropertyClockDomain}}});
        }
        d.clockDomain = main.clockDomain;
        d.timingJitter = main.timingJitter;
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
    // Both lists are written back in one form, an array of dictionaries that each hold a UID, even
    // if the caller gave plain strings.
    g.composition.set(kAudioAggregateDeviceSubDeviceListKey, uidEntries(g.subDeviceUIDs));
    g.composition.set(kAudioAggregateDeviceTapListKey, uidEntries(g.tapUIDs));
    // Streams are replaced only if the channel lists differ, so stream IDs survive rebuilds that
    // leave the aggregate's shape alone. A new aggregate has no streams yet and gets its first
    // ones here.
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

// Brings each device's I/O into line with the current state. The order matters, as later stages
// read what earlier ones wrote: aggregates are resolved, the devices that will run are determined,
// each device gets its layout and clock state, and the defaults come last because canBeDefault
// looks at the resolved streams.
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
        willRun[id] = device->isAlive() && (device->io().procs().anyStarted() || playedInto);
    }
    // A tap counts as read only through an aggregate that has it active and will itself run.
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
    // A tap takes a process that is playing and that its description includes; if the tap names a
    // device UID, the process must also be playing into that device.
    auto takes = [&](const SimulatedTap& tap, const SimulatedProcess& p) {
        const auto& desc = tap.description();
        return p.device() != kAudioObjectUnknown && desc.includes(p.id()) &&
               (desc.deviceUID.empty() || desc.deviceUID == deviceUIDOf(p.device()));
    };
    // One matching tap is enough to silence a process. Muted does so unconditionally,
    // MutedWhenTapped only while a running aggregate reads that tap.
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
    // Several signals are matched to channels by position: two signals on four channels feed 0 and
    // 1, while 2 and 3 get a default Signal(). Results are appended, so an aggregate can collect
    // its sub-devices in turn.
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
        // Converts seconds to whole nanoseconds, so 0.0005 becomes 500000. The floor at zero
        // matters because a negative count would wrap to a huge unsigned value.
        layout.jitterNanos = static_cast<uint64_t>(std::llround(std::max(0.0, d.timingJitter) * 1e9));
        layout.frames = d.bufferFrameSize;
        layout.inputSafetyOffset = d.inputSafetyOffset;
        layout.outputSafetyOffset = d.outputSafetyOffset;
        layout.inputStreams = device->streamChannels(true);
        layout.outputStreams = device->streamChannels(false);
        if (device->isAggregate()) {
            // Follows the same sub-device order as resolveAggregate, so each signal falls on the
            // stream made from its sub-device. Tap channels come after these and are fed through
            // layout.taps.
            for (ObjectID sub : device->aggregate()->activeSubDevices) {
                signalsFor(*deviceFor(sub), layout.inputSignals);
            }
            for (ObjectID tid : device->aggregate()->activeTaps) {
                // at() throws for an unknown ID, so this relies on resolveAggregate having
                // refreshed activeTaps earlier in the same rebuild.
                const SimulatedTap& tap = *taps_.at(tid);
                DeviceIO::TapFeed feed;
                feed.channels = tap.description().channelCount(tapDeviceChannels(tap, nullptr));
                feed.mono = tap.description().isMono;
                for (const auto& [pid, p] : processes_) {
                    if (takes(tap, *p)) {
                        // The muted flag stays false here, unlike in the device's own players
                        // below: a process silenced on its device still reaches the tap.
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
        // Set before the clock starts, so a device that begins to run does so with its new layout.
        device->io().setLayout(std::move(layout));

        const bool run = willRun[id];
        // Acts only on a change of state, so a device that keeps running is not restarted and
        // sends no notification.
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

// ---- Aggregate devices and taps.

OSStatus SimulatedBackend::createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) {
    // Cleared first, so that a failure leaves the caller with kAudioObjectUnknown.
    outDevice = kAudioObjectUnknown;
    if (!description.isDictionary()) {
        return kAudioHardwareIllegalOperationError;
    }
    DeviceDescription d;
    d.name = description[kAudioAggregateDeviceNameKey].stringValue("Aggregate Device");
    d.uid = description[kAudioAggregateDeviceUIDKey].stringValue();
    d.transportType = kAudioDeviceTransportTypeAggregate;
    // An aggregate takes its streams from its sub-devices and taps, so whatever a
    // default-constructed DeviceDescription carries is removed, along with its volumes and mutes.
    d.outputStreams.clear();
    d.volumes.clear();
    d.mutes.clear();
    return mutate(nullptr, [&](Changes& changes) {
        outDevice = publishDevice(std::move(d), true, description, changes);
        return outDevice != kAudioObjectUnknown ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    });
}

// An unknown ID gives a bad object error, while a device that exists but is no aggregate gives an
// illegal operation error and stays published.
OSStatus SimulatedBackend::destroyAggregateDevice(ObjectID device) {
    return mutate(nullptr, [&](Changes& changes) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (!d->isAggregate()) {
            return kAudioHardwareIllegalOperationError;
        }
        withdrawDevice(device, changes);
        return kAudioHardwareNoError;
    });
}

OSStatus SimulatedBackend::createProcessTap(const TapDescription& description, ObjectID& outTap) {
    outTap = kAudioObjectUnknown;
    return mutate(nullptr, [&](Changes& changes) {
        if (host_ == nullptr) {
            return kAudioHardwareUnsupportedOperationError;
        }
        TapDescription d = description;
        if (d.uid.empty()) {
            d.uid = newUID("SimTap");
        }
        // Checked before an object ID is requested, so a duplicate UID leaves outTap unknown and
        // the tap list as it was.
        if (tapWithUID(d.uid) != nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        outTap = host_->newObjectID(*this);
        taps_[outTap] = std::make_unique<SimulatedTap>(outTap, std::move(d));
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}});
        return kAudioHardwareNoError;
    });
}

OSStatus SimulatedBackend::destroyProcessTap(ObjectID tap) {
    return mutate(nullptr, [&](Changes& changes) {
        // Aggregates using the tap hold its ID in activeTaps until resolveAggregate drops it.
        // Their stored tap UIDs remain, so a later tap with the same UID is picked up again.
        if (taps_.erase(tap) == 0) {
            return kAudioHardwareBadObjectError;
        }
        releaseLater_.push_back(tap);
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}});
        return kAudioHardwareNoError;
    });
}

} // namespace hal
