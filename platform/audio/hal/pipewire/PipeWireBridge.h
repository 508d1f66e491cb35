#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Expected.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pw_stream;
struct pw_filter;
struct pw_proxy;
struct spa_io_position;

namespace fnd {
class DispatchQueue;
}

namespace hal {

class DesktopFrameRing;
class PipeWireConnection;
class PlugInHost;

// The virtual device as a sink of PipeWire's own graph, processed in the graph's cycle.
//
// "OrvoAudio" is a sink node of this process (a stream of class Audio/Sink, which the desktop's applications pick like
// any sink; the server applies its volume and converts what plays into it). Beside it a filter node of ours takes,
// through links this bridge makes, each application's stream on ports of its own, and the sink's monitor (what all of
// them sum to, before its volume). All our nodes are one group, so they run in the cycle of the output the product
// plays to: the filter's process callback runs the paced plug-in host's cycles (each application one client of the
// virtual device, as on the other road), and then triggers the outputs (PipeWireOutput), whose callbacks render the
// processed sound in the same cycle. The processed path so costs no more than the graph's own quantum, and breaks only
// where the server's graph breaks.
//
// A new application is heard from its first sample: until the links to its own ports carry it, it is what the
// monitor holds beyond the applications already on their ports.
//
// Threads. start/stop and the queries on any ordinary thread; graph changes on the connection's loop thread; host
// joins and leaves on a queue of their own; the process callbacks on the data loop's real-time thread, which takes no
// lock, allocates nothing and makes no call but the library's buffer calls and the host's cycle.
class PipeWireBridge {
public:
    struct Options {
        std::string sinkName;
        std::string description;
        uint32_t sampleRate = 48000;
        uint32_t channels = 2;
        // The sink's properties besides its name and description (the owner's tags).
        std::map<std::string, std::string> properties;
        // The paced host of the virtual device, and the device.
        std::shared_ptr<PlugInHost> host;
        ObjectID virtualDevice = kAudioObjectUnknown;
        // The cycle of the virtual device; the graph is asked for a quantum no larger.
        uint32_t cycleFrames = 256;
        // Nothing has played for this long: the nodes rest, so that the server's sinks may suspend.
        double idleSeconds = 5.0;
    };
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kMaxChannels = 8;
    // The largest quantum the bridge takes in one callback.
    static constexpr uint32_t kMaxQuantum = 8192;
    // The lengths below are frames at 48 kHz: at a higher rate each holds as many more, so that it keeps its length in
    // time.
    static constexpr uint32_t kLengthRate = 48000;
    // A new application's stream may wait this long (in frames) for its client before its backlog is trimmed.
    static constexpr uint32_t kRingFrames = 16384;
    // What an application's ring may hold beyond its cycle once its start has played; a backlog beyond it is trimmed
    // where it is quiet, or (beyond kLongestBacklog) at once with a short fade.
    static constexpr uint32_t kLongestBacklog = 4800;
    static constexpr uint32_t kFadeFrames = 64;
    // How far back a new stream's start is looked for in what nobody claimed (a loaded machine may take that long to
    // tell the bridge of it), and the quiet stretch that marks where it began.
    static constexpr uint32_t kLimboFrames = 19200;
    static constexpr uint32_t kQuietRunFrames = 2400;

    // A bridge on `connection`, whose nodes start() makes: the group its outputs join is known before.
    static std::shared_ptr<PipeWireBridge> make(std::shared_ptr<PipeWireConnection> connection, Options options);
    // Makes the nodes; an error when the server refuses them (stop() then undoes what was made).
    fnd::Status start();
    ~PipeWireBridge();
    PipeWireBridge(const PipeWireBridge&) = delete;
    PipeWireBridge& operator=(const PipeWireBridge&) = delete;

    // Removes the nodes and lets the host's clients go; no callback runs after it returns.
    void stop();

    const Options& options() const { return options_; }
    const std::shared_ptr<PipeWireConnection>& connection() const { return connection_; }
    // The node group the outputs join, so that they run in the bridge's cycle.
    const std::string& group() const { return group_; }
    // The sink's node id; 0 before the server listed it.
    uint32_t sinkNode() const;
    // Process ids with their client ids in the host.
    std::map<int32_t, uint32_t> clients() const;
    // Graph cycles the filter ran, and the application streams it holds.
    uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
    // The nodes run (false while they rest).
    bool isActive() const { return active_.load(std::memory_order_acquire); }
    // The sink's volume (linear, per channel) and mute, as the server last set them; the outputs play at them.
    struct Level {
        std::vector<float> volumes;
        bool muted = false;
    };
    Level level() const;

    // ---- Outputs (PipeWireOutput), the connection's lock held.
    // An output's stream is triggered after each of the bridge's cycles while it is registered; it plays at the
    // sink's level (the applications were taken before the sink applied it) and rests while the bridge does.
    bool addOutput(pw_stream* stream, uint32_t channels);
    void removeOutput(pw_stream* stream);

    struct Callbacks;

private:
    struct Slot;
    PipeWireBridge(std::shared_ptr<PipeWireConnection> connection, Options options);
    fnd::Status connect();
    // ---- Loop thread, lock held.
    void graphChanged();
    void meet(uint32_t appNode);
    void described(Slot& slot, const std::map<std::string, std::string>& properties);
    void linkPorts(Slot& slot);
    void linkMonitor();
    void release(Slot& slot);
    void setActive(bool active);
    void considerIdle();
    void levelChanged(uint32_t id, const float* values, uint32_t count);
    // Gives an output the sink's level and the bridge's activity.
    void follow(pw_stream* stream, uint32_t channels);
    void followAll();
    // ---- Join queue.
    void join(Slot& slot);
    void leave(Slot& slot);
    // ---- Data thread. // real-time
    void process(spa_io_position* position) noexcept;
    uint32_t framesAhead(double cycleSampleTime, uint32_t frames) noexcept;
    // Hands a new stream what of its start nobody claimed.
    void takeLimbo(DesktopFrameRing& ring) noexcept;
    // The cycle's frames of one application, in the device's channels (`channels` wide, interleaved).
    void readCycle(Slot& slot, float* out, uint32_t frames, uint32_t channels, double sampleTime) noexcept;
    static OSStatus clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                               au::BufferList* out, const au::TimeStamp* outputTime, void* client);

    const std::shared_ptr<PipeWireConnection> connection_;
    const Options options_;
    // The lengths above at the bridge's rate.
    struct Lengths {
        uint32_t ring;
        uint32_t longestBacklog;
        uint32_t fade;
        uint32_t limbo;
        uint32_t quietRun;
    };
    const Lengths lengths_;
    std::string group_;
    std::shared_ptr<fnd::DispatchQueue> joins_;

    // Loop thread (lock held).
    pw_stream* sink_ = nullptr;
    pw_filter* filter_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::array<void*, kMaxChannels> mixPorts_{};
    std::vector<std::string> positions_;
    std::vector<pw_proxy*> monitorLinks_;
    uint32_t sinkNodeID_ = 0;
    uint32_t filterNodeID_ = 0;
    uint64_t joinOrder_ = 0;
    Level level_;
    // Since when (monotonic nanoseconds) nothing has played; 0 while something does.
    uint64_t idleSince_ = 0;
    struct IdleTimer;
    std::unique_ptr<IdleTimer> idle_;
    std::atomic<bool> ownIO_{false};
    std::atomic<bool> active_{true};
    std::atomic<bool> stopped_{false};

    std::array<std::unique_ptr<Slot>, kSlots> slots_;
    struct Output {
        std::atomic<pw_stream*> stream{nullptr};
        uint32_t channels = 2;
    };
    std::array<Output, 4> outputs_{};

    // Data thread.
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> lastSoundCycle_{0};
    // Frames handed to the host that its cycles have not run yet (a quantum smaller than the device's cycle leaves
    // some), and the cycle the host ran last.
    uint32_t pendingFrames_ = 0;
    uint32_t lastCycle_ = 0;
    double cycleSample_ = -1;
    std::vector<float> residual_;
    std::vector<float> scratch_;
    // What the monitor held beyond the applications the bridge had met, while no slot waited for it: a stream that
    // started before the bridge heard of it finds its first frames here. Interleaved, kLimboFrames long, circular.
    std::vector<float> limbo_;
    uint64_t limboWritten_ = 0;
};

} // namespace hal
