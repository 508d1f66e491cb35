// Aggregate devices of the desktop back end: a tap's sink monitor as input and a real sink as output.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"

#include <unistd.h>

namespace hal {

namespace {

// The UIDs a composition lists: plain strings, or dictionaries naming theirs.
std::vector<std::string> uidsOf(const fnd::Value* list) {
    // Order and duplicates are kept. An entry that is neither a string nor a dictionary with a
    // string UID is skipped, so the result can be shorter than the list.
    std::vector<std::string> uids;
    // A missing list counts as an empty one: a composition may leave out its sub-devices or its
    // taps.
    if (!list || !list->isArray()) {
        return uids;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const fnd::Value& entry = (*list)[i];
        if (const std::string* text = entry.asString()) {
            uids.push_back(*text);
        } else if (const fnd::Value* uid = entry.find(kAudioAggregateDeviceUIDKey); uid && uid->asString()) {
            uids.push_back(*uid->asString());
        }
    }
    return uids;
}

// The way back from uidsOf, but always as plain strings: a list given as dictionaries is answered
// without their other keys.
fnd::Value arrayOf(const std::vector<std::string>& uids) {
    fnd::Value list = fnd::Value::array();
    for (const std::string& uid : uids) {
        list.push_back(fnd::Value(uid));
    }
    return list;
}

// What every aggregate answers alike, this process's own or a dead owner's seen from outside.
std::optional<PropertyAnswer> aggregateIdentity(PropertySelector selector, const std::string& uid) {
    // Answered from the selector and the UID alone, which is all that is known of a dead owner's
    // aggregate. An empty result leaves the selector to the caller.
    switch (selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioDeviceClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioAggregateDeviceClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioDevicePropertyDeviceUID:
        return PropertyAnswer::reference(fnd::Value(uid));
    case kAudioDevicePropertyTransportType:
        return PropertyAnswer::of(kAudioDeviceTransportTypeAggregate);
    default:
        return std::nullopt;
    }
}

} // namespace

// The description is read before the lock, the aggregate is registered under it, and tagging and
// reporting come after it is released, since tagTapsWith takes mutex_ itself and makes requests of
// the server. The UIDs listed need not exist yet; answerAggregate looks them up at each question.
OSStatus DesktopBackend::createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) {
    Aggregate aggregate;
    if (const fnd::Value* name = description.find(kAudioAggregateDeviceNameKey); name && name->asString()) {
        aggregate.name = *name->asString();
    }
    if (const fnd::Value* uid = description.find(kAudioAggregateDeviceUIDKey); uid && uid->asString()) {
        aggregate.uid = *uid->asString();
    }
    aggregate.subDeviceUIDs = uidsOf(description.find(kAudioAggregateDeviceSubDeviceListKey));
    aggregate.tapUIDs = uidsOf(description.find(kAudioAggregateDeviceTapListKey));
    ObjectID id = kAudioObjectUnknown;
    {
        std::lock_guard lock(mutex_);
        if (!host_) {
            return kAudioHardwareNotReadyError;
        }
        // An empty UID counts as none given. The counter is shared with the taps' sink names, so
        // numbers may skip: in process 4242, with the counter at 2, the UID is
        // orvo3d.aggregate.4242.3.
        if (aggregate.uid.empty()) {
            aggregate.uid = "orvo3d.aggregate." + std::to_string(::getpid()) + "." + std::to_string(++tapCounter_);
        }
        // Tap sinks are tagged with the aggregate's UID, not its object ID, so two aggregates here
        // must not share one.
        for (const auto& [other, a] : aggregates_) {
            if (a.uid == aggregate.uid) {
                return kAudioHardwareIllegalOperationError;
            }
        }
        // Asked for only after the checks, so a refused description uses up no object ID.
        id = host_->newObjectID(*this);
        if (!id) {
            return kAudioHardwareUnspecifiedError;
        }
        aggregates_[id] = aggregate;
    }
    // Taps that exist already are moved onto sinks carrying this UID; a tap created later finds
    // the aggregate by itself in createProcessTap.
    tagTapsWith(id, aggregate.uid, aggregate.tapUIDs);
    report({{kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}}});
    outDevice = id;
    return kAudioHardwareNoError;
}

// Takes two kinds of ID: an aggregate of this process, which is stopped and erased, or one known
// only by the tap sinks a dead process left, which goes by removing those sinks.
OSStatus DesktopBackend::destroyAggregateDevice(ObjectID id) {
    std::string orphan;
    {
        std::lock_guard lock(mutex_);
        if (!aggregates_.count(id)) {
            // The table is keyed by UID, so the ID is searched for among its values.
            for (const auto& [uid, orphanID] : orphanAggregates_) {
                if (orphanID == id) {
                    orphan = uid;
                }
            }
            if (orphan.empty()) {
                return kAudioHardwareBadObjectError;
            }
            // Another process's aggregate is never destroyed while that process runs.
            if (!hasOrphanTaps(orphan)) {
                return kAudioHardwareIllegalOperationError;
            }
        }
    }
    if (!orphan.empty()) {
        // Destroying a dead owner's aggregate is giving back what its taps took: the tapped streams go where they
        // played and the sinks are unloaded.
        if (!sync()) {
            return kAudioHardwareNotReadyError;
        }
        // The filter keeps the removal to this aggregate's taps; sinks left by other dead owners
        // stay. It runs after the lock above is released, because removeStaleSinks takes mutex_
        // itself.
        return removeStaleSinks(nullptr, [&](const DesktopDeviceInfo& info) { return isOrphanTapOf(info, orphan); });
    }
    // No procedure runs on it once it is gone.
    stopIO({id});
    {
        std::lock_guard lock(mutex_);
        aggregates_.erase(id);
    }
    report({{kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}}}, {id});
    return kAudioHardwareNoError;
}

// Reads devices_ and taps_ without locking, so the caller holds mutex_, as setAggregate does. The
// stored UIDs are first matched to the objects present now, then the selector is answered.
std::optional<PropertyAnswer> DesktopBackend::answerAggregate(ObjectID id, const Aggregate& aggregate,
                                                              const PropertyAddress& a, OSStatus& status) const {
    std::vector<ObjectID> subDevices;
    // The rate answered while none of the listed sinks is present.
    double rate = 48000;
    for (const std::string& uid : aggregate.subDeviceUIDs) {
        for (const auto& [did, d] : devices_) {
            if (d->info().isSink && d->info().name == uid) {
                // The first listed sink that is present sets the rate: with an absent one, then
                // one at 44100, then one at 48000, the answer is 44100.
                if (subDevices.empty()) {
                    rate = d->info().sampleRate;
                }
                subDevices.push_back(did);
            }
        }
    }
    std::vector<ObjectID> taps;
    for (const std::string& uid : aggregate.tapUIDs) {
        for (const auto& [tid, t] : taps_) {
            if (t.description.uid == uid) {
                taps.push_back(tid);
            }
        }
    }
    std::optional<PropertyAnswer> t = aggregateIdentity(a.selector, aggregate.uid);
    // Selector 0 is no property: what the identity answered is not asked again.
    switch (t ? PropertySelector{0} : a.selector) {
    case kAudioObjectPropertyName:
        t = PropertyAnswer::reference(fnd::Value(aggregate.name));
        break;
    case kAudioDevicePropertyDeviceIsAlive:
        t = PropertyAnswer::of(uint32_t{1});
        break;
    case kAudioDevicePropertyDeviceIsRunning: {
        // An aggregate without an entry in the table answers 0, like one that is stopped.
        const DesktopDeviceIO* io = ioTable_.get(id);
        t = PropertyAnswer::of(uint32_t{io && io->isRunning() ? 1u : 0u});
        break;
    }
    case kAudioDevicePropertyNominalSampleRate:
        t = PropertyAnswer::of(rate);
        break;
    case kAudioAggregateDevicePropertyFullSubDeviceList:
        // The UIDs as they were set, present or not; the active list below holds object IDs of the
        // present sinks only.
        t = PropertyAnswer::reference(arrayOf(aggregate.subDeviceUIDs));
        break;
    case kAudioAggregateDevicePropertyActiveSubDeviceList:
        t = PropertyAnswer::list(subDevices);
        break;
    case kAudioAggregateDevicePropertyTapList:
        t = PropertyAnswer::reference(arrayOf(aggregate.tapUIDs));
        break;
    case kAudioAggregateDevicePropertySubTapList:
        // Object IDs of the taps that exist in this process, where the tap list above gives every
        // UID set.
        t = PropertyAnswer::list(taps);
        break;
    case kAudioAggregateDevicePropertyComposition: {
        // Rebuilt from the stored fields, so other keys of the description given at creation do
        // not come back.
        fnd::Value composition = fnd::Value::dictionary();
        composition.set(kAudioAggregateDeviceNameKey, fnd::Value(aggregate.name));
        composition.set(kAudioAggregateDeviceUIDKey, fnd::Value(aggregate.uid));
        composition.set(kAudioAggregateDeviceSubDeviceListKey, arrayOf(aggregate.subDeviceUIDs));
        composition.set(kAudioAggregateDeviceTapListKey, arrayOf(aggregate.tapUIDs));
        t = PropertyAnswer::reference(std::move(composition));
        break;
    }
    default:
        break;
    }
    status = t ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
    return t;
}

OSStatus DesktopBackend::setAggregate(ObjectID id, const PropertyAddress& address, const fnd::Value& value) {
    {
        std::lock_guard lock(mutex_);
        auto it = aggregates_.find(id);
        if (it == aggregates_.end()) {
            return kAudioHardwareBadObjectError;
        }
        // Checked before the selector, so a value that is no array is refused in the same way for
        // any property.
        if (!value.isArray()) {
            return kAudioHardwareIllegalOperationError;
        }
        // What runs keeps its streams; the new composition is what the next start opens.
        if (address.selector == kAudioAggregateDevicePropertyFullSubDeviceList) {
            it->second.subDeviceUIDs = uidsOf(&value);
        } else if (address.selector == kAudioAggregateDevicePropertyTapList) {
            it->second.tapUIDs = uidsOf(&value);
        } else {
            OSStatus status = kAudioHardwareNoError;
            // Nothing else can be set. The question is asked only to choose the error: a property
            // the aggregate answers gives an illegal operation, one it does not know gives the
            // unknown property status.
            return answerAggregate(id, it->second, address, status) ? kAudioHardwareIllegalOperationError : status;
        }
    }
    // Only taps carry the aggregate's UID on their sinks; a new sub-device list needs no tagging.
    if (address.selector == kAudioAggregateDevicePropertyTapList) {
        std::string uid;
        std::vector<std::string> taps;
        {
            std::lock_guard lock(mutex_);
            // Looked up again because the lock was released in between. If the aggregate went
            // meanwhile, the tap list stays empty and nothing is tagged.
            if (auto it = aggregates_.find(id); it != aggregates_.end()) {
                uid = it->second.uid;
                taps = it->second.tapUIDs;
            }
        }
        tagTapsWith(id, uid, taps);
    }
    report({{id, {address}}});
    return kAudioHardwareNoError;
}

// Beyond the identity only liveness is known here, so the name, the rate and the lists give the
// unknown property status. hasOrphanTaps reads ownedSinks_ without locking, so mutex_ is the
// caller's to hold.
std::optional<PropertyAnswer> DesktopBackend::answerOrphanAggregate(const std::string& uid, const PropertyAddress& a,
                                                                    OSStatus& status) const {
    std::optional<PropertyAnswer> t = aggregateIdentity(a.selector, uid);
    if (!t && a.selector == kAudioDevicePropertyDeviceIsAlive) {
        // Alive means that at least one of the dead owner's tap sinks is still loaded; once they
        // are removed the answer is 0.
        t = PropertyAnswer::of(uint32_t{hasOrphanTaps(uid) ? 1u : 0u});
    }
    status = t ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
    return t;
}

} // namespace hal
