// Property answers and sets of the desktop back end, from the copy of what the server said.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/pipewire/PipeWireBridge.h"
#include "platform/audio/hal/pipewire/PipeWireOutput.h"

#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace hal {

namespace {

// Answers property reads from maps held under mutex_ and turns property sets and I/O calls into
// server requests or stream starts and stops. Reads funnel into answer(), which picks by object ID
// among the system object, aggregates, orphaned aggregates, taps, processes and devices. Sets copy
// what they need under mutex_, release it, and then go through perform(), naming what to refresh
// afterwards. I/O state sits behind ioMutex_ instead, with two lookup tables that the stop, time
// and count calls read without that lock. Where both mutexes are held, ioMutex_ is taken first, so
// mutex_ must be released before a call that takes ioMutex_.
constexpr const char* kLogComponent = "hal.desktop";

// Gates the system object in hasProperty, isPropertySettable and setPropertyData, while reads go
// straight to the switch in answer(). The two lists have to name the same selectors: one added to
// the switch alone could be read, yet would be reported as missing.
bool isSystemSelector(PropertySelector s) {
    return s == kAudioHardwarePropertyDevices || s == kAudioHardwarePropertyDefaultOutputDevice ||
           s == kAudioHardwarePropertyDefaultInputDevice || s == kAudioHardwarePropertyDefaultSystemOutputDevice ||
           s == kAudioHardwarePropertyDeviceForUID || s == kAudioHardwarePropertyTranslateUIDToDevice ||
           s == kAudioHardwarePropertyProcessObjectList || s == kAudioHardwarePropertyTranslatePIDToProcessObject ||
           s == kAudioHardwarePropertyTapList || s == kAudioHardwarePropertyTranslateUIDToTap;
}

// The system properties a caller may set. isPropertySettable and setPropertyData both ask here, so
// what is announced as settable and what is accepted stay the same.
bool isDefaultRole(PropertySelector s) {
    return s == kAudioHardwarePropertyDefaultOutputDevice || s == kAudioHardwarePropertyDefaultInputDevice ||
           s == kAudioHardwarePropertyDefaultSystemOutputDevice;
}

// What a device of a lost connection still answers: that it is gone, and who it was.
bool answersWhenDead(PropertySelector s) {
    return s == kAudioDevicePropertyDeviceIsAlive || s == kAudioDevicePropertyDeviceIsRunning ||
           s == kAudioDevicePropertyDeviceUID || s == kAudioObjectPropertyClass || s == kAudioObjectPropertyBaseClass ||
           s == kAudioObjectPropertyName;
}

} // namespace

// Tries the real answer with an empty qualifier and looks at the outcome. A bad-device error also
// counts as having the property: answer() gives it for a dead device whose selector was
// recognised, so a lost device asked for its volume still says the property exists, while an
// unknown selector says no.
bool DesktopBackend::hasProperty(ObjectID id, const PropertyAddress& address) {
    if (id == kAudioObjectSystemObject) {
        return isSystemSelector(address.selector);
    }
    std::lock_guard lock(mutex_);
    OSStatus status = kAudioHardwareNoError;
    return answer(id, address, {}, status).has_value() || status == kAudioHardwareBadDeviceError;
}

// Writes outSettable only when the result is no error; on a failure the caller's variable keeps
// its old value. A property that exists but is read-only is a success with false, not an error.
OSStatus DesktopBackend::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) {
    if (id == kAudioObjectSystemObject) {
        if (!isSystemSelector(address.selector)) {
            return kAudioHardwareUnknownPropertyError;
        }
        outSettable = isDefaultRole(address.selector);
        return kAudioHardwareNoError;
    }
    std::lock_guard lock(mutex_);
    // An aggregate is kept apart from devices_, so it is handled before deviceFor is asked. Its
    // property has to exist first, and then just the sub-device list and the tap list can be
    // changed.
    if (auto it = aggregates_.find(id); it != aggregates_.end()) {
        OSStatus status = kAudioHardwareNoError;
        if (!answerAggregate(id, it->second, address, status)) {
            return status;
        }
        outSettable = address.selector == kAudioAggregateDevicePropertyFullSubDeviceList ||
                      address.selector == kAudioAggregateDevicePropertyTapList;
        return kAudioHardwareNoError;
    }
    // Processes and taps share this branch because both are answered by answer(). A process lets
    // its volume be set; a tap fails the count test, so nothing of a tap is settable.
    if (processes_.count(id) || taps_.count(id)) {
        OSStatus status = kAudioHardwareNoError;
        if (!answer(id, address, {}, status)) {
            return status;
        }
        outSettable = processes_.count(id) && address.selector == kAudioDevicePropertyVolumeScalar;
        return kAudioHardwareNoError;
    }
    auto device = deviceFor(id);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    // A property may come from the device itself or, for a combined sink, from answerCombined. A
    // dead device gets this far too: it reports its properties as not settable with no error,
    // rather than failing the question.
    if (!device->answer(id, address) && !answerCombined(*device, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    outSettable = device->isAlive() && device->isSettable(id, address);
    return kAudioHardwareNoError;
}

// Expects mutex_ to be held by the caller, since it walks the maps without locking. The status is
// reset at the start and describes why nothing came back; an empty result comes with an error
// status. The branches run from the special objects to the plain devices, and the first map that
// knows the ID decides.
std::optional<PropertyAnswer> DesktopBackend::answer(ObjectID id, const PropertyAddress& a, const fnd::Value& qualifier,
                                                     OSStatus& status) const {
    status = kAudioHardwareNoError;
    if (id == kAudioObjectSystemObject) {
        switch (a.selector) {
        // Aggregates are listed along with the server's devices, devices first. Orphaned
        // aggregates are left out here, though a lookup by UID can still find them.
        case kAudioHardwarePropertyDevices: {
            std::vector<ObjectID> list;
            for (const auto& [did, d] : devices_) {
                list.push_back(did);
            }
            for (const auto& [aid, aggregate] : aggregates_) {
                list.push_back(aid);
            }
            return PropertyAnswer::list(list);
        }
        case kAudioHardwarePropertyProcessObjectList: {
            std::vector<ObjectID> list;
            for (const auto& [pid, p] : processes_) {
                list.push_back(pid);
            }
            return PropertyAnswer::list(list);
        }
        case kAudioHardwarePropertyTapList: {
            std::vector<ObjectID> list;
            for (const auto& [tid, t] : taps_) {
                list.push_back(tid);
            }
            return PropertyAnswer::list(list);
        }
        case kAudioHardwarePropertyTranslateUIDToTap: {
            ObjectID found = kAudioObjectUnknown;
            // A missing match is a successful answer of kAudioObjectUnknown, not an error, and so
            // is a qualifier of the wrong type. The same holds for the process and device
            // translations below.
            for (const auto& [tid, t] : taps_) {
                if (qualifier.isString() && t.description.uid == *qualifier.asString()) {
                    found = tid;
                }
            }
            return PropertyAnswer::of(found);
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
        case kAudioHardwarePropertyDefaultOutputDevice:
        case kAudioHardwarePropertyDefaultInputDevice:
        case kAudioHardwarePropertyDefaultSystemOutputDevice:
            return PropertyAnswer::of(defaultDevice(a.selector));
        case kAudioHardwarePropertyDeviceForUID:
        case kAudioHardwarePropertyTranslateUIDToDevice: {
            ObjectID found = kAudioObjectUnknown;
            // A device is found by the server's name for it or by its UID. The loops do not stop
            // at a match, so with duplicates the last one in map order wins, and an aggregate with
            // the same UID replaces a device found before it.
            for (const auto& [did, d] : devices_) {
                if (qualifier.isString() &&
                    (d->info().name == *qualifier.asString() || d->uid() == *qualifier.asString())) {
                    found = did;
                }
            }
            for (const auto& [aid, aggregate] : aggregates_) {
                if (qualifier.isString() && aggregate.uid == *qualifier.asString()) {
                    found = aid;
                }
            }
            // What a dead owner's aggregate left: its tap sinks, found by its UID until they are reclaimed.
            if (auto it =
                    qualifier.isString() ? orphanAggregates_.find(*qualifier.asString()) : orphanAggregates_.end();
                found == kAudioObjectUnknown && it != orphanAggregates_.end() && hasOrphanTaps(it->first)) {
                found = it->second;
            }
            return PropertyAnswer::of(found);
        }
        // Unknown selectors on the system object end here. Falling through instead would look the
        // system object up among aggregates, taps and devices and report a bad object where the
        // property is what is unknown.
        default:
            status = kAudioHardwareUnknownPropertyError;
            return std::nullopt;
        }
    }
    if (auto it = aggregates_.find(id); it != aggregates_.end()) {
        return answerAggregate(id, it->second, a, status);
    }
    // The map is keyed by UID and the question comes with an object ID, hence the search through
    // the values. The UID is passed on because it is what ties the orphan to the taps it left.
    for (const auto& [uid, orphan] : orphanAggregates_) {
        if (orphan == id) {
            return answerOrphanAggregate(uid, a, status);
        }
    }
    // Taps are answered from the stored description, without asking the server. The switch leaves
    // t empty for a selector it does not know, and the status is derived from that once, after the
    // switch.
    if (auto it = taps_.find(id); it != taps_.end()) {
        const TapDescription& d = it->second.description;
        std::optional<PropertyAnswer> t;
        switch (a.selector) {
        case kAudioObjectPropertyBaseClass:
            t = PropertyAnswer::of(kAudioObjectClassID);
            break;
        case kAudioObjectPropertyClass:
            t = PropertyAnswer::of(kAudioTapClassID);
            break;
        case kAudioObjectPropertyOwner:
            t = PropertyAnswer::of(kAudioObjectSystemObject);
            break;
        case kAudioObjectPropertyName:
            t = PropertyAnswer::reference(fnd::Value(d.name));
            break;
        case kAudioTapPropertyUID:
            t = PropertyAnswer::reference(fnd::Value(d.uid));
            break;
        case kAudioTapPropertyDescription:
            t = PropertyAnswer::reference(d.toValue());
            break;
        case kAudioTapPropertyFormat:
            t = PropertyAnswer::of(au::StreamDescription::float32(it->second.sampleRate, d.channelCount(2), true));
            break;
        default:
            break;
        }
        status = t ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
        return t;
    }
    if (auto it = processes_.find(id); it != processes_.end()) {
        // The process is handed a map from the server's sink index to this back end's object ID,
        // built anew for each question. Sources are left out because sinks and sources are
        // numbered separately on the server, so a source's index could collide with a sink's.
        std::map<uint32_t, ObjectID> sinks;
        for (const auto& [did, d] : devices_) {
            if (d->info().isSink) {
                sinks[d->info().index] = did;
            }
        }
        auto p = it->second->answer(a, sinks);
        status = p ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
        return p;
    }
    auto device = deviceFor(id);
    if (!device) {
        status = kAudioHardwareBadObjectError;
        return std::nullopt;
    }
    // The device answers first and the combined-sink properties are the fallback, so a selector
    // both could serve is the device's.
    auto a2 = device->answer(id, a);
    if (!a2) {
        a2 = answerCombined(*device, a);
    }
    if (!a2) {
        status = kAudioHardwareUnknownPropertyError;
        return std::nullopt;
    }
    // Checked after the lookup on purpose: an unknown selector on a dead device is reported as
    // unknown, and a known one as a bad device. hasProperty relies on that difference. The few
    // selectors in answersWhenDead pass through with their last known values.
    if (!device->isAlive() && !answersWhenDead(a.selector)) {
        status = kAudioHardwareBadDeviceError;
        return std::nullopt;
    }
    return a2;
}

// Makes a combined sink loaded on the server look like an aggregate device. An empty result means
// the selector or the device is not of that kind, and callers turn it into an unknown-property
// error. Like answer(), it reads the maps under the caller's lock.
std::optional<PropertyAnswer> DesktopBackend::answerCombined(const DesktopDevice& device,
                                                             const PropertyAddress& address) const {
    if ((address.selector != kAudioAggregateDevicePropertyFullSubDeviceList &&
         address.selector != kAudioAggregateDevicePropertyComposition) ||
        DesktopDevice::transportOf(device.info()) != kAudioDeviceTransportTypeAggregate) {
        return std::nullopt;
    }
    // Its sub-devices are the sinks its module's streams play into, in the order the server lists those.
    std::vector<std::string> uids;
    // The module's sinks are recorded by server index and translated to names here. An index with
    // no matching sink in devices_ is skipped: for indexes 3, 7 and 5 with 7 gone, the list holds
    // the names of 3 and 5, in that order. A module with no entry gives an empty list, not an
    // error.
    if (auto it = moduleSinks_.find(device.info().ownerModule); it != moduleSinks_.end()) {
        for (uint32_t sink : it->second) {
            for (const auto& [did, d] : devices_) {
                if (d->info().isSink && d->info().index == sink) {
                    uids.push_back(d->info().name);
                }
            }
        }
    }
    fnd::Value list = fnd::Value::array();
    for (const std::string& uid : uids) {
        list.push_back(fnd::Value(uid));
    }
    // The plain list holds bare UIDs, while the composition below wraps each UID in a dictionary
    // of its own. Both are built from the same names, so the two properties agree in content and
    // order.
    if (address.selector == kAudioAggregateDevicePropertyFullSubDeviceList) {
        return PropertyAnswer::reference(std::move(list));
    }
    fnd::Value entries = fnd::Value::array();
    for (const std::string& uid : uids) {
        fnd::Value entry = fnd::Value::dictionary();
        entry.set(kAudioSubDeviceUIDKey, fnd::Value(uid));
        entries.push_back(std::move(entry));
    }
    fnd::Value composition = fnd::Value::dictionary();
    composition.set(kAudioAggregateDeviceNameKey, fnd::Value(device.info().description));
    composition.set(kAudioAggregateDeviceUIDKey, fnd::Value(device.info().name));
    composition.set(kAudioAggregateDeviceSubDeviceListKey, std::move(entries));
    // The first sub-device is named as the main one. With none, the key is left out rather than
    // set to an empty UID.
    if (!uids.empty()) {
        composition.set(kAudioAggregateDeviceMainSubDeviceKey, fnd::Value(uids.front()));
    }
    // Every sub-device plays the same: the combined sink is a multi-output device. It is the server's, not private.
    composition.set(kAudioAggregateDeviceIsStackedKey, fnd::Value(int64_t{1}));
    composition.set(kAudioAggregateDeviceIsPrivateKey, fnd::Value(int64_t{0}));
    return PropertyAnswer::reference(std::move(composition));
}

OSStatus DesktopBackend::getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                             uint32_t& outSize) {
    std::lock_guard lock(mutex_);
    OSStatus status = kAudioHardwareNoError;
    auto a = answer(id, address, qualifier, status);
    // The size is written only when there is an answer, so a caller must look at the status before
    // using it.
    if (a) {
        outSize = a->size();
    }
    return status;
}

OSStatus DesktopBackend::getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                         uint32_t& ioSize, void* outData) {
    std::lock_guard lock(mutex_);
    OSStatus status = kAudioHardwareNoError;
    auto a = answer(id, address, qualifier, status);
    return a ? a->copyOut(ioSize, outData) : status;
}

OSStatus DesktopBackend::getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                          fnd::Value& outValue) {
    std::lock_guard lock(mutex_);
    OSStatus status = kAudioHardwareNoError;
    auto a = answer(id, address, qualifier, status);
    if (!a) {
        return status;
    }
    // Plain data has to be read through getPropertyData. Asking for it by value is an illegal
    // operation, which tells the caller that the property exists but was asked for in the wrong
    // way.
    if (a->kind() != PropertyAnswer::Kind::Reference) {
        return kAudioHardwareIllegalOperationError;
    }
    outValue = a->value();
    return kAudioHardwareNoError;
}

// Sorts a set of plain data to the function that handles the object's kind. mutex_ is held just
// long enough to tell the kind, because setDefault, setProcessVolume and setDevice take it
// themselves. Since the object may go in between, each of them looks its object up again.
OSStatus DesktopBackend::setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value&, uint32_t size,
                                         const void* data) {
    if (id == kAudioObjectSystemObject) {
        if (!isSystemSelector(address.selector)) {
            return kAudioHardwareUnknownPropertyError;
        }
        if (!isDefaultRole(address.selector)) {
            return kAudioHardwareIllegalOperationError;
        }
        ObjectID device = kAudioObjectUnknown;
        // The size must match exactly; a larger buffer is refused as well as a smaller one. The ID
        // is then copied out bytewise, so the caller's data needs no particular alignment.
        if (data == nullptr || size != sizeof(device)) {
            return kAudioHardwareBadPropertySizeError;
        }
        std::memcpy(&device, data, sizeof(device));
        return setDefault(address.selector, device);
    }
    bool process = false;
    {
        std::lock_guard lock(mutex_);
        if (auto it = aggregates_.find(id); it != aggregates_.end()) {
            // An aggregate's composition is set by value; nothing of it is plain data.
            OSStatus status = kAudioHardwareNoError;
            return answerAggregate(id, it->second, address, status) ? kAudioHardwareIllegalOperationError : status;
        }
        process = processes_.count(id) > 0;
    }
    if (process) {
        // A process has one volume, on element 0. A per-channel element or another selector is
        // refused as an illegal operation.
        return address.selector == kAudioDevicePropertyVolumeScalar && address.element == 0
                   ? setProcessVolume(id, size, data)
                   : kAudioHardwareIllegalOperationError;
    }
    return setDevice(id, address, size, data);
}

// Sets one volume on each stream the process has. The streams are copied under the lock and the
// server is asked after it is released. A process without streams returns success with nothing
// sent.
OSStatus DesktopBackend::setProcessVolume(ObjectID id, uint32_t size, const void* data) {
    float scalar = 0;
    if (data == nullptr || size != sizeof(scalar)) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(&scalar, data, sizeof(scalar));
    const uint32_t target = DesktopDevice::volumeOfScalar(scalar);
    std::vector<DesktopProcess::Stream> streams;
    {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(id);
        if (it == processes_.end()) {
            return kAudioHardwareBadObjectError;
        }
        streams = it->second->streams();
    }
    OSStatus status = kAudioHardwareNoError;
    // Stops at the first failure, and the streams already set keep their new volume. Just the last
    // request asks for a refresh, so three streams cost three sets and one reread of the
    // processes. Each channel gets the same level, and a stream whose volumes are not known is
    // treated as having one channel.
    for (size_t i = 0; i < streams.size() && status == kAudioHardwareNoError; ++i) {
        pa_cvolume volume;
        pa_cvolume_set(&volume, static_cast<unsigned>(std::max<size_t>(streams[i].volumes.size(), 1)), target);
        const uint32_t index = streams[i].index;
        status = perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_set_sink_input_volume(context, index, &volume, &Answer::done, answer);
            },
            i + 1 == streams.size() ? kRefreshProcesses : 0);
    }
    return status;
}

// Handles what is set by reference: an aggregate's properties and the hiding of a hosted device.
// The aggregate test releases mutex_ before setAggregate is called. Other objects end at the
// bottom, where answer() tells a property that exists but cannot be set from one that is unknown.
OSStatus DesktopBackend::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                          const fnd::Value& value) {
    bool aggregate = false;
    {
        std::lock_guard lock(mutex_);
        aggregate = aggregates_.count(id) > 0;
    }
    if (aggregate) {
        return setAggregate(id, address, value);
    }
    if (address.selector == kHideSelector) {
        // The peer view of a hosted device: hiding it is all a peer may ask of it, and once its host has died that
        // means taking its sink away. A live host's sink is never touched from outside.
        std::optional<DesktopOwner> owner;
        {
            std::lock_guard lock(mutex_);
            if (auto d = deviceFor(id); d && d->info().property(kOwnerKindProperty) == kOwnerKindDevice) {
                owner = DesktopOwner::parse(d->info().property(DesktopOwner::kPidProperty),
                                            d->info().property(DesktopOwner::kStartProperty));
            }
        }
        if (owner) {
            // A value that is not a string is refused, and so is one that reads as 1. Other
            // strings count as a request to hide: "0" goes on to the owner check.
            if (!value.isString() || std::atoi(value.asString()->c_str()) == 1) {
                return kAudioHardwareIllegalOperationError;
            }
            if (owner->isAlive()) {
                return kAudioHardwareIllegalOperationError;
            }
            // The removal works from this back end's copy of the server's sinks, so the copy is
            // brought up to date first. Without a synced copy the call reports not ready and
            // removes nothing.
            if (!sync()) {
                return kAudioHardwareNotReadyError;
            }
            // Hiding takes the dead hosts' devices away; their taps' streams come back through a reclaim.
            return removeStaleSinks(nullptr, [](const DesktopDeviceInfo& info) {
                return info.property(kOwnerKindProperty) == kOwnerKindDevice;
            });
        }
    }
    std::lock_guard lock(mutex_);
    OSStatus status = kAudioHardwareNoError;
    // Nothing of this back end is set by reference; what exists answers that it cannot be.
    return answer(id, address, qualifier, status) ? kAudioHardwareIllegalOperationError : status;
}

// Makes a device the default for one role. There are two paths: the virtual device, which stands
// for the bridge's sink, and a device of the server. On both, volume and mute move between the
// sinks before the default does, and mutex_ is held in short pieces, since carryLevelTo,
// makingDefault and madeDefault each take it themselves.
OSStatus DesktopBackend::setDefault(PropertySelector selector, ObjectID id) {
    std::string name;
    {
        std::lock_guard lock(mutex_);
        // The virtual device is translated to the bridge's sink for the default output role alone.
        // For the other roles name stays empty and the ID is looked up among the server's devices
        // below. The test against kAudioObjectUnknown keeps an unset virtual device from matching
        // an unknown ID.
        if (selector == kAudioHardwarePropertyDefaultOutputDevice && bridge_ && id == bridge_->virtualDevice &&
            id != kAudioObjectUnknown) {
            name = bridge_->sinkName;
        }
    }
    if (!name.empty()) {
        std::optional<SinkLevel> taken;
        {
            std::lock_guard lock(mutex_);
            if (!bridgeSink()) {
                // Just after the server connected the bridge's sink may still be loading: it becomes the default as
                // soon as it is there, rather than the request being lost.
                bridgeWasDefault_ = true;
                return kAudioHardwareNoError;
            }
            taken = levelToTakeOver(name);
        }
        if (taken) {
            // The default output's volume is one volume, the one the user sees: the bridge's sink takes the user's
            // sink's level and mute, and the user's sink plays at unity (keeping its balance) while the bridge's is
            // the default (what the program plays into it follows the bridge's level), instead of the two
            // multiplying.
            carryLevelTo(name, *taken);
            // A list with the single value PA_VOLUME_NORM means 100% for the loudest channel;
            // carryLevelTo fits the rest to the sink's balance. A user's sink at 60% and 45% ends
            // at 100% and 75%, unmuted. Its name is then kept in unitySink_, so that
            // levelToTakeOver does not later mistake this level for the user's.
            carryLevelTo(taken->sinkName, SinkLevel{taken->sinkName, {PA_VOLUME_NORM}, false, taken->index});
            std::lock_guard lock(mutex_);
            unitySink_ = taken->sinkName;
        }
        // Noted before the request goes out: serverAnswered compares what the server tells with
        // this name, and an answer can arrive before perform returns. madeDefault afterwards
        // applies the name only if no later request has replaced it.
        makingDefault(true, name);
        const OSStatus made = perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_set_default_sink(context, name.c_str(), &Answer::done, answer);
            },
            kRefreshServer);
        if (made == kAudioHardwareNoError) {
            madeDefault(true, name);
        }
        return made;
    }
    std::optional<SinkLevel> handBack;
    {
        std::lock_guard lock(mutex_);
        // Looked up in devices_ directly rather than through deviceFor, so an ID that belongs to a
        // part of a device is not accepted in place of the device.
        auto device = devices_.count(id) ? devices_.at(id) : nullptr;
        const bool wantInput = selector == kAudioHardwarePropertyDefaultInputDevice;
        const bool monitor = wantInput && device && device->hasMonitorInput() && !device->info().monitorName.empty();
        // The direction has to fit the role: a source cannot be the default output, nor a sink the
        // default input. The exception is a hosted device that offers its sink's monitor as input:
        // for the input role it passes, and the monitor's name is what the server is given.
        if (!device || (device->isInput() != wantInput && !monitor)) {
            return kAudioHardwareIllegalOperationError;
        }
        name = monitor ? device->info().monitorName : device->info().name;
        if (selector == kAudioHardwarePropertyDefaultSystemOutputDevice) {
            // The back end keeps this one itself: the server has no such role.
            Changes changes;
            systemOutput_ = name;
            collectDefaults(changes);
            report(std::move(changes));
            return kAudioHardwareNoError;
        }
        // The program hands the default output back: the user's sink stood at its own volume while the bridge's
        // carried the volume keys, and would otherwise sound louder (or unmuted) the moment the program lets go.
        if (selector == kAudioHardwarePropertyDefaultOutputDevice && bridge_ && defaultSink_ == bridge_->sinkName &&
            name != bridge_->sinkName) {
            // This first reading decides whether there is anything to hand back. It is skipped
            // when the bridge's sink is not the default, so a change between two real sinks leaves
            // their volumes alone.
            if (const DesktopDeviceInfo* sink = bridgeSink()) {
                handBack = SinkLevel{sink->name, sink->volumes, sink->muted, sink->index};
            }
        }
    }
    const bool output = selector == kAudioHardwarePropertyDefaultOutputDevice;
    if (handBack) {
        // The user may have just pressed mute or a volume key on the bridge's sink: the server's word on its level,
        // not the last one this copy heard (PipeWire's server tells others of a change only a moment later).
        reread(kRefreshDevices);
        std::lock_guard lock(mutex_);
        // Looked up again because the reread may have replaced the device this copy held. If the
        // bridge's sink went meanwhile, the level taken before the reread still stands.
        if (const DesktopDeviceInfo* sink = bridgeSink()) {
            handBack = SinkLevel{sink->name, sink->volumes, sink->muted, sink->index};
        }
    }
    // The level is carried over before the default moves, so the user's sink is already at the
    // right volume and mute when sound switches to it. It holds the user's level again from here
    // on, which is why unitySink_ is cleared.
    if (handBack) {
        carryLevelTo(name, *handBack);
        std::lock_guard lock(mutex_);
        unitySink_.clear();
    }
    makingDefault(output, name);
    const OSStatus made = perform(
        [&](pa_context* context, Answer* answer) {
            return output ? pa_context_set_default_sink(context, name.c_str(), &Answer::done, answer)
                          : pa_context_set_default_source(context, name.c_str(), &Answer::done, answer);
        },
        kRefreshServer);
    if (made == kAudioHardwareNoError) {
        madeDefault(output, name);
    }
    return made;
}

// Finds the level the bridge's sink should start with, or nothing if it should keep its own. Reads
// the maps without locking, so the caller holds mutex_. Nothing is also the result when no former
// default is known, when that sink is gone, or when its volumes are not known.
std::optional<DesktopBackend::SinkLevel> DesktopBackend::levelToTakeOver(const std::string& bridgeSinkName) const {
    // A server that remembers the default by name makes a new bridge sink the default by itself when the last one
    // went while it was: the user's level is still on the real sink that was the default before.
    const std::string& users = defaultSink_ == bridgeSinkName ? lastRealDefault_ : defaultSink_;
    if (users.empty()) {
        return std::nullopt;
    }
    for (const auto& [id, device] : devices_) {
        const DesktopDeviceInfo& info = device->info();
        if (!info.isSink || info.name != users || info.volumes.empty()) {
            continue;
        }
        // A sink this program put at unity itself (the bridge was the default before a server restart) holds no
        // level of the user's: the bridge keeps its own.
        const bool atUnity =
            !info.muted && *std::max_element(info.volumes.begin(), info.volumes.end()) == PA_VOLUME_NORM;
        // Both conditions are needed. If the user has since moved that sink to 80% or muted it,
        // the level is the user's own and is taken over; if another sink merely stands at 100%,
        // that is a real choice and is taken over too.
        if (info.name == unitySink_ && atUnity) {
            return std::nullopt;
        }
        return SinkLevel{info.name, info.volumes, info.muted, info.index};
    }
    return std::nullopt;
}

// Sets a sink's volume and mute from a level taken off another sink. Takes mutex_ itself, so
// callers release it first. It reports no result: a failed request is not passed on, and an empty
// list of volumes does nothing at all.
void DesktopBackend::carryLevelTo(const std::string& sink, const SinkLevel& level) {
    if (level.volumes.empty()) {
        return;
    }
    // The two sinks' channel maps may differ: the loudest channel is the level the user set. The sink keeps its own
    // balance (the user's, on a real sink) around it; a sink of unknown balance gets it on every channel (not every
    // server takes a one-channel volume for a sink of more).
    size_t channels = level.volumes.size();
    std::vector<uint32_t> balance;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, device] : devices_) {
            // A sink found here replaces the channel count guessed from the level's own list. For
            // a sink this copy does not know yet, that guess stays and the balance stays empty,
            // which gives the flat volume set below.
            if (device->info().isSink && device->info().name == sink && device->info().channels() > 0) {
                channels = device->info().channels();
                balance = device->info().volumes;
            }
        }
    }
    const pa_volume_t loudest = *std::max_element(level.volumes.begin(), level.volumes.end());
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(std::min<size_t>(channels, PA_CHANNELS_MAX)), loudest);
    const pa_volume_t balanceTop = balance.empty() ? 0 : *std::max_element(balance.begin(), balance.end());
    // Each channel is divided by the loudest one and multiplied by the new level. A sink at 60%
    // and 45% given 35% gets 60/60 × 35 = 35% and 45/60 × 35, about 26%. If the channel counts
    // differ the flat volume stands, as it does for a sink with each channel at zero, where there
    // is no balance to scale and the division would have a zero divisor.
    if (balance.size() == volume.channels && balanceTop > PA_VOLUME_MUTED) {
        for (uint32_t c = 0; c < volume.channels; ++c) {
            volume.values[c] = pa_sw_volume_multiply(pa_sw_volume_divide(balance[c], balanceTop), loudest);
        }
    }
    if (!pa_cvolume_valid(&volume)) {
        return;
    }
    fnd::Log::info(kLogComponent, "the default output's volume and mute are carried to " + sink);
    // On the main loop's own thread the requests are sent without a callback and not waited for:
    // the answers are delivered by this very thread, so waiting here would block them. Each
    // operation is released at once, which does not cancel it.
    if (loop_ && pa_threaded_mainloop_in_thread(loop_)) {
        if (!context_) {
            return;
        }
        if (pa_operation* op = pa_context_set_sink_volume_by_name(context_, sink.c_str(), &volume, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        if (pa_operation* op =
                pa_context_set_sink_mute_by_name(context_, sink.c_str(), level.muted, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        return;
    }
    // Volume first, then mute, as two requests that succeed or fail separately. Neither asks for a
    // refresh, so this copy still holds the old level right after the call.
    perform(
        [&](pa_context* context, Answer* answer) {
            return pa_context_set_sink_volume_by_name(context, sink.c_str(), &volume, &Answer::done, answer);
        },
        0);
    perform(
        [&](pa_context* context, Answer* answer) {
            return pa_context_set_sink_mute_by_name(context, sink.c_str(), level.muted, &Answer::done, answer);
        },
        0);
}

// Lets the device check and translate the request under the lock, copies the index, direction and
// channel count, and sends the request to the server with the lock released. The device itself
// must not be used past the locked block, as it is kept alive there only by a local.
OSStatus DesktopBackend::setDevice(ObjectID id, const PropertyAddress& address, uint32_t size, const void* data) {
    DesktopDevice::Request request;
    uint32_t index = 0;
    bool sink = true;
    uint32_t channels = 0;
    {
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        if (!device) {
            return kAudioHardwareBadObjectError;
        }
        if (!device->isAlive()) {
            return kAudioHardwareBadDeviceError;
        }
        if (OSStatus status = device->prepareSet(id, address, size, data, request); status != kAudioHardwareNoError) {
            return status;
        }
        index = device->info().index;
        sink = device->info().isSink;
        channels = device->info().channels();
        // The buffer size is this back end's own setting and needs no server request. Listeners
        // are told only when the value really changes, so setting 512 on a device already at 512
        // succeeds silently.
        if (request.kind == DesktopDevice::Request::Kind::BufferFrames) {
            if (device->bufferFrames() != request.bufferFrames) {
                device->setBufferFrames(request.bufferFrames);
                report({{device->id(), {{kAudioDevicePropertyBufferFrameSize}}}});
            }
            return kAudioHardwareNoError;
        }
    }
    switch (request.kind) {
    case DesktopDevice::Request::Kind::Volume: {
        pa_cvolume volume;
        pa_cvolume_init(&volume);
        // The count is capped at PA_CHANNELS_MAX because pa_cvolume holds a fixed array of that
        // size.
        volume.channels = static_cast<uint8_t>(std::min<size_t>(request.volumes.size(), PA_CHANNELS_MAX));
        for (uint32_t c = 0; c < volume.channels && c < channels; ++c) {
            volume.values[c] = request.volumes[c];
        }
        return perform(
            [&](pa_context* context, Answer* answer) {
                return sink ? pa_context_set_sink_volume_by_index(context, index, &volume, &Answer::done, answer)
                            : pa_context_set_source_volume_by_index(context, index, &volume, &Answer::done, answer);
            },
            kRefreshDevices);
    }
    // Mute, like volume and port, goes by index, and sinks and sources have separate calls. The
    // direction copied under the lock has to go with the index, since the same number can name a
    // sink and a source.
    case DesktopDevice::Request::Kind::Mute:
        return perform(
            [&](pa_context* context, Answer* answer) {
                return sink ? pa_context_set_sink_mute_by_index(context, index, request.muted, &Answer::done, answer)
                            : pa_context_set_source_mute_by_index(context, index, request.muted, &Answer::done, answer);
            },
            kRefreshDevices);
    case DesktopDevice::Request::Kind::Port:
        return perform(
            [&](pa_context* context, Answer* answer) {
                return sink ? pa_context_set_sink_port_by_index(context, index, request.port.c_str(), &Answer::done,
                                                                answer)
                            : pa_context_set_source_port_by_index(context, index, request.port.c_str(), &Answer::done,
                                                                  answer);
            },
            kRefreshDevices);
    default:
        // Accepted without a change (the device's own rate or format).
        return kAudioHardwareNoError;
    }
}

// ---- I/O.

PipeWireOutput* DesktopBackend::graphOutputFor(ObjectID device) {
    // Returns the device's graph output, creating it on first use, or null when the device has to
    // play through a DesktopDeviceIO. The caller holds ioMutex_, and mutex_ is taken inside it. A
    // device that already has an entry keeps it, so its procedures stay together in one list.
    if (auto it = graphIOs_.find(device); it != graphIOs_.end()) {
        return it->second.get();
    }
    // A device that already has a DesktopDeviceIO stays with it, even if a graph bridge has
    // appeared since. Otherwise its procedures would be split over two streams.
    if (ios_.count(device) || !graphBridge()) {
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        // Just a plain sink qualifies: sources, hosted devices with a monitor input, aggregates
        // and the bridge's own sink are turned down. deviceFor can return a device for an ID that
        // is not the device's own, hence the comparison of the two IDs.
        if (!d || d->id() != device || !d->info().isSink || d->hasMonitorInput() || aggregates_.count(device) ||
            (bridge_ && d->info().name == bridge_->sinkName)) {
            return nullptr;
        }
    }
    auto it = graphIOs_.emplace(device, std::make_unique<PipeWireOutput>(device)).first;
    graphTable_.set(device, it->second.get());
    return it->second.get();
}

// Counts come from DesktopDeviceIO alone. A device that plays through the graph, or has no I/O
// yet, gets the counts OutputCounts starts with.
DesktopBackend::OutputCounts DesktopBackend::outputCounts(ObjectID device) const {
    OutputCounts counts;
    if (const DesktopDeviceIO* io = ioTable_.get(device)) {
        counts.underruns = io->underruns();
        counts.lateCycles = io->shortFeeds();
    }
    return counts;
}

// Finds or creates the device's stream object; the caller holds ioMutex_. The object stays in ios_
// and is also entered in ioTable_, where the calls that do not take ioMutex_ find it. Creating it
// starts nothing: startDevice does that.
DesktopDeviceIO* DesktopBackend::ioFor(ObjectID device) {
    auto it = ios_.find(device);
    if (it == ios_.end()) {
        it = ios_.emplace(device, std::make_unique<DesktopDeviceIO>(device)).first;
        ioTable_.set(device, it->second.get());
        // Both arrive on the stream's own thread, between its cycles: the device's state is updated from the notice
        // queue, so that a cycle never waits for the back end's lock.
        std::weak_ptr<DesktopBackend> weak = weak_from_this();
        // The queue is captured by itself so that the stream's thread can post without reaching
        // into the back end. The back end is captured weakly because it owns the stream object
        // that keeps these callbacks; a strong reference would keep both alive for good.
        auto notices = notices_;
        it->second->setTargetChanged([weak, notices, device](uint32_t frames) {
            notices->async([weak, device, frames] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                std::lock_guard lock(self->mutex_);
                if (auto d = self->deviceFor(device)) {
                    // Remembered for the stream's next start; 'saft' and 'ltnc' follow once the server applied it.
                    d->setSafetyOffsetFrames(frames);
                }
            });
        });
        it->second->setBufferingChanged([weak, notices, device](uint32_t bufferedFrames, uint64_t latencyMicros) {
            notices->async([weak, device, bufferedFrames, latencyMicros] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                std::lock_guard lock(self->mutex_);
                // By the time the notice runs the device may have gone, so it is looked up again.
                // Listeners hear of it only if setServerBuffering names properties that changed.
                if (auto d = self->deviceFor(device); d && d->id() == device) {
                    if (auto changed = d->setServerBuffering(bufferedFrames, latencyMicros); !changed.empty()) {
                        self->report({{device, std::move(changed)}});
                    }
                }
            });
        });
    }
    return it->second.get();
}

// Stops the streams of the given devices whatever their procedures' state. The flags are cleared
// before the stream is stopped, and the procedures stay registered, so they need a new start but
// not a new creation. It takes ioMutex_, so it must not be called with mutex_ held.
void DesktopBackend::stopIO(const std::vector<ObjectID>& devices) {
    std::lock_guard lock(ioMutex_);
    for (ObjectID id : devices) {
        if (auto it = graphIOs_.find(id); it != graphIOs_.end()) {
            it->second->procs().stopAll();
            it->second->stop();
        }
        if (auto it = ios_.find(id); it != ios_.end()) {
            it->second->procs().stopAll();
            it->second->stop();
        }
    }
}

OSStatus DesktopBackend::createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) {
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        // An aggregate is accepted by its own map, as it need not have a DesktopDevice behind it.
        // For the rest the ID must be the device's own, not that of an object belonging to it.
        if (!aggregates_.count(device) && (!d || d->id() != device)) {
            return kAudioHardwareBadObjectError;
        }
        if (d && !d->isAlive()) {
            return kAudioHardwareBadDeviceError;
        }
    }
    std::lock_guard lock(ioMutex_);
    // The choice between graph and stream is made here, when a procedure is created; start, stop
    // and destroy then follow the map the device is in.
    if (PipeWireOutput* graph = graphOutputFor(device)) {
        graph->lockCycles();
        outID = graph->procs().add(proc, clientData);
        graph->unlockCycles();
        return outID ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    }
    DesktopDeviceIO* io = ioFor(device);
    // The list of procedures is changed with the cycles locked out, so that a running cycle does
    // not walk it while it grows. An ID of 0 means the procedure was not taken.
    io->lockCycles();
    outID = io->procs().add(proc, clientData);
    io->unlockCycles();
    return outID ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

// Works in a fixed order for both kinds of output: clear the started flag, stop the stream if no
// other procedure is started, then remove the entry with the cycles locked out. Called from inside
// a cycle, it leaves the stream running, as a stream cannot be stopped from its own thread.
OSStatus DesktopBackend::destroyIOProcID(ObjectID device, IOProcID procID) {
    std::lock_guard lock(ioMutex_);
    if (auto graph = graphIOs_.find(device); graph != graphIOs_.end() && graph->second->procs().has(procID)) {
        PipeWireOutput& io = *graph->second;
        io.procs().setStarted(procID, false);
        if (!io.procs().anyStarted() && !io.onIOThread()) {
            io.stop();
        }
        io.lockCycles();
        io.procs().remove(procID);
        io.unlockCycles();
        return kAudioHardwareNoError;
    }
    auto it = ios_.find(device);
    if (it == ios_.end() || !it->second->procs().has(procID)) {
        return kAudioHardwareBadObjectError;
    }
    DesktopDeviceIO& io = *it->second;
    io.procs().setStarted(procID, false);
    if (!io.procs().anyStarted() && !io.onIOThread()) {
        io.stop();
    }
    io.lockCycles();
    io.procs().remove(procID);
    io.unlockCycles();
    return kAudioHardwareNoError;
}

// Gathers the stream's format under mutex_, releases it, and takes ioMutex_ to start. Taking
// ioMutex_ inside mutex_ would reverse the order createIOProcID uses and could deadlock with it. A
// procedure ID of 0 starts the device without marking a procedure.
OSStatus DesktopBackend::startDevice(ObjectID device, IOProcID procID) {
    DesktopDeviceIO::Format format;
    uint32_t clock = 0;
    if (OSStatus status = aggregateFormat(device, format); status != kAudioHardwareNoError) {
        return status;
    }
    // aggregateFormat returns no error and leaves the name empty when the ID is not an aggregate,
    // so an empty name here means an ordinary device.
    if (format.device.empty()) {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d || d->id() != device) {
            return kAudioHardwareBadObjectError;
        }
        if (!d->isAlive() || address_.empty()) {
            return kAudioHardwareBadDeviceError;
        }
        format.server = address_;
        format.device = d->info().name;
        clock = DesktopDevice::clockDomainOf(d->info());
        format.output = d->info().isSink;
        format.sampleRate = d->info().sampleRate;
        format.channels = d->info().channels();
        format.channelMap = d->info().channelMap;
        format.bufferFrames = d->bufferFrames();
        format.targetFrames = d->safetyOffsetFrames();
        format.defaultTargetFrames = d->defaultSafetyOffsetFrames();
        format.streamName = options_.applicationName;
        // The stream of a real sink is told which sink's volume to follow. The bridge's own sink
        // is left out, as it would otherwise follow itself.
        if (bridge_ && d->info().isSink && d->info().name != bridge_->sinkName) {
            format.volumeSink = bridge_->sinkName;
        }
        if (d->hasMonitorInput() && !d->info().monitorName.empty()) {
            // The hosted device's input, as a process without its host has it: what plays into the sink.
            format.inputDevice = d->info().monitorName;
            format.inputChannels = d->info().channels();
            format.inputChannelMap = d->info().channelMap;
        }
    }
    std::lock_guard lock(ioMutex_);
    if (auto graph = graphIOs_.find(device); graph != graphIOs_.end()) {
        PipeWireOutput& io = *graph->second;
        if (procID != 0 && !io.procs().has(procID)) {
            return kAudioHardwareBadObjectError;
        }
        // The flag is set before the stream starts, so the first cycle can already call the
        // procedure. If the start fails it is taken back; otherwise the procedure would begin by
        // itself when another one starts the stream later.
        if (procID != 0) {
            io.procs().setStarted(procID, true);
        }
        // With the stream already running, the flag alone brings the procedure in. The format
        // gathered above is then unused, so a changed rate or buffer size takes effect at the next
        // real start.
        if (!io.isRunning()) {
            auto bridge = graphBridge();
            PipeWireOutput::Format graphFormat;
            graphFormat.target = format.device;
            graphFormat.sampleRate = format.sampleRate;
            graphFormat.channels = format.channels;
            graphFormat.channelMap = format.channelMap;
            graphFormat.streamName = format.streamName;
            if (!bridge) {
                io.procs().setStarted(procID, false);
                return kAudioHardwareNotRunningError;
            }
            if (auto status = io.start(*bridge, graphFormat); !status) {
                fnd::Log::error(kLogComponent, status.error().localizedDescription());
                io.procs().setStarted(procID, false);
                return kAudioHardwareNotRunningError;
            }
            // The bridge's cycles now run on this output's clock: the virtual device says so, and the engine needs
            // no drift control between the two.
            bridge->options().host->setPacedClockDomain(bridge->options().virtualDevice, clock);
        }
        return kAudioHardwareNoError;
    }
    auto it = ios_.find(device);
    // The stream object is created in createIOProcID, so a device that never had a procedure is
    // refused here even with a procedure ID of 0.
    if (it == ios_.end() || (procID != 0 && !it->second->procs().has(procID))) {
        return kAudioHardwareBadObjectError;
    }
    DesktopDeviceIO& io = *it->second;
    if (procID != 0) {
        io.procs().setStarted(procID, true);
    }
    if (!io.isRunning()) {
        // isRunning can be false although stop was not called, for instance after the stream ended
        // by itself. Stopping first gives start a stopped object in either case.
        io.stop();
        if (auto status = io.start(format); !status) {
            io.procs().setStarted(procID, false);
            return kAudioHardwareNotRunningError;
        }
    }
    return kAudioHardwareNoError;
}

// Clears the flag first and takes ioMutex_ only if the call comes from outside the I/O thread. The
// lookup tables make that possible, as the maps may be read only under ioMutex_. The stream ends
// once no procedure is started, so a stop for one of two leaves the other playing.
OSStatus DesktopBackend::stopDevice(ObjectID device, IOProcID procID) {
    if (PipeWireOutput* graph = graphTable_.get(device)) {
        if (procID != 0 && !graph->procs().has(procID)) {
            return kAudioHardwareBadObjectError;
        }
        if (procID != 0) {
            graph->procs().setStarted(procID, false);
        }
        // Returns before ioMutex_ is taken: a thread that holds it may be stopping this very
        // stream and waiting for the cycle to end.
        if (graph->onIOThread()) {
            return kAudioHardwareNoError;
        }
        std::lock_guard lock(ioMutex_);
        if (!graph->procs().anyStarted()) {
            graph->stop();
        }
        return kAudioHardwareNoError;
    }
    DesktopDeviceIO* io = ioTable_.get(device);
    if (io == nullptr || (procID != 0 && !io->procs().has(procID))) {
        return kAudioHardwareBadObjectError;
    }
    if (procID != 0) {
        io->procs().setStarted(procID, false);
    }
    // From inside a cycle the flag alone stops the procedure; the stream ends at the next stop from outside.
    if (io->onIOThread()) {
        return kAudioHardwareNoError;
    }
    std::lock_guard lock(ioMutex_);
    // Asked again under the lock, since another thread may have started a procedure after the flag
    // was cleared. With a procedure ID of 0 no flag changes, so procedures that are started keep
    // the stream alive.
    if (!io->procs().anyStarted()) {
        io->stop();
    }
    return kAudioHardwareNoError;
}

// Fills the format for an aggregate and takes mutex_ itself. For an ID that is no aggregate it
// succeeds without touching the format, which startDevice reads as a sign to look among the
// devices.
OSStatus DesktopBackend::aggregateFormat(ObjectID device, DesktopDeviceIO::Format& format) const {
    std::lock_guard lock(mutex_);
    auto it = aggregates_.find(device);
    if (it == aggregates_.end()) {
        return kAudioHardwareNoError;
    }
    if (!ready_ || address_.empty()) {
        return kAudioHardwareBadDeviceError;
    }
    const Aggregate& aggregate = it->second;
    const DesktopDevice* sink = nullptr;
    // An aggregate plays into one sink: the first UID in its list that is present on the server.
    // With a list of "gone" and "speakers" and no sink called "gone", the stream goes to
    // "speakers". The tap is chosen below in the same way.
    for (const std::string& uid : aggregate.subDeviceUIDs) {
        for (const auto& [did, d] : devices_) {
            if (!sink && d->info().isSink && d->info().name == uid) {
                sink = d.get();
            }
        }
    }
    const Tap* tap = nullptr;
    for (const std::string& uid : aggregate.tapUIDs) {
        for (const auto& [tid, t] : taps_) {
            if (!tap && t.description.uid == uid) {
                tap = &t;
            }
        }
    }
    // One of the two is enough. With neither, there is nothing to play into or record from, and
    // the aggregate cannot run.
    if (!sink && !tap) {
        return kAudioHardwareNotRunningError;
    }
    format.server = address_;
    format.streamName = options_.applicationName;
    // With a sink present, the sink sets the rate, buffer and channels of the stream, and a tap is
    // added as its input. The tap is recorded through the monitor of the sink it is kept in.
    if (sink) {
        format.device = sink->info().name;
        format.output = true;
        format.sampleRate = sink->info().sampleRate;
        format.channels = sink->info().channels();
        format.channelMap = sink->info().channelMap;
        format.bufferFrames = sink->bufferFrames();
        format.targetFrames = sink->safetyOffsetFrames();
        format.defaultTargetFrames = sink->defaultSafetyOffsetFrames();
        if (bridge_ && sink->info().name != bridge_->sinkName) {
            format.volumeSink = bridge_->sinkName;
        }
        if (tap) {
            format.inputDevice = tap->sinkName + ".monitor";
            format.inputChannels = tap->description.channelCount(2);
        }
    } else {
        // Only a tap: the aggregate records it at the tap's own rate.
        format.device = tap->sinkName + ".monitor";
        format.output = false;
        format.sampleRate = tap->sampleRate;
        format.channels = tap->description.channelCount(2);
        // A hundredth of the rate, which is 10 ms: at 48000 Hz that gives 480 frames, and the
        // target is the same. At 44100 Hz it is 441.
        format.bufferFrames = static_cast<uint32_t>(tap->sampleRate / 100);
        format.targetFrames = format.bufferFrames;
    }
    return kAudioHardwareNoError;
}

// real-time
OSStatus DesktopBackend::getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept {
    // Uses just the two lookup tables, without either mutex, so an I/O cycle asking for the time
    // does not wait for a thread that is starting or stopping a device. A device with no I/O
    // object reports that it is not running.
    if (PipeWireOutput* graph = graphTable_.get(device)) {
        return graph->currentTime(outTime);
    }
    DesktopDeviceIO* io = ioTable_.get(device);
    return io ? io->currentTime(outTime) : kAudioHardwareNotRunningError;
}

} // namespace hal
