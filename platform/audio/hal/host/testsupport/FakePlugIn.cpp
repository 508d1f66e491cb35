/*
 * Implements a driver's function table as static entry points that find the most recently
 * constructed fake through a global pointer. Initialize keeps the host pointer that property sets
 * and I/O starts later call through. Property queries share one path: settable and get rest on the
 * same check of which object knows which selector, and size is a get into scratch memory. A rate
 * set only asks the host for a configuration change; the stored rate moves when the host performs
 * it. The I/O entries file what they see by cycle counter under a mutex, and cycles() copies that
 * record out.
 */
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBridgeCycles.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Value.h"

#include <cstring>
#include <deque>
#include <string>

namespace hal {

namespace {

// The constructor sets this and the destructor clears it. Entry points that go through self()
// dereference it unchecked, so they may run only while a fake is alive.
FakePlugIn* gCurrent = nullptr;
// Set while the driver, on this thread, is inside a call to the host.
thread_local bool tInsideHost = false;

// Answers a fixed-size property. Too little room is an error that leaves both outputs untouched,
// unlike putList(), which shortens its answer.
template <typename T> OSStatus put(const T& value, uint32_t room, uint32_t* outSize, void* out) {
    if (room < sizeof(T)) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(out, &value, sizeof(T));
    *outSize = sizeof(T);
    return 0;
}

// Copies as many whole IDs as fit and reports the bytes really written: with room for one ID, the
// list {4, 6} yields just 4 and still succeeds. Room for less than one ID gives size 0.
OSStatus putList(const std::vector<ObjectID>& ids, uint32_t room, uint32_t* outSize, void* out) {
    const size_t n = std::min<size_t>(ids.size(), room / sizeof(ObjectID));
    std::memcpy(out, ids.data(), n * sizeof(ObjectID));
    *outSize = static_cast<uint32_t>(n * sizeof(ObjectID));
    return 0;
}

// Here `out` is read before anything is written: it must already hold a pointer to a Value of the
// caller's, and the result is moved into that Value. A null pointer there skips the write, yet the
// call still succeeds and reports the reference size.
OSStatus putValue(fnd::Value value, uint32_t room, uint32_t* outSize, void* out) {
    if (room < kPlugInReferenceSize) {
        return kAudioHardwareBadPropertySizeError;
    }
    fnd::Value* target = nullptr;
    std::memcpy(&target, out, sizeof(target));
    if (target != nullptr) {
        *target = std::move(value);
    }
    *outSize = kPlugInReferenceSize;
    return 0;
}

// The streams seen in a scope: input gives 4, output gives 6, and whatever else is asked, the
// global scope included, gives both.
std::vector<ObjectID> streams(PropertyScope scope) {
    if (scope == kAudioObjectPropertyScopeInput) {
        return {4};
    }
    if (scope == kAudioObjectPropertyScopeOutput) {
        return {6};
    }
    return {4, 6};
}

// The fake's record of a cycle is the test's instrument, not the cycle's work: a probe counting what the cycle's
// thread does (the bridge's cycle hooks) looks away while it is kept.
struct Unwatched {
    // The hooks are called in reverse of their usual nesting: end on entry, begin on exit. The
    // object therefore belongs inside a cycle whose hooks have already begun, and declaring it
    // before the lock guard keeps both locking and unlocking inside the pause.
    Unwatched() noexcept { DesktopBridgeCycles::hookEnd(); }
    ~Unwatched() { DesktopBridgeCycles::hookBegin(); }
    Unwatched(const Unwatched&) = delete;
    Unwatched& operator=(const Unwatched&) = delete;
};

} // namespace

// The driver's entry points, checking that the host never calls in while the driver calls out.
struct FakeEntry {
    // Entry points that want re-entry checked must come through here. The count is of passes, not
    // of host calls: a get that reaches has() adds two, so a test can rely on zero against
    // non-zero rather than on an exact figure.
    static FakePlugIn& self() {
        FakePlugIn& f = *gCurrent;
        if (tInsideHost) {
            f.reentries.fetch_add(1);
        }
        return f;
    }
    static PlugInHResult query(void*, PlugInUUID id, void** out) {
        if (id != kPlugInDriverInterfaceUUID && id != kPlugInIUnknownUUID) {
            return kPlugInNoInterface;
        }
        *out = self().driver_;
        return 0;
    }
    static PlugInRefCount ref(void*) { return 1; }
    // Keeps the host pointer first, because set() and startIO() use it without a check. It then
    // bumps a counter in the host's storage: a stored 2 leaves storedStarts at 2 and writes back
    // 3, while no stored value leaves storedStarts at -1.
    static OSStatus initialize(PlugInDriverRef, PlugInHostRef host) {
        FakePlugIn& f = self();
        f.host_ = host;
        fnd::Value stored;
        host->CopyFromStorage(host, FakePlugIn::kStorageKey, &stored);
        f.storedStarts = stored.isNull() ? -1 : stored.intValue();
        const fnd::Value next(stored.intValue() + 1);
        host->WriteToStorage(host, FakePlugIn::kStorageKey, &next);
        return 0;
    }
    static OSStatus createDevice(PlugInDriverRef, const fnd::Value*, const PlugInClientInfo*, ObjectID*) {
        return kAudioHardwareUnsupportedOperationError;
    }
    static OSStatus destroyDevice(PlugInDriverRef, ObjectID) { return kAudioHardwareUnsupportedOperationError; }
    static OSStatus client(PlugInDriverRef, ObjectID, const PlugInClientInfo*) {
        self();
        return 0;
    }
    // The second half of a rate change begun in set(): the action number is the new rate itself,
    // so 48000 becomes 48000.0. The rate is stored before whilePerforming runs, so that callback
    // already sees the new value. A wrong device changes nothing.
    static OSStatus perform(PlugInDriverRef, ObjectID device, uint64_t action, void*) {
        FakePlugIn& f = self();
        if (device != FakePlugIn::kDevice) {
            return kAudioHardwareBadObjectError;
        }
        f.performThread = std::this_thread::get_id();
        f.sampleRate.store(static_cast<double>(action));
        if (f.whilePerforming) {
            f.whilePerforming();
        }
        return 0;
    }
    static OSStatus abort(PlugInDriverRef, ObjectID, uint64_t, void*) { return 0; }

    // The one table of which object answers which selector. get() and settable() consult it first,
    // so a property added to the switch in get() stays unreachable until it is listed here too.
    static bool has(PlugInDriverRef, ObjectID object, int32_t, const PropertyAddress* a) {
        self();
        switch (object) {
        case 1:
            return a->selector == kAudioObjectPropertyClass || a->selector == kAudioObjectPropertyOwnedObjects ||
                   a->selector == kAudioPlugInPropertyDeviceList ||
                   a->selector == kAudioPlugInPropertyTranslateUIDToDevice;
        case FakePlugIn::kDevice:
            return a->selector == kAudioObjectPropertyClass || a->selector == kAudioObjectPropertyOwnedObjects ||
                   a->selector == kAudioDevicePropertyStreams || a->selector == kAudioDevicePropertyNominalSampleRate ||
                   a->selector == kAudioObjectPropertyName || a->selector == kAudioObjectPropertyOwner ||
                   a->selector == kAudioObjectPropertyCustomPropertyInfoList ||
                   a->selector == FakePlugIn::kFakeProperty;
        case 4:
        case 6:
            return a->selector == kAudioObjectPropertyClass || a->selector == kAudioStreamPropertyVirtualFormat;
        default:
            return false;
        }
    }
    // An unknown property is an error rather than "not settable". The two selectors reported as
    // settable are the ones set() handles, so the lists must change together.
    static OSStatus settable(PlugInDriverRef d, ObjectID object, int32_t pid, const PropertyAddress* a, bool* out) {
        if (!has(d, object, pid, a)) {
            return kAudioHardwareUnknownPropertyError;
        }
        *out = a->selector == FakePlugIn::kFakeProperty || a->selector == kAudioDevicePropertyNominalSampleRate;
        return 0;
    }
    static OSStatus size(PlugInDriverRef d, ObjectID object, int32_t pid, const PropertyAddress* a, uint32_t qs,
                         const void* q, uint32_t* out) {
        // The size is found by doing the whole get into a scratch buffer. Its first bytes hold a
        // pointer to a scratch Value, because putValue() reads its target from the output buffer;
        // zeroed bytes would merely make it skip the write. The 256 bytes also cap the size that
        // can be reported for a list.
        std::vector<uint8_t> room(256);
        fnd::Value scratch;
        fnd::Value* target = &scratch;
        std::memcpy(room.data(), &target, sizeof(target));
        return get(d, object, pid, a, qs, q, static_cast<uint32_t>(room.size()), out, room.data());
    }
    static OSStatus get(PlugInDriverRef d, ObjectID object, int32_t pid, const PropertyAddress* a, uint32_t qs,
                        const void* q, uint32_t room, uint32_t* outSize, void* out) {
        FakePlugIn& f = self();
        if (object != 1 && object != 3 && object != 4 && object != 6) {
            return kAudioHardwareBadObjectError;
        }
        // After this check the switch below need not test the object for most selectors: the
        // owner, for instance, is asked only of device 3, so it can simply answer 1.
        if (!has(d, object, pid, a)) {
            return kAudioHardwareUnknownPropertyError;
        }
        switch (a->selector) {
        case kAudioObjectPropertyClass:
            return put(object == 1   ? kAudioPlugInClassID
                       : object == 3 ? kAudioDeviceClassID
                                     : kAudioStreamClassID,
                       room, outSize, out);
        case kAudioObjectPropertyOwnedObjects:
            return putList(object == 1 ? std::vector<ObjectID>{3} : streams(a->scope), room, outSize, out);
        case kAudioPlugInPropertyDeviceList:
            return putList({3}, room, outSize, out);
        case kAudioDevicePropertyStreams:
            return putList(streams(a->scope), room, outSize, out);
        case kAudioObjectPropertyOwner:
            return put(ObjectID{1}, room, outSize, out);
        // The qualifier holds a pointer to a Value with the UID, not the text itself, hence the
        // exact size check. "fake-device" gives 3; another text or a null pointer gives 0 with a
        // success status, so an unknown UID is not an error.
        case kAudioPlugInPropertyTranslateUIDToDevice: {
            if (qs != kPlugInReferenceSize) {
                return kAudioHardwareBadPropertySizeError;
            }
            const fnd::Value* text = nullptr;
            std::memcpy(&text, q, sizeof(text));
            return put(ObjectID{text != nullptr && text->stringValue() == "fake-device" ? 3u : 0u}, room, outSize, out);
        }
        case kAudioDevicePropertyNominalSampleRate:
            return put(f.sampleRate.load(), room, outSize, out);
        case kAudioObjectPropertyName:
            return putValue("Fake Device", room, outSize, out);
        case FakePlugIn::kFakeProperty:
            return putValue("fake value", room, outSize, out);
        case kAudioObjectPropertyCustomPropertyInfoList:
            return put(PlugInCustomPropertyInfo{FakePlugIn::kFakeProperty, kPlugInCustomPropertyDataTypeCFString, 0},
                       room, outSize, out);
        // Built from the current rate on each call, so both streams follow a performed rate change
        // without being updated themselves.
        case kAudioStreamPropertyVirtualFormat:
            return put(au::StreamDescription::float32(f.sampleRate.load(), 2, true), room, outSize, out);
        default:
            return kAudioHardwareUnknownPropertyError;
        }
    }
    static OSStatus set(PlugInDriverRef, ObjectID object, int32_t, const PropertyAddress* a, uint32_t, const void*,
                        uint32_t size, const void* data) {
        FakePlugIn& f = self();
        if (object != 3) {
            return kAudioHardwareUnknownPropertyError;
        }
        // Nothing is stored here. The rate travels as the integer action of the request and comes
        // back through perform(), so a fraction is dropped: 44100.5 would arrive as 44100.
        if (a->selector == kAudioDevicePropertyNominalSampleRate) {
            double rate = 0;
            if (size != sizeof(rate) || data == nullptr) {
                return kAudioHardwareBadPropertySizeError;
            }
            std::memcpy(&rate, data, sizeof(rate));
            // The flag covers exactly the call out, so a call the host makes back on this thread
            // before returning is counted by self(). It must be lowered again on the way out, or
            // later ordinary calls would count as well.
            tInsideHost = true;
            f.host_->RequestDeviceConfigurationChange(f.host_, 3, static_cast<uint64_t>(rate), nullptr);
            tInsideHost = false;
            return 0;
        }
        if (a->selector != FakePlugIn::kFakeProperty) {
            return kAudioHardwareUnknownPropertyError;
        }
        // Only the size is checked; the data is never read, and a later get still returns "fake
        // value". The set exists to send the change notice.
        if (size < kPlugInReferenceSize) {
            return kAudioHardwareBadPropertySizeError;
        }
        const PropertyAddress changed{FakePlugIn::kFakeProperty, kAudioObjectPropertyScopeGlobal, 0};
        tInsideHost = true;
        f.host_->PropertiesChanged(f.host_, 3, 1, &changed);
        tInsideHost = false;
        return 0;
    }
    // Only the step from 0 to 1 takes a new anchor. A second start while running leaves the time
    // line where it is, and stopping down to 0 lets the next start anchor afresh.
    static OSStatus startIO(PlugInDriverRef, ObjectID, uint32_t) {
        FakePlugIn& f = self();
        if (f.starts.fetch_add(1) == 0) {
            f.anchor_.store(f.host_->HostTime(f.host_));
        }
        return 0;
    }
    static OSStatus stopIO(PlugInDriverRef, ObjectID, uint32_t) {
        self().starts.fetch_sub(1);
        return 0;
    }
    // Returns the same stamp for the whole run: sample 0 at the anchor, with a constant seed. The
    // host must extrapolate from that single point.
    static OSStatus zero(PlugInDriverRef, ObjectID, uint32_t, double* sample, uint64_t* hostTime, uint64_t* seed) {
        FakePlugIn& f = self();
        f.zeroStampCalls.fetch_add(1);
        *sample = 0;
        *hostTime = f.anchor_.load();
        *seed = 1;
        return 0;
    }
    // Claims each operation the host asks about, so the record shows what the host chooses to run,
    // not what the driver declined.
    static OSStatus willDo(PlugInDriverRef, ObjectID, uint32_t, uint32_t, bool* willDo, bool* inPlace) {
        *willDo = true;
        *inPlace = true;
        return 0;
    }
    static OSStatus begin(PlugInDriverRef, ObjectID, uint32_t, uint32_t operation, uint32_t,
                          const PlugInIOCycleInfo* info) {
        FakePlugIn& f = self();
        // Runs ahead of the recording check, so tests that switch recording off still get the
        // hook. The pointer is loaded once, so clearing it from another thread cannot fall between
        // the test and the call.
        if (auto hook = f.ioHook.load()) {
            hook();
        }
        if (!f.recording.load()) {
            return 0;
        }
        const Unwatched unwatched;
        std::lock_guard lock(f.mutex_);
        if (operation == kPlugInIOOperationReadInput) {
            ++f.cycles_[info->cycleCounter].readBegins;
        }
        return 0;
    }
    static OSStatus doIO(PlugInDriverRef, ObjectID, ObjectID, uint32_t client, uint32_t operation, uint32_t frames,
                         const PlugInIOCycleInfo* info, void* buffer, void*) {
        FakePlugIn& f = self();
        auto* samples = static_cast<float*>(buffer);
        // The input is filled even when nothing is recorded, so clients hear the same level either
        // way; this path takes no lock and allocates nothing.
        if (!f.recording.load()) {
            if (operation == kPlugInIOOperationReadInput) {
                std::fill(samples, samples + frames * 2, FakePlugIn::kInputLevel);
            }
            return 0;
        }
        const Unwatched unwatched;
        std::lock_guard lock(f.mutex_);
        // The first operation with a new counter creates the cycle's entry; later ones, from
        // whichever client, add to it.
        FakePlugIn::Cycle& cycle = f.cycles_[info->cycleCounter];
        cycle.inputSample = info->inputTime.sampleTime;
        cycle.outputSample = info->outputTime.sampleTime;
        if (operation == kPlugInIOOperationReadInput) {
            ++cycle.reads;
            std::fill(samples, samples + frames * 2, FakePlugIn::kInputLevel);
        } else {
            // Whatever is not a read counts as a mix. A client that mixes twice in one cycle shows
            // a count of 2 but only its latest first sample. The buffer must hold at least one
            // sample.
            ++cycle.mixes[client];
            cycle.firstSample[client] = samples[0];
        }
        return 0;
    }
    static OSStatus end(PlugInDriverRef, ObjectID, uint32_t, uint32_t, uint32_t, const PlugInIOCycleInfo*) { return 0; }
};

FakePlugIn::FakePlugIn() {
    gCurrent = this;
    // Every instance gets a driver reference no earlier instance had: the host remembers the drivers it initialized
    // for the life of the process.
    static std::deque<PlugInDriverInterface*> references;
    // A deque keeps its elements in place when it grows at the end, so references handed out
    // earlier stay distinct and valid addresses; a vector would move them. Entries are never
    // removed, which is what keeps an address from being reused.
    references.push_back(&table_);
    driver_ = &references.back();
    // The entries are positional and must follow the order of PlugInDriverInterface. ref and
    // client each fill two neighbouring slots.
    table_ = {nullptr,
              &FakeEntry::query,
              &FakeEntry::ref,
              &FakeEntry::ref,
              &FakeEntry::initialize,
              &FakeEntry::createDevice,
              &FakeEntry::destroyDevice,
              &FakeEntry::client,
              &FakeEntry::client,
              &FakeEntry::perform,
              &FakeEntry::abort,
              &FakeEntry::has,
              &FakeEntry::settable,
              &FakeEntry::size,
              &FakeEntry::get,
              &FakeEntry::set,
              &FakeEntry::startIO,
              &FakeEntry::stopIO,
              &FakeEntry::zero,
              &FakeEntry::willDo,
              &FakeEntry::begin,
              &FakeEntry::doIO,
              &FakeEntry::end};
}

FakePlugIn::~FakePlugIn() {
    // A newer instance may have taken over the pointer; only the current one clears it.
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

// The reference leads back to table_ inside this object, so the fake must outlive the host's use
// of the result.
LoadedPlugIn FakePlugIn::plugIn() {
    return {driver_, "org.example.fake", "/nowhere/Fake.driver"};
}

std::vector<FakePlugIn::Cycle> FakePlugIn::cycles() const {
    std::lock_guard lock(mutex_);
    std::vector<Cycle> out;
    // The recording code leaves Cycle::counter at 0, so it is filled in from the map's key. The
    // map's order makes the result ascend by counter.
    for (const auto& [counter, cycle] : cycles_) {
        out.push_back(cycle);
        out.back().counter = counter;
    }
    return out;
}

} // namespace hal
