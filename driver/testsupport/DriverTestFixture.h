#pragma once

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/sim/Signal.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace drivertest {

using hal::ObjectID;
using hal::PropertySelector;

// Records the property changes that reach device-layer listeners of one object, on a queue of its own, so a test can
// wait for a change without running the main loop.
class ListenerRecorder {
public:
    ListenerRecorder(ObjectID object, std::vector<PropertySelector> selectors);
    ~ListenerRecorder();
    ListenerRecorder(const ListenerRecorder&) = delete;
    ListenerRecorder& operator=(const ListenerRecorder&) = delete;

    size_t count(PropertySelector selector) const;
    std::vector<hal::PropertyAddress> addresses() const;
    // Waits (up to `seconds` of real time) until `selector` was reported at least `atLeast` times.
    bool waitFor(PropertySelector selector, size_t atLeast = 1, double seconds = 5.0);
    // Lets every report the host has queued so far reach this recorder.
    void settle(hal::PlugInHost& host);
    void clear();

private:
    ObjectID object_;
    std::vector<hal::PropertyAddress> registered_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    hal::PropertyListenerBlock block_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<hal::PropertyAddress> seen_;
};

// An application playing into the device: its own client (process id, application id) and one I/O procedure that
// writes its signal at the cycle's output sample times, channel c scaled by 1 - c/10.
class SimulatedApp {
public:
    SimulatedApp(hal::PlugInHost& host, ObjectID device, int32_t processID, std::string applicationID,
                 hal::Signal signal);
    ~SimulatedApp();
    SimulatedApp(const SimulatedApp&) = delete;
    SimulatedApp& operator=(const SimulatedApp&) = delete;

    hal::OSStatus start();
    hal::OSStatus stop();
    uint32_t clientID() const { return client_; }
    float valueAt(int64_t sampleTime, uint32_t channel, double sampleRate) const;

private:
    static hal::OSStatus render(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                au::BufferList* output, const au::TimeStamp* outputTime, void* clientData);

    hal::PlugInHost& host_;
    ObjectID device_;
    hal::Signal signal_;
    uint32_t client_ = 0;
    hal::IOProcID proc_ = 0;
    bool started_ = false;
    double sampleRate_ = 44100;
};

// Loads a fresh copy of the driver bundle (so every test starts from a newly loaded driver, as after a restart of
// the audio server) into a host with a manual clock, joined to the process's system object. HOME and the XDG folders
// point into a temporary folder, and the shared ring gets a name of its own.
class DriverTest : public ::testing::Test {
protected:
    static constexpr uint32_t kFrames = 512;

    void SetUp() override;
    void TearDown() override;

    // Leaves the current host and loads another copy of the driver with the same storage; `channelCount` (when not 0)
    // is written into the copy's Channels.plist first, as the installer writes its component's.
    void reload(int64_t channelCount = 0);
    hal::PlugInHost& host() { return *host_; }
    hal::PlugInDriverRef driver() { return host_->driver(); }
    hal::System& system() { return hal::System::shared(); }
    const std::string& sharedRingName() const { return shmName_; }
    const std::string& folder() const { return folder_; }

    // The device-layer id of a driver object (1 plug-in ... 9 output mute).
    ObjectID id(ObjectID plugInObject) { return host_->objectID(plugInObject); }
    ObjectID device() { return id(3); }

    // The device's own properties, by reference.
    fnd::Value own(PropertySelector selector);
    hal::OSStatus setOwn(PropertySelector selector, const fnd::Value& value);
    std::string ownString(PropertySelector selector) { return own(selector).stringValue(); }

    // A fixed-size value through the device layer; the status goes to `status` when given.
    template <typename T>
    T get(ObjectID plugInObject, PropertySelector selector,
          hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal, hal::PropertyElement element = 0) {
        T value{};
        EXPECT_EQ(system().getProperty(id(plugInObject), {selector, scope, element}, value), 0)
            << au::fourccToString(selector);
        return value;
    }
    std::vector<ObjectID> getIDs(ObjectID plugInObject, PropertySelector selector,
                                 hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal);

    std::unique_ptr<SimulatedApp> makeApp(int32_t processID, std::string applicationID, hal::Signal signal);

private:
    void load(int64_t channelCount = 0);

    std::string folder_;
    std::string shmName_;
    int loads_ = 0;
    std::shared_ptr<hal::PlugInHost> host_;
};

// The ring's mixing rule, as the device applies it when two clients play into the same frame.
float mixed(float a, float b);

} // namespace drivertest
