// The scripting calls through which tests make the simulated system do what real ones do on their own.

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

// Lets a test drive the simulated system from outside: devices appear, die or change format,
// processes play, property reads fail and output is recorded. Many calls pass a lambda to mutate,
// which receives a status and a Changes list naming the objects and properties that altered.
// Others lock mutex_ themselves, and those that notify fill the list under the lock and call
// report only after the lock's scope has closed. What a test sets is kept in the device
// descriptions, devices and processes, and rebuild derives the I/O layouts from there.
ObjectID SimulatedBackend::addDevice(DeviceDescription description) {
    ObjectID id = kAudioObjectUnknown;
    mutate("addDevice", [&](Changes& changes) {
        id = publishDevice(std::move(description), false, {}, changes);
        return id != kAudioObjectUnknown ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    });
    return id;
}

// Accepts a bare array or a dictionary that holds the array under "devices". Every entry is parsed
// before the first device is added, so a malformed entry leaves the system as it was.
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
    // Each device goes through its own addDevice call and there is no rollback: if the third of
    // three has a UID already in use, the first two stay published and the caller gets only the
    // error.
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

// Reports success for an unknown ID too, because withdrawDevice then returns without touching
// anything.
void SimulatedBackend::removeDevice(ObjectID device) {
    mutate("removeDevice", [&](Changes& changes) {
        withdrawDevice(device, changes);
        return kAudioHardwareNoError;
    });
}

// Unlike removeDevice, this leaves the dead device in devices_ with its ID and streams. A second
// call finds isAlive() false and gets a bad object error, with no second notification. The clock
// is left to rebuild, which stops it because a device that is not alive never gets willRun.
void SimulatedBackend::killDevice(ObjectID device) {
    mutate("killDevice", [&](Changes& changes) {
        auto d = deviceFor(device);
        if (!d || !d->isAlive()) {
            return kAudioHardwareBadObjectError;
        }
        d->setAlive(false);
        d->io().procs().stopAll();
        // The key called pid here is the process's object ID, as addProcess stores it, so it can
        // go straight into the change list.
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
        return kAudioHardwareNoError;
    });
}

// Replaces the previous list as a whole, so an empty list ends the failures.
void SimulatedBackend::failReads(std::vector<PropertySelector> selectors, OSStatus status) {
    std::lock_guard lock(mutex_);
    failingReads_ = std::move(selectors);
    failingReadStatus_ = status;
}

// Matches on the selector alone, whatever the scope or element. No lock is taken here, while
// failReads writes both fields under mutex_, so the caller must hold it.
OSStatus SimulatedBackend::readFailure(const PropertyAddress& address) const {
    const bool fails = std::find(failingReads_.begin(), failingReads_.end(), address.selector) != failingReads_.end();
    return fails ? failingReadStatus_ : kAudioHardwareNoError;
}

// Does not test whether the device exists or suits the role. chooseDefaults makes that check when
// it next runs and replaces a choice that canBeDefault refuses.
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

// The channel count goes to the first stream of the given scope only, while the sample rate
// applies to the whole device. The two are compared and reported separately, so a call that
// changes neither reports nothing. Refusing a scope without streams also keeps streams.front()
// valid below.
void SimulatedBackend::setStreamFormat(ObjectID device, PropertyScope scope, double sampleRate, uint32_t channels) {
    mutate("setStreamFormat", [&](Changes& changes) {
        auto d = deviceFor(device);
        const bool input = scope == kAudioObjectPropertyScopeInput;
        if (!d || d->streams(input).empty()) {
            return kAudioHardwareBadObjectError;
        }
        auto& streams = d->streams(input);
        DeviceDescription& desc = d->description();
        if (streams.front().channels != channels) {
            streams.front().channels = channels;
            // Starting channels are one-based and follow on from each other, so a new width shifts
            // the later streams. With streams of 2 and 2 channels and a new count of 6, the second
            // stream's start moves from 3 to 7.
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
            // Keeps the current rate a member of the available ones, even when a test sets a rate
            // the description did not list.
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
        return kAudioHardwareNoError;
    });
}

// On an aggregate with active sub-devices the value does not last, as resolveAggregate copies the
// first sub-device's scalar over it. The same holds for the clock domain and the timing jitter.
void SimulatedBackend::setRateScalar(ObjectID device, double rateScalar) {
    if (rateScalar <= 0) {
        return;
    }
    mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        d->description().rateScalar = rateScalar;
        return kAudioHardwareNoError;
    });
}

void SimulatedBackend::setClockDomain(ObjectID device, uint32_t domain) {
    mutate(nullptr, [&](Changes& changes) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (d->description().clockDomain != domain) {
            d->description().clockDomain = domain;
            changes.push_back({device, {{kAudioDevicePropertyClockDomain}}});
        }
        return kAudioHardwareNoError;
    });
}

void SimulatedBackend::setTimingJitter(ObjectID device, double seconds) {
    // Written as a negated test so that NaN is turned away along with negative values. Zero is
    // accepted.
    if (!(seconds >= 0)) {
        return;
    }
    mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        d->description().timingJitter = seconds;
        return kAudioHardwareNoError;
    });
}

// The address identifies a custom property: a match is overwritten in place, otherwise the
// property is appended. Either way a change is reported, even if the value is the same.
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
        // Has to come before the branches below, which move the property away.
        changes.push_back({device, {property.address}});
        if (it != list.end()) {
            *it = std::move(property);
        } else {
            list.push_back(std::move(property));
        }
    }
    report(changes);
}

// A list of one is enough for any number of channels, because signalsFor in rebuild repeats a
// single signal on every input channel.
void SimulatedBackend::setInputSignal(ObjectID device, Signal signal) {
    setInputSignals(device, std::vector<Signal>{std::move(signal)});
}

void SimulatedBackend::setInputSignals(ObjectID device, std::vector<Signal> perChannel) {
    mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        d->inputSignals() = std::move(perChannel);
        return kAudioHardwareNoError;
    });
}

// Returns null if the device is unknown. Otherwise the device and the caller share ownership, so
// the caller's pointer stays valid after stopRecording or the removal of the device.
std::shared_ptr<const Recording> SimulatedBackend::startRecording(ObjectID device, size_t capacityFrames,
                                                                  std::string wavPath) {
    std::shared_ptr<Recording> recording;
    mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        // The recording covers the output side: streams of 2 and 4 channels give 6. Channel count
        // and rate are taken once, at the start.
        uint32_t channels = 0;
        for (const auto& s : d->streams(false)) {
            channels += s.channels;
        }
        recording =
            std::make_shared<Recording>(channels, d->description().sampleRate, capacityFrames, std::move(wavPath));
        d->recording() = recording;
        return kAudioHardwareNoError;
    });
    return recording;
}

std::shared_ptr<const Recording> SimulatedBackend::recording(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d ? d->recording() : nullptr;
}

// Detaches the recording inside mutate and finishes it only after mutate has returned. With no
// recording or an unknown device the result is success, so stopping twice is not an error.
fnd::Status SimulatedBackend::stopRecording(ObjectID device) {
    if (insideCycle()) {
        return fnd::Error::make(kErrorDomain, 3, "A recording cannot stop inside an I/O cycle.");
    }
    std::shared_ptr<Recording> recording;
    mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d || !d->recording()) {
            return kAudioHardwareBadObjectError;
        }
        recording = std::exchange(d->recording(), nullptr);
        return kAudioHardwareNoError;
    });
    return recording ? recording->finish() : fnd::Status::success();
}

bool SimulatedBackend::isRunning(ObjectID device) const {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d && d->io().isRunning();
}

// An unknown device gives 0, so the count alone does not tell it from a device that has yet to run
// a cycle.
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
    mutate(nullptr, [&](Changes& changes) {
        // Erasing destroys the SimulatedProcess, and with it the signals and volume that rebuild
        // passed to device layouts by address. Those layouts have to be replaced before a device
        // reads them again.
        if (processes_.erase(process) == 0) {
            return kAudioHardwareBadObjectError;
        }
        releaseLater_.push_back(process);
        changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyProcessObjectList}}});
        return kAudioHardwareNoError;
    });
}

// Needs a known process and a live device, or nothing changes. The device's clock is not started
// here: rebuild sees the process's device() and lets that device run even if none of its own procs
// is started.
void SimulatedBackend::playProcess(ObjectID process, ObjectID device, std::vector<Signal> perChannel) {
    mutate(nullptr, [&](Changes& changes) {
        auto it = processes_.find(process);
        auto d = deviceFor(device);
        if (it == processes_.end() || !d || !d->isAlive()) {
            return kAudioHardwareBadObjectError;
        }
        it->second->play(device, std::move(perChannel));
        changes.push_back({process,
                           {{kAudioProcessPropertyIsRunning},
                            {kAudioProcessPropertyIsRunningOutput},
                            {kAudioProcessPropertyDevices}}});
        return kAudioHardwareNoError;
    });
}

void SimulatedBackend::stopProcess(ObjectID process) {
    mutate(nullptr, [&](Changes& changes) {
        auto it = processes_.find(process);
        // A process that plays into no device is refused as well, so no change is reported for it.
        if (it == processes_.end() || it->second->device() == kAudioObjectUnknown) {
            return kAudioHardwareBadObjectError;
        }
        it->second->stop();
        changes.push_back({process,
                           {{kAudioProcessPropertyIsRunning},
                            {kAudioProcessPropertyIsRunningOutput},
                            {kAudioProcessPropertyDevices}}});
        return kAudioHardwareNoError;
    });
}

// Works without mutate or a new layout, because rebuild hands players the address of the volume
// instead of its value. An unknown process is ignored.
void SimulatedBackend::setProcessVolume(ObjectID process, float volume) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    if (it != processes_.end()) {
        it->second->setVolume(volume);
    }
}

} // namespace hal
