/*
 * Brings a driver plug-in up, ties it to the device layer and carries its I/O from start to stop.
 * A start goes to the driver once per client, then marks the procedure as started and sets the
 * device's clock going; a stop undoes these steps and waits for the client's running work. Cycles
 * then come from an I/O thread, from the manual clock or from arriving frames, depending on the
 * clock mode. The maps of devices, clients and ids are shared under one recursive mutex, which is
 * let go before waiting on cycles or threads, while the real-time calls look devices up in a
 * separate table without it.
 */
#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHostDevice.h"
#include "platform/audio/hal/host/PlugInHostSupport.h"
#include "platform/audio/hal/host/PlugInHostTable.h"
#include "platform/audio/hal/host/PlugInIOThread.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/hal/io/IOPause.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace hal {

using namespace pluginhost;

// ---- Creation.

fnd::Expected<std::shared_ptr<PlugInHost>> PlugInHost::load(const std::string& bundlePath, Options options) {
    auto plugIn = PlugInLoader::load(bundlePath);
    if (!plugIn) {
        return plugIn.error();
    }
    return make(std::move(plugIn.value()), std::move(options));
}

// The claim comes before the host is built, so a driver that is hosted already is refused before a
// second Initialize could reach it.
fnd::Expected<std::shared_ptr<PlugInHost>> PlugInHost::make(LoadedPlugIn plugIn, Options options) {
    // A driver reference is a pointer to a pointer to the interface, so both levels must be
    // non-null before anything calls through it.
    if (plugIn.driver == nullptr || *plugIn.driver == nullptr) {
        return fnd::Error::make(kErrorDomain, 1, "No driver to host");
    }
    // Sizes out of range are moved to the nearest limit, not refused: 8 becomes 16 and 10000
    // becomes 4096.
    options.bufferFrameSize = std::clamp(options.bufferFrameSize, kMinimumBufferFrameSize, kMaximumBufferFrameSize);
    if (!HostTable::claim(plugIn.driver)) {
        return fnd::Error::make(kErrorDomain, 2, "The driver of " + plugIn.bundlePath + " is hosted already");
    }
    // The constructor has the storage, the host table and the control thread ready before
    // Initialize runs, because the driver receives the table's interface in that call and may use
    // it from then on.
    auto host = std::make_shared<PlugInHost>(Token{}, std::move(plugIn), std::move(options));
    if (OSStatus status = host->initializeDriver(); status != kAudioHardwareNoError) {
        // Reads the path from the host because the local plugIn has been moved from. Returning
        // here drops the only reference made in this function.
        return fnd::Error::make(kErrorDomain, status,
                                "The driver of " + host->plugIn_.bundlePath + " failed to initialize");
    }
    return host;
}

PlugInHost::PlugInHost(Token, LoadedPlugIn plugIn, Options options)
    : plugIn_(std::move(plugIn)), options_(std::move(options)) {
    // Manual cycles take the gate's own lock instead.
    if (options_.clockMode != ClockMode::Manual) {
        gate_.setHooks({[this] { holdCycles(); }, [this] { releaseCycles(); }});
    }
    storage_ = std::make_unique<PlugInStorage>(
        options_.storagePath.empty() ? PlugInStorage::defaultPath(plugIn_.identifier) : options_.storagePath);
    table_ = HostTable::create(this);
    // Started last, so that the loop finds the storage and the table in place.
    control_ = std::thread([this] { controlLoop(); });
}

PlugInHost::~PlugInHost() {
    // Detaching comes first because it flushes through the control thread, which must still be
    // running to answer.
    attach(nullptr);
    {
        std::lock_guard lock(controlMutex_);
        stopping_ = true;
    }
    wakeControl();
    flushed_.notify_all();
    if (control_.joinable()) {
        control_.join();
    }
    // The owner is cleared before the wait, and destruction does not go on to the members while
    // the table still counts calls.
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
    // Called without the mutex. The host must already be owned by a shared_ptr, as it is when
    // make() built it, or shared_from_this() throws.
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
    // A non-null host joins the layer and publishes the driver's objects; null takes everything
    // down again in the order below.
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
        // A detach with nothing attached ends here, so the destructor may call it after the host
        // has already left.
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
        // Entered without the mutex. holdCycles() gives up its own lock before it waits, but the
        // mutex is recursive, so a lock held here would stay held through that wait and block a
        // procedure that needs it to finish its cycle.
        IOPause pause(gate_);
        for (auto& device : devices) {
            device->io->stopClock();
        }
    }
    // The threads are taken out of the devices under the lock and destroyed after it is released,
    // since the mutex is not held while the host waits for a thread.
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
        // Works because devices_ is emptied only further down; the driver still has to be told
        // about each client under its own device id.
        auto device = deviceFor(client.device);
        if (!device) {
            continue;
        }
        if (client.ioStarted) {
            d.StopIO(plugIn_.driver, device->plugInID, client.id);
        }
        // The info borrows the application id's characters from the local copy of the record,
        // which outlives the call.
        PlugInClientInfo info{client.id, client.processID, true, client.applicationID.c_str()};
        d.RemoveDeviceClient(plugIn_.driver, device->plugInID, &info);
    }
    // What the driver reported during the calls above is handled while the id maps still exist;
    // after this they are cleared.
    flush();
    std::lock_guard lock(mutex_);
    for (const auto& [plugInID, id] : toDeviceLayer_) {
        host_->releaseObjectID(id);
    }
    // Lookups stop finding the devices before these move to the retired list.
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

// ---- Backend: I/O procedures.

OSStatus PlugInHost::createIOProcID(ObjectID deviceID, IOProc proc, void* clientData, IOProcID& outID) {
    outID = 0;
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    // The procedure is registered under this process's own client; 0 means there is none to
    // register it with.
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
    // Refused inside a cycle, because the wait at the end would be for the very cycle that is
    // calling.
    if (PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    stopDevice(deviceID, procID);
    // Asked before the removal, since afterwards the id no longer leads to a client.
    const uint32_t client = device->io->clientOfProc(procID);
    device->io->removeProc(procID);
    // The caller may free the procedure's data once this returns.
    device->io->waitForClient(client);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::startDevice(ObjectID deviceID, IOProcID procID) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    bool ownStarted = false;
    {
        std::lock_guard lock(mutex_);
        const uint32_t client = device->io->clientOfProc(procID);
        if (client == 0) {
            return kAudioHardwareIllegalOperationError;
        }
        // The driver hears StartIO for a client's first procedure only. When a second one starts,
        // ioStarted is already true and the clock already runs, so just its flag changes. If the
        // driver refuses, nothing has been marked and the clock is untouched.
        if (!clients_[client].ioStarted) {
            if (OSStatus status = (*plugIn_.driver)->StartIO(plugIn_.driver, device->plugInID, client);
                status != kAudioHardwareNoError) {
                return status;
            }
            clients_[client].ioStarted = true;
            ownStarted = client == device->ownClient;
        }
        // Read before the start so that a device already running keeps its clock line instead of
        // being started anew.
        const bool wasRunning = device->io->isRunning();
        device->io->setProcStarted(procID, true);
        if (!wasRunning) {
            device->io->startClock(hostTime());
        }
        if (options_.clockMode == ClockMode::RealTime) {
            // Made at the first start and kept through later stops, so a restart only nudges it.
            if (!device->thread) {
                device->thread = std::make_unique<PlugInIOThread>(*device->io);
            }
            device->thread->nudge();
        }
    }
    if (ownStarted) {
        notifyOwnIO(deviceID, true);
    }
    return kAudioHardwareNoError;
}

void PlugInHost::setOwnIOObserver(OwnIOObserver observer) {
    std::lock_guard lock(observerMutex_);
    ownIOObserver_ = std::move(observer);
}

void PlugInHost::notifyOwnIO(ObjectID deviceID, bool running) {
    // The mutex is not recursive and stays locked during the call, so an observer must not replace
    // itself or do anything that brings another notification on the same thread.
    std::lock_guard lock(observerMutex_);
    if (ownIOObserver_) {
        ownIOObserver_(deviceID, running);
    }
}

OSStatus PlugInHost::stopDevice(ObjectID deviceID, IOProcID procID) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    uint32_t client = 0;
    bool ownStopped = false;
    {
        std::lock_guard lock(mutex_);
        client = device->io->clientOfProc(procID);
        if (client == 0) {
            return kAudioHardwareIllegalOperationError;
        }
        // Cleared before the count below, which must leave this procedure out. With two started,
        // stopping one leaves 1 and the driver hears nothing; stopping the other gives 0 and
        // StopIO follows.
        device->io->setProcStarted(procID, false);
        if (device->io->startedProcsOfClient(client) == 0 && clients_[client].ioStarted) {
            (*plugIn_.driver)->StopIO(plugIn_.driver, device->plugInID, client);
            clients_[client].ioStarted = false;
            ownStopped = client == device->ownClient;
        }
        // The clock belongs to the device, not the client, so it runs on while another client's
        // procedure is started.
        if (!device->io->anyProcStarted()) {
            device->io->stopClock();
        }
    }
    // Stopped means stopped: the cycle that may be running the procedure ends first. From inside a cycle the
    // procedure is simply not run again.
    if (PlugInDeviceIO::current() == nullptr) {
        device->io->waitForClient(client);
    }
    // Told after the wait, so outside a cycle the observer hears of the stop once the procedures
    // have really ended.
    if (ownStopped) {
        notifyOwnIO(deviceID, false);
    }
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::getCurrentTime(ObjectID deviceID, au::TimeStamp& outTime) noexcept {
    // Takes no lock. The bare pointer stays valid after a detach because the devices are then
    // retired, not freed.
    const Device* device = deviceTable_.get(deviceID);
    if (device == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    return device->io->currentTime(hostTime(), outTime);
}

void PlugInHost::holdCycles() {
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, device] : devices_) {
            devices.push_back(device);
        }
    }
    // Outside the lock: a procedure finishing its cycle may need it.
    for (const auto& device : devices) {
        device->io->hold();
    }
}

void PlugInHost::releaseCycles() {
    std::lock_guard lock(mutex_);
    for (const auto& [id, device] : devices_) {
        device->io->release();
        // Only devices started in real-time mode have a thread; the nudge makes it look again now
        // that cycles may run.
        if (device->thread) {
            device->thread->nudge();
        }
    }
}

// ---- Time.

uint64_t PlugInHost::hostTime() const {
    return options_.clockMode == ClockMode::Manual ? manualClock_.now() : PlugInIOThread::monotonicNow();
}

void PlugInHost::advance(double seconds) {
    // Zero and negative spans do nothing. 0.01 seconds moves the clock by 10,000,000 ns; fractions
    // of a nanosecond are cut off.
    if (seconds > 0) {
        advanceTo(hostTime() + static_cast<uint64_t>(seconds * 1e9));
    }
}

void PlugInHost::advanceTo(uint64_t target) {
    // Ignored from inside a cycle, where advancing would nest one cycle in another.
    if (options_.clockMode != ClockMode::Manual || PlugInDeviceIO::current() != nullptr) {
        return;
    }
    manualClock_.advanceTo(target, [this](uint64_t until, std::vector<ManualClock::Due>& due) {
        std::lock_guard lock(mutex_);
        for (const auto& [id, device] : devices_) {
            PlugInDeviceIO& io = *device->io;
            if (io.isRunning() && io.anyProcStarted() && io.nextCycleHostTime() <= until) {
                // The entry holds a shared reference to its device, so the device lives until the
                // cycle has run. The cycle takes the gate's cycle lock, which is how pauses keep
                // manual cycles off, as no hooks are set in this mode.
                due.push_back({io.nextCycleHostTime(), 0, [this, device = device] {
                                   std::lock_guard cycles(gate_.cycleLock());
                                   device->io->runCycle();
                               }});
            }
        }
    });
    wakeControl();
}

bool PlugInHost::runCycles(ObjectID deviceID, uint32_t count) {
    auto device = deviceFor(deviceID);
    if (!device || options_.clockMode != ClockMode::Manual) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Checked before each cycle, as a procedure may stop the device. With a count of 3 and a
        // stop during the second cycle, two run and the answer is false.
        if (!device->io->isRunning() || !device->io->anyProcStarted()) {
            return false;
        }
        // Other devices' cycles that are due by this time run as well.
        advanceTo(device->io->nextCycleHostTime());
    }
    return true;
}

// real-time
uint32_t PlugInHost::pace(ObjectID deviceID, uint32_t frames) noexcept {
    if (options_.clockMode != ClockMode::Paced) {
        return 0;
    }
    const Device* device = deviceTable_.get(deviceID);
    return device == nullptr ? 0 : device->io->pace(frames, PlugInIOThread::monotonicNow());
}

void PlugInHost::pacerLost(ObjectID deviceID) {
    if (options_.clockMode != ClockMode::Paced) {
        return;
    }
    if (auto device = deviceFor(deviceID)) {
        device->io->pacerLost();
    }
}

OSStatus PlugInHost::setPacedClockDomain(ObjectID deviceID, uint32_t domain) {
    auto device = deviceFor(deviceID);
    if (!device) {
        return kAudioHardwareBadObjectError;
    }
    if (options_.clockMode != ClockMode::Paced) {
        return kAudioHardwareIllegalOperationError;
    }
    // The exchange compares with the previous domain in one step, so setting the same one twice
    // reports a single change.
    if (device->clockDomain.exchange(domain) != domain) {
        report(device->id, {{kAudioDevicePropertyClockDomain}});
    }
    return kAudioHardwareNoError;
}

uint64_t PlugInHost::cycleCount(ObjectID deviceID) const {
    auto device = deviceFor(deviceID);
    return device ? device->io->cycles() : 0;
}

} // namespace hal
