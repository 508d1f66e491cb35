#pragma once

#include "platform/audio/hal/Backend.h"
#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/host/PlugInLoader.h"
#include "platform/audio/hal/io/IOGate.h"
#include "platform/audio/hal/io/ManualClock.h"
#include "platform/audio/hal/rt/LockFreeQueue.h"
#include "platform/audio/hal/rt/ObjectTable.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hal {

class PlugInDeviceIO;
class PlugInStorage;
class System;

// The audio server's side of one driver plug-in, as a back end of the device layer: it initializes the driver
// once, gives it the host interface, publishes the driver's objects under device-layer ids (translating ids both
// ways, inside values that carry ids too), registers clients, and runs each running device's I/O cycle.
//
// Threads. Property calls arrive on the caller's thread and go to the driver directly. What the driver reports
// (property changes, configuration requests) is queued, never answered inside the driver's call, and handled on
// the host's control thread: changes reach the device layer's listeners from there; a configuration change stops
// the device's I/O, lets the driver perform it, re-reads the device, reports what changed and resumes.
//
// Clock. In real-time mode each device that has run keeps one I/O thread on CLOCK_MONOTONIC (PlugInIOThread), and
// each client runs its I/O procedures on a thread of its own (PlugInClientThread): a client that overruns its
// cycle is left out of that cycle's mix rather than waited for. In manual mode nothing moves until a test advances
// the host clock; due cycles then run on the advancing thread, in time order, every client's procedures included.
// In paced mode the pacer's thread runs them.
//
// Clients. Each application doing I/O on a device is one client with a unique id, its process id and an application
// id in the field that carries a bundle id on the platform. I/O procedures registered through the system
// object belong to this process's own client; addClient makes others (simulated applications in tests; later the
// applications behind the desktop's bridge). Clients and procedures come and go while cycles run: a device's
// clients are a table that each change replaces whole (PlugInDeviceIO). The interface toward clients stays this narrow
// so that a separate server process can take the host over without changing the driver or the device layer's callers.
class PlugInHost : public Backend, public std::enable_shared_from_this<PlugInHost> {
public:
    // Paced: no I/O thread; an outside source of frames (the desktop's bridge) runs the cycles its frames complete
    // through pace(), on its own thread. Host time stays CLOCK_MONOTONIC.
    enum class ClockMode { Manual, RealTime, Paced };
    struct Options {
        ClockMode clockMode = ClockMode::RealTime;
        // Empty: PlugInStorage::defaultPath(the plug-in's identifier).
        std::string storagePath;
        // The buffer size of each device's cycle.
        uint32_t bufferFrameSize = 512;
        // The application id of this process's own client; empty: the main bundle's identifier, else the
        // executable's name.
        std::string applicationID;
    };
    static constexpr uint32_t kMinimumBufferFrameSize = 16;
    static constexpr uint32_t kMaximumBufferFrameSize = 4096;
    // Where the host's manual clock starts, in nanoseconds.
    static constexpr uint64_t kManualClockStart = 1'000'000'000;

    // Loads the plug-in bundle (PlugInLoader) and initializes its driver.
    static fnd::Expected<std::shared_ptr<PlugInHost>> load(const std::string& bundlePath, Options options);
    // Initializes an already loaded driver; a driver is initialized once in a process, so a second host for the same
    // driver is refused.
    static fnd::Expected<std::shared_ptr<PlugInHost>> make(LoadedPlugIn plugIn, Options options);

    // Only make() constructs a host.
    class Token {
        friend class PlugInHost;
        Token() = default;
    };
    PlugInHost(Token, LoadedPlugIn plugIn, Options options);
    ~PlugInHost() override;
    PlugInHost(const PlugInHost&) = delete;
    PlugInHost& operator=(const PlugInHost&) = delete;

    // Joins `system`: the driver's objects get ids and its devices are listed. uninstall() leaves it again.
    void install(System& system);
    void uninstall();

    const LoadedPlugIn& plugIn() const { return plugIn_; }
    PlugInDriverRef driver() const { return plugIn_.driver; }
    // The device-layer id of one of the driver's objects, and back; 0 for none.
    ObjectID objectID(ObjectID plugInObjectID) const;
    ObjectID plugInObjectID(ObjectID objectID) const;

    // ---- Clients.
    // A client of `device` with its process id and application id; 0 when the device is unknown or the driver
    // refuses it. Cycles go on meanwhile: the device's clients are a table that each change replaces.
    uint32_t addClient(ObjectID device, int32_t processID, const std::string& applicationID);
    // Returns once no cycle runs the client's procedures any more.
    void removeClient(uint32_t clientID);
    // An I/O procedure of that client, started and stopped like any other (System::start and stop).
    OSStatus createClientIOProcID(uint32_t clientID, IOProc proc, void* clientData, IOProcID& outID);

    // ---- Time.
    // Nanoseconds on the manual clock or CLOCK_MONOTONIC.
    uint64_t hostTime() const;
    // Manual mode: moves the clock on, running due cycles of every running device in time order.
    void advance(double seconds);
    void advanceTo(uint64_t hostTime);
    // Manual mode: runs the device's next `count` cycles; false when it does not run.
    bool runCycles(ObjectID device, uint32_t count = 1);
    uint64_t cycleCount(ObjectID device) const;
    // Paced mode: `frames` more arrived for the device; runs the cycles they complete and answers how many (0 while
    // the device does not run; while its I/O is paused, the frames wait for the next call). // real-time
    uint32_t pace(ObjectID device, uint32_t frames) noexcept;
    // Paced mode: the source of frames went away. The device answers kAudioHardwareNotRunningError for its time until
    // frames arrive again, so that its clients see it stopped rather than a clock that stands still.
    void pacerLost(ObjectID device);
    // Paced mode: the device's time follows a source of frames on the clock of `domain`, which it then answers for
    // kAudioDevicePropertyClockDomain (and reports), so that a device on the same clock is known to need no drift
    // control against it. 0 gives the driver's own answer back. kAudioHardwareBadObjectError for an unknown device,
    // kAudioHardwareIllegalOperationError outside paced mode.
    OSStatus setPacedClockDomain(ObjectID device, uint32_t domain);
    // Told when this process's own procedures start running on a device (true) and when the last one stops (false),
    // on the caller's thread, outside the host's lock. Nothing but the paced source of frames runs their cycles, and
    // it rests while it hears no application: an in-process player would otherwise wait in silence. Empty: none.
    using OwnIOObserver = std::function<void(ObjectID device, bool running)>;
    void setOwnIOObserver(OwnIOObserver observer);
    // Waits until the control thread has handled what the driver reported before the call.
    void flush();

    // ---- Backend.
    void attach(Host* host) override;
    bool hasProperty(ObjectID id, const PropertyAddress& address) override;
    OSStatus isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) override;
    OSStatus getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                 uint32_t& outSize) override;
    OSStatus getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier, uint32_t& ioSize,
                             void* outData) override;
    OSStatus setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier, uint32_t size,
                             const void* data) override;
    OSStatus getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                              fnd::Value& outValue) override;
    OSStatus setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                              const fnd::Value& value) override;
    OSStatus createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) override;
    OSStatus destroyIOProcID(ObjectID device, IOProcID procID) override;
    OSStatus startDevice(ObjectID device, IOProcID procID) override;
    OSStatus stopDevice(ObjectID device, IOProcID procID) override;
    OSStatus getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept override;

    // The host interface handed to the driver, with what ties it to this host.
    struct HostTable;

private:
    struct Notice {
        ObjectID object;
        uint32_t count;
        PropertyAddress addresses[4];
    };
    struct ConfigurationRequest {
        ObjectID device;
        uint64_t action;
        void* info;
    };
    struct Device;
    struct ClientRecord {
        uint32_t id = 0;
        int32_t processID = 0;
        std::string applicationID;
        ObjectID device = kAudioObjectUnknown;
        bool ioStarted = false;
    };

    OSStatus initializeDriver();

    // Host interface, called by the driver.
    void driverPropertiesChanged(ObjectID object, uint32_t count, const PropertyAddress* addresses) noexcept;
    OSStatus copyFromStorage(const char* key, fnd::Value* out);
    OSStatus writeToStorage(const char* key, const fnd::Value* value);
    void requestConfigurationChange(ObjectID device, uint64_t action, void* info);

    // The control thread.
    void controlLoop();
    void wakeControl() noexcept;
    void drainNotices();
    void deliver(ObjectID plugInObject, std::vector<PropertyAddress> addresses);
    void performConfigurationChange(const ConfigurationRequest& request);

    // Objects.
    void discover();
    void readCustomTypes(ObjectID plugInObject);
    bool isReference(PropertySelector selector) const;
    void translateIDs(PropertySelector selector, uint32_t& ioSize, void* data) const;
    std::shared_ptr<Device> deviceFor(ObjectID id) const;
    std::shared_ptr<Device> deviceForPlugIn(ObjectID plugInDevice) const;
    void refreshLayout(Device& device);
    std::vector<ObjectID> streamsOf(ObjectID plugInDevice, PropertyScope scope) const;

    // Driver property calls on plug-in ids.
    OSStatus driverGetBytes(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                            uint32_t& ioSize, void* outData) const;
    OSStatus driverGetValue(ObjectID object, const PropertyAddress& address, const fnd::Value& qualifier,
                            fnd::Value& outValue) const;
    template <typename T> bool driverGet(ObjectID object, const PropertyAddress& address, T& out) const;

    // Properties the host answers for the driver's devices, as the audio server does.
    bool hostHas(const Device& device, const PropertyAddress& address) const;
    OSStatus hostGet(const Device& device, const PropertyAddress& address, uint32_t& ioSize, void* outData);
    OSStatus hostSet(Device& device, const PropertyAddress& address, uint32_t size, const void* data);
    bool systemHas(const PropertyAddress& address) const;
    OSStatus systemGet(const PropertyAddress& address, const fnd::Value& qualifier, uint32_t& ioSize, void* outData);

    uint32_t ownClient(Device& device);
    OSStatus startClientIO(Device& device, uint32_t clientID);
    // The pause's hooks (real-time and paced modes): hold every device's cycles, after the one running, and let
    // them go on.
    void holdCycles();
    void releaseCycles();
    void report(ObjectID id, std::vector<PropertyAddress> addresses);
    void notifyOwnIO(ObjectID device, bool running);

    const LoadedPlugIn plugIn_;
    const Options options_;
    std::unique_ptr<PlugInStorage> storage_;
    HostTable* table_ = nullptr;

    Host* host_ = nullptr;
    System* system_ = nullptr;
    // Guards ids, devices and clients; never held while the host waits for a thread.
    mutable std::recursive_mutex mutex_;
    std::map<ObjectID, ObjectID> toDeviceLayer_;
    std::map<ObjectID, ObjectID> toPlugIn_;
    std::map<ObjectID, std::shared_ptr<Device>> devices_;
    // Devices of an earlier attachment, kept so that a render thread that just looked one up reads valid memory.
    std::vector<std::shared_ptr<Device>> retired_;
    ObjectTable<Device> deviceTable_;
    std::map<uint32_t, ClientRecord> clients_;
    std::set<PropertySelector> referenceSelectors_;
    uint32_t nextClientID_ = 1;
    // Serialises pauses: a pause holds every device's cycles off (a paced device keeps the frames that arrive
    // meanwhile). Clients and I/O procedures come and go without one.
    IOGate gate_;
    ManualClock manualClock_{kManualClockStart};

    LockFreeQueue<Notice, 1024> notices_;
    std::mutex controlMutex_;
    std::condition_variable flushed_;
    // Held while the observer is called, so that clearing it waits for a call under way.
    std::mutex observerMutex_;
    OwnIOObserver ownIOObserver_;
    // The control thread sleeps on this word (a futex); every wake moves it on.
    std::atomic<uint32_t> controlWord_{0};
    std::deque<ConfigurationRequest> requests_;
    uint64_t flushRequested_ = 0;
    uint64_t flushDone_ = 0;
    bool stopping_ = false;
    std::thread control_;
};

// A fixed-size value of the driver; false when the driver has none of that size.
template <typename T> bool PlugInHost::driverGet(ObjectID object, const PropertyAddress& address, T& out) const {
    uint32_t size = sizeof(T);
    T value{};
    if (driverGetBytes(object, address, fnd::Value(), size, &value) != kAudioHardwareNoError || size != sizeof(T)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace hal
