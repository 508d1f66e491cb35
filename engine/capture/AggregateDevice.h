#pragma once

#include "engine/capture/OrvoAudioInputObserver.h"
#include "engine/capture/RealTimeHandle.h"
#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class UserDefaults;
}

// The device side of process-tap capture: the product's own aggregate device "OrvoAudioDevice" on the output
// device it is given, the process tap "OrvoAudioTap" that belongs to it, the list of processes that play audio
// with the user's choice of which are tapped, and the I/O procedure that delivers the tap's stereo mix.
//
// Both objects persist between launches and are found again by their identifiers in the user defaults. Only an
// aggregate whose identifier matches the stored one is adopted (and later destroyed): a device of the same name
// that somebody else made is left alone.
class AggregateDevice {
public:
    static constexpr const char* kAggregateName = "OrvoAudioDevice";
    static constexpr const char* kTapName = "OrvoAudioTap";
    static constexpr const char* kAggregateUIDKey = "TapAggregateDeviceUID";
    static constexpr const char* kTapUIDKey = "CachedTapUID";
    static constexpr const char* kProcessNameKey = "ProcessName";
    static constexpr const char* kAddStateKey = "AddState";

    AggregateDevice(hal::ObjectID outputDevice, std::shared_ptr<fnd::UserDefaults> defaults);
    ~AggregateDevice();
    AggregateDevice(const AggregateDevice&) = delete;
    AggregateDevice& operator=(const AggregateDevice&) = delete;

    // Registers and starts the I/O procedure; a second start does nothing. The observer is kept weakly.
    void start(std::weak_ptr<OrvoAudioInputObserver> observer);
    void stop();
    bool isStarted() const { return procID_ != 0; }

    // Reads the system's process list again; true when it changed.
    bool refreshProcessList();
    void configureTap();
    void attachTapToAggregate();
    // Takes the user's add states ({"<object id>": {"AddState": bool}}), then rewrites the tap.
    void updateAudioProcessInfo(const fnd::Value& info);

    const fnd::Value& audioProcessInfo() const { return audioProcessInfo_; }
    const std::vector<hal::ObjectID>& audioProcessList() const { return audioProcessList_; }
    const std::vector<hal::ObjectID>& orderedAudioProcessList() const { return orderedAudioProcessList_; }
    hal::ObjectID device() const { return device_; }
    hal::ObjectID tap() const { return tap_; }
    const std::string& tapUID() const { return tapUID_; }
    hal::ObjectID inputDeviceId() const { return inputDeviceId_; }

private:
    void findOrCreateAggregate();
    void useOutputDeviceAsSubDevice();
    void listenForProcessListChanges();
    static std::string processName(hal::ObjectID process);
    static hal::OSStatus ioProc(hal::ObjectID device, const au::TimeStamp* now, const au::BufferList* inputData,
                                const au::TimeStamp* inputTime, au::BufferList* outputData,
                                const au::TimeStamp* outputTime, void* clientData);

    hal::ObjectID inputDeviceId_;
    std::shared_ptr<fnd::UserDefaults> defaults_;
    std::string tapUID_;
    hal::ObjectID device_ = hal::kAudioObjectUnknown;
    hal::ObjectID tap_ = hal::kAudioObjectUnknown;
    hal::IOProcID procID_ = 0;
    // What the I/O procedure calls, from start to stop; never an owning reference, so the observer's destructor
    // never runs on the I/O thread.
    RealTimeHandle<OrvoAudioInputObserver> observer_;
    // Written by the I/O thread only, reset while stopped.
    double startTime_ = 0;
    au::BufferList single_{1};
    hal::PropertyListenerBlock processListListener_;
    fnd::Value audioProcessInfo_ = fnd::Value::dictionary();
    std::vector<hal::ObjectID> audioProcessList_;
    std::vector<hal::ObjectID> orderedAudioProcessList_;
};
