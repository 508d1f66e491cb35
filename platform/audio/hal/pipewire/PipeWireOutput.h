#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopDeviceInfo.h"
#include "platform/audio/hal/io/DeviceClock.h"
#include "platform/audio/hal/io/IOProcTable.h"
#include "platform/audio/units/BufferList.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pw_stream;
struct spa_io_position;

namespace hal {

class PipeWireBridge;

// The I/O of one output device inside the bridge's PipeWire graph: a playback stream bound to the device's sink (never
// moved elsewhere, so the processed sound never lands in the virtual device), in the bridge's node group and triggered
// by the bridge after each of its cycles, so that what the applications played in a graph cycle leaves processed in
// that same cycle. Its I/O procedures run in the stream's process callback on the data loop's real-time thread, one
// cycle per quantum, as many frames as the quantum. Device time counts the frames rendered; both this device and the
// virtual device run on the graph's one clock, so their rate scalars stay 1.
class PipeWireOutput {
public:
    struct Format {
        // The sink's node name.
        std::string target;
        uint32_t sampleRate = 48000;
        uint32_t channels = 2;
        // The sink's own channel map: the engine lays its channels out in the sink's order, and the stream says the
        // same positions so that channel n lands on the sink's channel n. Empty (or another width): unpositioned.
        std::vector<DesktopDeviceInfo::Position> channelMap;
        std::string streamName;
    };

    explicit PipeWireOutput(ObjectID device);
    ~PipeWireOutput();
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    IOProcTable& procs() { return procs_; }
    // Holds off cycles while procedures are added or removed; waits for a cycle that is running.
    void lockCycles();
    void unlockCycles();

    // Connects the stream into the bridge's graph and waits until the server took it (or refused). Not on the data
    // thread.
    fnd::Status start(PipeWireBridge& bridge, const Format& format);
    // Ends the stream; no procedure is called after it returns. Not on the data thread.
    void stop();
    bool isRunning() const noexcept { return opened_.load(std::memory_order_acquire); }
    bool onIOThread() const noexcept;
    // The bridge this output runs in; null while stopped.
    PipeWireBridge* bridge() const { return bridge_; }
    // real-time
    OSStatus currentTime(au::TimeStamp& out) const noexcept;
    // Cycles it rendered, for measurements.
    uint64_t cycles() const noexcept { return cycles_.load(std::memory_order_relaxed); }

    struct Callbacks;

private:
    void process() noexcept;

    const ObjectID device_;
    IOProcTable procs_;
    DeviceClock clock_;
    Format format_;
    PipeWireBridge* bridge_ = nullptr;
    pw_stream* stream_ = nullptr;
    struct Hook;
    std::unique_ptr<Hook> hook_;
    spa_io_position* position_ = nullptr;
    std::atomic<bool> opened_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> holds_{0};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> dataThread_{0};
    bool clockStarted_ = false;
    au::BufferList list_{1};
    au::BufferList empty_{0};
};

} // namespace hal
