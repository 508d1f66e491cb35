#pragma once

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/host/PlugInLoader.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace hal {

// A small driver for testing the host on its own: plug-in 1 owns device 3 with input stream 4 and output stream 6
// (two channels each). It counts what the host asks of it, fills the input with 0.25, remembers the first sample
// each client mixes, reports a change of its own property 'fake' from inside the set (as a driver may, holding its
// lock) and requests a configuration change when 'nsrt' is set. One instance at a time.
class FakePlugIn {
public:
    static constexpr ObjectID kDevice = 3;
    static constexpr PropertySelector kFakeProperty = au::fourcc("fake");
    static constexpr const char* kStorageKey = "fake starts";
    static constexpr float kInputLevel = 0.25f;

    FakePlugIn();
    ~FakePlugIn();
    FakePlugIn(const FakePlugIn&) = delete;
    FakePlugIn& operator=(const FakePlugIn&) = delete;

    LoadedPlugIn plugIn();

    // How often the host called into the driver, on the same thread, while the driver was calling the host.
    std::atomic<int> reentries{0};
    std::atomic<int> starts{0};
    std::atomic<int> zeroStampCalls{0};
    std::atomic<double> sampleRate{44100};
    std::thread::id performThread;
    // Runs inside the configuration change, while the host holds the device's I/O.
    std::function<void()> whilePerforming;
    // False: the I/O operations record nothing (and take no lock), for tests that watch what the cycle itself does.
    // While recording, the bridge's cycle hooks are paused around each record, so their counts stay the host's.
    std::atomic<bool> recording{true};
    // Called as each I/O operation begins, on the thread that runs the device's cycles.
    std::atomic<void (*)()> ioHook{nullptr};
    int64_t storedStarts = -1;

    struct Cycle {
        // The cycle counter the host gave the operations.
        uint64_t counter = 0;
        int reads = 0;
        int readBegins = 0;
        std::map<uint32_t, int> mixes;
        std::map<uint32_t, float> firstSample;
        // The sample times the host stamped on the cycle.
        double inputSample = 0;
        double outputSample = 0;
    };
    std::vector<Cycle> cycles() const;

private:
    friend struct FakeEntry;

    PlugInDriverInterface table_{};
    PlugInDriverRef driver_ = nullptr;
    PlugInHostRef host_ = nullptr;
    std::atomic<uint64_t> anchor_{0};
    mutable std::mutex mutex_;
    std::map<uint64_t, Cycle> cycles_;
};

} // namespace hal
