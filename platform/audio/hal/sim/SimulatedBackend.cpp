/*
 * Runs simulated audio devices either on a hand-driven clock or on one thread per device. Changes
 * to the object model go through mutate(), which pauses the I/O, applies the change under mutex_,
 * rebuilds and then reports to the host with both released. In manual mode advanceTo() offers
 * scheduled events and due cycles to the clock; in real-time mode the gate's hooks stop and
 * restart the device threads around a pause. Where both are needed, the pause comes before mutex_,
 * since ending a thread can mean waiting for a callback that takes that mutex.
 */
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

SimulatedBackend::SimulatedBackend(ClockMode mode) : mode_(mode), manualClock_(kManualHostStart) {
    // Manual mode has no threads to stop; its cycles run under the gate's cycle lock instead.
    if (mode_ == ClockMode::RealTime) {
        gate_.setHooks({[this] { stopThreads(); }, [this] { resumeThreads(); }});
    }
}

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
    // Clears the pointer before the call, so a second uninstall() does nothing.
    if (System* system = std::exchange(system_, nullptr)) {
        system->removeBackend(*this);
    }
}

// A host attaches the backend; nullptr detaches it, which stops every device, empties the model
// and gives all object IDs back. Detaching again, as the destructor may do, finds no host and
// returns early.
void SimulatedBackend::attach(Host* host) {
    if (host != nullptr) {
        std::lock_guard lock(mutex_);
        host_ = host;
        return;
    }
    IOPause pause(gate_);
    std::lock_guard lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    std::vector<ObjectID> ids;
    for (auto& [id, device] : devices_) {
        device->io().procs().stopAll();
        device->io().stopClock();
        for (bool input : {true, false}) {
            for (const auto& s : device->streams(input)) {
                ids.push_back(s.id);
            }
        }
        ids.push_back(id);
        deviceTable_.set(id, nullptr);
        // getCurrentTime() uses plain device pointers without a lock, so a call that fetched one
        // just before the table entry was cleared still needs the object to exist.
        retired_.push_back(device);
    }
    for (const auto& [id, p] : processes_) {
        ids.push_back(id);
    }
    for (const auto& [id, t] : taps_) {
        ids.push_back(id);
    }
    // Objects removed earlier whose IDs still wait for a report have to be released here, because
    // the host is gone afterwards.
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
    // The lookups returning objects take no lock, so the caller holds mutex_. The shared pointer
    // returned here may outlive the lock; the plain pointers of the others are good only while the
    // maps keep the object.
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
    // Locks by itself, unlike tapWithUID(), which leaves that to its caller.
    std::lock_guard lock(mutex_);
    for (const auto& [id, device] : devices_) {
        if (device->description().uid == uid) {
            return id;
        }
    }
    return kAudioObjectUnknown;
}

bool SimulatedBackend::insideCycle() const {
    // Looks at the calling thread only: a cycle running on another thread does not count.
    return DeviceIO::current() != nullptr;
}

OSStatus SimulatedBackend::mutate(const char* what, const std::function<OSStatus(Changes&)>& change) {
    // A pause waits for running cycles to end, so asking for one from inside a cycle would wait
    // for itself.
    if (insideCycle()) {
        if (what != nullptr) {
            fnd::Log::error(kLogComponent, std::string(what) + " refused inside an I/O cycle");
        }
        return kAudioHardwareIllegalOperationError;
    }
    Changes changes;
    {
        IOPause pause(gate_);
        std::lock_guard lock(mutex_);
        if (OSStatus status = change(changes); status != kAudioHardwareNoError) {
            // Leaves without rebuilding or reporting, and nothing is rolled back, so `change` has
            // to make its checks before it modifies anything.
            return status;
        }
        rebuild(changes);
    }
    // Outside the pause and the lock, so that the host can call back into the backend from its
    // notification.
    report(changes);
    return kAudioHardwareNoError;
}

std::string SimulatedBackend::newUID(const char* prefix) {
    // One counter serves all prefixes: after "a-4" comes "b-5".
    return std::string(prefix) + "-" + std::to_string(++uidCounter_);
}

// ---- Reports.

void SimulatedBackend::report(const Changes& changes) {
    // One report per object, in the order the objects first changed, each address once.
    Changes merged;
    // Changes A:[x], B:[y], A:[x, z] become A:[x, z], B:[y].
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
        // Taken in one swap under the lock, so that no ID is released by two reports.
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
    // Released only after the notifications, which may still name these objects.
    for (ObjectID id : released) {
        host->releaseObjectID(id);
    }
}

// ---- Time.

uint64_t SimulatedBackend::hostTime() const {
    return mode_ == ClockMode::Manual ? manualClock_.now() : IOThread::monotonicNow();
}

void SimulatedBackend::advance(double seconds) {
    // Negative seconds count as zero; 0.5 moves the clock by 500000000 ns.
    advanceTo(hostTime() + static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e9)));
}

// Stops the clock of a device whose last procedure stopped during the cycle; threadFinished() does
// the same for real-time mode. Checking isRunning() as well keeps the change from being reported
// twice.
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
    // Real time cannot be moved by hand, and a cycle must not start further cycles from within
    // itself.
    if (mode_ != ClockMode::Manual || insideCycle()) {
        return;
    }
    manualClock_.advanceTo(target, [this](uint64_t until, std::vector<ManualClock::Due>& due) {
        std::lock_guard lock(mutex_);
        if (!events_.empty() && events_.begin()->first <= until) {
            // Only the earliest event is offered, and it stays in the queue until it actually
            // runs.
            due.push_back({events_.begin()->first, 0, [this] {
                               std::function<void()> event;
                               {
                                   std::lock_guard lock(mutex_);
                                   event = std::move(events_.begin()->second);
                                   events_.erase(events_.begin());
                               }
                               // Runs without the lock, after leaving the queue, so an event can
                               // schedule another or change devices.
                               event();
                           }});
        }
        for (const auto& [id, d] : devices_) {
            if (d->io().isRunning() && d->io().nextCycleHostTime() <= until) {
                // The captured shared pointer keeps the device alive should an event remove it
                // before this cycle's turn.
                due.push_back({d->io().nextCycleHostTime(), 1, [this, d = d] {
                                   {
                                       std::lock_guard cycles(gate_.cycleLock());
                                       // mutex_ is not held here, because a procedure may start or
                                       // stop itself through setProcStarted(), which takes it.
                                       d->io().runCycle();
                                   }
                                   afterCycle(*d);
                               }});
            }
        }
    });
}

// Advances the clock from one due time of this device to the next, so other devices and events due
// by then get their turn too. Returns false as soon as the device is missing or stopped: when it
// stops after the first of 3 cycles, one has run and the result is false. A count of 0 returns
// true without looking at the device.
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
        // Called with the lock released, since advanceTo() takes it to gather what is due.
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
    // The callbacks keep the ID and look the device up again when the thread finishes; only the
    // I/O object is held by reference, so it has to outlive the thread.
    const ObjectID id = device.id();
    DeviceIO& io = device.io();
    IOThread::Callbacks callbacks;
    callbacks.late = [this, id, &io](uint64_t) {
        io.countOverload();
        report({{id, {{kAudioDevicePropertyProcessorOverload}}}});
    };
    callbacks.finished = [this, id] { threadFinished(id); };
    device.thread() = std::make_unique<IOThread>(io, std::move(callbacks));
}

void SimulatedBackend::stopThreads() {
    std::vector<std::unique_ptr<IOThread>> threads;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, device] : devices_) {
            if (device->thread()) {
                // Moving the pointer out leaves the device without a thread, which is what
                // resumeThreads() looks for.
                threads.push_back(std::move(device->thread()));
            }
        }
    }
    // Ends the threads with mutex_ released, because their callbacks take it and would otherwise
    // never return.
    threads.clear();
}

void SimulatedBackend::resumeThreads() {
    std::lock_guard lock(mutex_);
    for (auto& [id, device] : devices_) {
        // A device whose clock stopped gets no new thread.
        if (device->io().isRunning() && !device->thread()) {
            startThread(*device);
        }
    }
}

void SimulatedBackend::threadFinished(ObjectID id) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        auto device = deviceFor(id);
        // Checked again under the lock, as the thread decided to finish without holding it. The
        // thread object stays with the device, because a thread cannot join itself; the next
        // stopThreads() collects it.
        if (device && device->io().isRunning() && !device->io().wantsToRun()) {
            device->io().stopClock();
            changes.push_back({id, {{kAudioDevicePropertyDeviceIsRunning}}});
        }
    }
    report(changes);
}

// ---- I/O procedures.

OSStatus SimulatedBackend::createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) {
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    if (!d) {
        return kAudioHardwareBadObjectError;
    }
    outID = d->io().procs().add(proc, clientData);
    // An ID of 0 means the table did not take the procedure.
    return outID != 0 ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

// Checks, stops, then removes. The lock is given up in between because stopping pauses the I/O
// first, so the device is looked up anew at the end. If the stop is refused, as in another
// device's cycle, the procedure stays registered.
OSStatus SimulatedBackend::destroyIOProcID(ObjectID device, IOProcID procID) {
    {
        std::lock_guard lock(mutex_);
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        if (!d->io().procs().has(procID)) {
            return kAudioHardwareIllegalOperationError;
        }
    }
    if (OSStatus status = stopDevice(device, procID); status != kAudioHardwareNoError) {
        return status;
    }
    std::lock_guard lock(mutex_);
    auto d = deviceFor(device);
    return d && d->io().procs().remove(procID) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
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
        return d->io().procs().setStarted(procID, started) ? kAudioHardwareNoError
                                                           : kAudioHardwareIllegalOperationError;
    }
    // Outside a cycle the switch goes through mutate(), so the I/O is paused while the table
    // changes.
    return mutate(nullptr, [&](Changes&) {
        auto d = deviceFor(device);
        if (!d) {
            return kAudioHardwareBadObjectError;
        }
        // Only starting needs a living device; a procedure on a dead one can still be stopped, and
        // therefore destroyed.
        if (started && !d->isAlive()) {
            return kAudioHardwareBadDeviceError;
        }
        return d->io().procs().setStarted(procID, started) ? kAudioHardwareNoError
                                                           : kAudioHardwareIllegalOperationError;
    });
}

// real-time
OSStatus SimulatedBackend::getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept {
    // Reads the lock-free table rather than the map, so a real-time caller never waits for mutex_.
    const SimulatedDevice* d = deviceTable_.get(device);
    if (d == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    return d->io().currentTime(hostTime(), outTime);
}

} // namespace hal
