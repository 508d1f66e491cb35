#pragma once

#include "platform/audio/hal/Backend.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/io/IOGate.h"
#include "platform/audio/hal/io/ManualClock.h"
#include "platform/audio/hal/rt/ObjectTable.h"
#include "platform/audio/hal/sim/DeviceDescription.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/Signal.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hal {

class System;
class SimulatedDevice;
class SimulatedProcess;
class SimulatedTap;

// Devices, processes, aggregate devices and process taps that tests drive deterministically.
//
// Clock. In manual mode nothing moves until the test advances the simulated host clock (advance, runCycles): every
// running device then runs the I/O cycles that fall due, in time order, on the calling thread, and scheduled events
// run at their times. In real-time mode each running device has an I/O thread that runs one cycle per buffer period
// of the real monotonic clock. A device's period is its buffer size over its sample rate times its rate scalar, so
// two devices with different scalars drift apart as real ones do.
//
// Audio. An input device delivers its scripted signals at the sample positions of each cycle's input time; the
// processes that play into a device are mixed into what its I/O procedures produced; an output device records what
// it played (through its volume and mute) when asked. A process tap mixes the chosen processes' signals into an
// input stream of each aggregate device it belongs to.
//
// Events. Tests script what real systems do on their own — devices come and go or die, the default device and data
// sources change, formats change — through the calls below; each reports its property changes as a real system
// would, so listeners fire once per change, in order.
//
// Threads. Scripting calls come from one control thread. I/O procedures may call property gets and stop
// themselves; changes that alter what cycles read are refused from inside a cycle.
class SimulatedBackend : public Backend {
public:
    enum class ClockMode { Manual, RealTime };

    explicit SimulatedBackend(ClockMode mode = ClockMode::Manual);
    ~SimulatedBackend() override;
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    // A new back end joined to `system`; uninstall() takes it out again.
    static std::shared_ptr<SimulatedBackend> install(ClockMode mode = ClockMode::Manual);
    static std::shared_ptr<SimulatedBackend> install(ClockMode mode, System& system);
    void uninstall();

    ClockMode clockMode() const { return mode_; }

    // ---- Devices. Each call reports its changes; ids are 0 (kAudioObjectUnknown) when the back end is not
    // installed or the description is unusable.
    ObjectID addDevice(DeviceDescription description);
    // An array of descriptions in their JSON form (DeviceDescription::fromValue), or {"devices": [...]}.
    fnd::Expected<std::vector<ObjectID>> addDevices(const fnd::Value& descriptions);
    fnd::Expected<std::vector<ObjectID>> loadDevices(const std::string& jsonPath);
    // The device goes away: it stops, reports that it is no longer alive, and leaves the device list.
    void removeDevice(ObjectID device);
    // The device dies: it stops and reports that it is no longer alive, but stays listed until removed.
    void killDevice(ObjectID device);
    ObjectID deviceWithUID(const std::string& uid) const;
    // Reads of these selectors, on every object, answer `status` from now on, as a sound server that is going
    // down or restarting does; writes and listeners go on, so a test sees what a caller makes of the failed read.
    // Without selectors every read answers again.
    void failReads(std::vector<PropertySelector> selectors, OSStatus status = kAudioHardwareNotRunningError);
    // kAudioHardwarePropertyDefaultOutputDevice, ...InputDevice or ...SystemOutputDevice.
    void setDefaultDevice(PropertySelector role, ObjectID device);
    void setDataSource(ObjectID device, PropertyScope scope, uint32_t source);
    // The first stream of the scope changes to this rate and channel count (the device's nominal rate follows).
    void setStreamFormat(ObjectID device, PropertyScope scope, double sampleRate, uint32_t channels);
    void setRateScalar(ObjectID device, double rateScalar);
    // The device's clock domain (DeviceDescription::clockDomain), reported as changed.
    void setClockDomain(ObjectID device, uint32_t domain);
    // How late its cycles may come (DeviceDescription::timingJitter).
    void setTimingJitter(ObjectID device, double seconds);
    // Adds or replaces a custom property and reports it as changed.
    void setCustomProperty(ObjectID device, CustomProperty property);
    // What the device's input delivers: one signal for every channel, or one per channel.
    void setInputSignal(ObjectID device, Signal signal);
    void setInputSignals(ObjectID device, std::vector<Signal> perChannel);
    // Starts recording what the device plays, replacing an earlier recording; with a path the frames are written
    // there as a WAV file by stopRecording.
    std::shared_ptr<const Recording> startRecording(ObjectID device, size_t capacityFrames, std::string wavPath = {});
    std::shared_ptr<const Recording> recording(ObjectID device) const;
    fnd::Status stopRecording(ObjectID device);
    bool isRunning(ObjectID device) const;
    uint64_t cycleCount(ObjectID device) const;
    // Cycles that began more than a period late (real-time mode).
    uint64_t overloadCount(ObjectID device) const;

    // ---- Processes.
    ObjectID addProcess(int32_t pid, std::string bundleID);
    void removeProcess(ObjectID process);
    // The process plays its signals (one per channel) into the device, which runs while it does.
    void playProcess(ObjectID process, ObjectID device, std::vector<Signal> perChannel);
    void stopProcess(ObjectID process);
    void setProcessVolume(ObjectID process, float volume);

    // ---- Time.
    // Nanoseconds on the simulated host clock (manual mode) or CLOCK_MONOTONIC (real-time mode).
    uint64_t hostTime() const;
    // Manual mode: moves the host clock on, running due cycles and events in time order.
    void advance(double seconds);
    void advanceTo(uint64_t hostTime);
    // Manual mode: runs the device's next `count` cycles (and whatever else falls due meanwhile); false when the
    // device does not run.
    bool runCycles(ObjectID device, uint32_t count = 1);
    // Manual mode: runs `event` on the advancing thread when the host clock reaches `hostTime`, before the cycles
    // due at that time.
    void schedule(uint64_t hostTime, std::function<void()> event);
    void scheduleAfter(double seconds, std::function<void()> event);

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
    OSStatus createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) override;
    OSStatus destroyAggregateDevice(ObjectID device) override;
    OSStatus createProcessTap(const TapDescription& description, ObjectID& outTap) override;
    OSStatus destroyProcessTap(ObjectID tap) override;

private:
    // Starts or stops one I/O procedure, from outside a cycle or from inside the device's own.
    OSStatus setProcStarted(ObjectID device, IOProcID procID, bool started);
    struct Change {
        ObjectID object;
        std::vector<PropertyAddress> addresses;
    };
    using Changes = std::vector<Change>;

    // Lookups; callers hold mutex_.
    std::shared_ptr<SimulatedDevice> deviceFor(ObjectID id) const;
    SimulatedDevice* ownerOfStream(ObjectID id) const;
    SimulatedDevice* deviceOrStreamOwner(ObjectID id) const;
    SimulatedTap* tapWithUID(const std::string& uid) const;

    ObjectID publishDevice(DeviceDescription description, bool aggregate, const fnd::Value& composition,
                           Changes& changes);
    void withdrawDevice(ObjectID device, Changes& changes);
    void makeStreams(SimulatedDevice& device, const std::vector<uint32_t>& inputs,
                     const std::vector<uint32_t>& outputs);
    void releaseStreams(SimulatedDevice& device);
    void chooseDefaults(Changes& changes);
    bool canBeDefault(const SimulatedDevice& device, PropertySelector role) const;
    // Re-derives aggregates, mutes and every device's I/O layout after a change, and starts or stops clocks.
    void rebuild(Changes& changes);
    void resolveAggregate(SimulatedDevice& device, Changes& changes);
    uint32_t tapDeviceChannels(const SimulatedTap& tap, double* sampleRate) const;
    void report(const Changes& changes);
    bool insideCycle() const;
    // A change to what cycles read, made the one safe way: refused from inside a cycle (logged as `what` when not
    // null), `change` runs with I/O paused and under mutex_, and only when it answers kAudioHardwareNoError are the
    // devices rebuilt and the changes reported. Answers what `change` answered.
    OSStatus mutate(const char* what, const std::function<OSStatus(Changes&)>& change);

    // The status that failReads makes a read of `address` answer, else kAudioHardwareNoError; callers hold mutex_.
    OSStatus readFailure(const PropertyAddress& address) const;
    // Answers for the system object and for every object but the custom properties.
    std::optional<PropertyAnswer> answer(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier);
    OSStatus setSystemProperty(const PropertyAddress& address, uint32_t size, const void* data);
    OSStatus setCustom(ObjectID id, const PropertyAddress& address, const fnd::Value& value);
    OSStatus setTapDescription(ObjectID tap, const fnd::Value& value);
    OSStatus setDeviceProperty(ObjectID id, const PropertyAddress& address, uint32_t size, const void* data,
                               const fnd::Value* value);

    void startThread(SimulatedDevice& device);
    // The pause's hooks (real-time mode): stop every I/O thread, and start those of the devices that run.
    void stopThreads();
    void resumeThreads();
    void threadFinished(ObjectID device);
    void afterCycle(SimulatedDevice& device);
    std::string newUID(const char* prefix);

    const ClockMode mode_;
    Host* host_ = nullptr;
    System* system_ = nullptr;

    // Guards the objects. The I/O side of a device changes only inside an IOPause of gate_, which stops every I/O
    // thread or waits for a manual cycle; pauses never take mutex_ while they wait for a thread.
    mutable std::recursive_mutex mutex_;
    IOGate gate_;

    std::map<ObjectID, std::shared_ptr<SimulatedDevice>> devices_;
    std::map<ObjectID, ObjectID> streamOwners_;
    std::map<ObjectID, std::unique_ptr<SimulatedProcess>> processes_;
    std::map<ObjectID, std::unique_ptr<SimulatedTap>> taps_;
    // Devices gone from the system, kept so that a render thread that just looked one up reads valid memory.
    std::vector<std::shared_ptr<SimulatedDevice>> retired_;
    ObjectTable<SimulatedDevice> deviceTable_;
    ObjectID defaultOutput_ = kAudioObjectUnknown;
    ObjectID defaultInput_ = kAudioObjectUnknown;
    ObjectID defaultSystemOutput_ = kAudioObjectUnknown;
    std::vector<PropertySelector> failingReads_;
    OSStatus failingReadStatus_ = kAudioHardwareNoError;

    ManualClock manualClock_;
    std::multimap<uint64_t, std::function<void()>> events_;
    // Ids of objects that went away, released after their last changes were reported.
    std::vector<ObjectID> releaseLater_;
    uint64_t uidCounter_ = 0;
};

} // namespace hal
