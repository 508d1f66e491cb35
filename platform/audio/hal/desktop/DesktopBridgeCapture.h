#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopFrameRing.h"
#include "platform/audio/hal/desktop/DesktopMixHistory.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace fnd {
class DispatchQueue;
}

namespace hal {

class PlugInHost;
class DesktopBridgeCycles;

// The bridge's audio on its own connection: a record stream on the bridge sink's monitor paces the virtual device
// (the client library's thread counts its frames, and a real-time thread of its own runs a cycle of the paced
// plug-in host for each cycle's worth), and each application stream playing into the sink is captured alone, by a
// record stream bound to it, into a lock-free ring that its client's I/O procedure reads into the driver's mix.
//
// The bridge watches the server itself: a new stream's capture is asked for the moment the server announces it,
// before anyone has looked at where it plays, so that its first samples are in the ring by the time it joins the
// host (a stream found elsewhere just loses that capture again). What it played before its capture was connected is
// taken from the pacer's recording of the sink's mix (DesktopStartSplice), so that even a loaded machine's slow round
// trip loses nothing of its start. A stream taken off the sink because the default
// output changed, or its sink went away, is put back and captured again; one moved on purpose is let go. Once a
// stream's place in the mix is known, and while it plays alone on the sink, what the server holds back of its capture
// (PipeWire does, for up to a tenth of a second) is taken from the mix in time (DesktopLateFill).
//
// Each application's capture has a connection of its own: PipeWire's server held back every capture on a connection
// while it set up a new stream there (a tenth of a second and more), so that each application starting beside a
// playing one cut a hole into it.
//
// A sink without application streams for a few seconds rests its pacer (corked: no fragments, no cycles), and the
// next stream's arrival starts it again; that stream's capture fills its ring meanwhile, so its start is kept. The
// program's own output on the device counts as a stream: it starts the pacer and keeps it from resting.
class DesktopBridgeCapture {
public:
    struct Options {
        std::string server;
        // The bridge's sink; its monitor is `monitor`, or "<sink>.monitor" when that is empty.
        std::string sink;
        std::string monitor;
        uint32_t sampleRate = 48000;
        uint32_t channels = 2;
        // The monitor's fragments: each one waits whole in the sound server before the bridge sees it, so 2.5 ms
        // ones cost less delay than 5 ms ones, for twice the wake-ups.
        uint32_t fragmentFrames = 120;
    };
    // One application stream playing into the bridge's sink.
    struct Source {
        uint32_t sinkInput = 0;
        int32_t pid = 0;
        std::string applicationID;
    };
    // What one application's ring holds beyond a cycle is dropped down to its cushion (oldest first, with a short
    // fade), once it has gone past the cushion and the slack: the fragments' jitter stays covered and is never cut,
    // a backlog does not stay. The cushion starts here and grows by what a cycle found missing: a server that hands
    // an application's capture over in bursts, a few of its periods after the monitor's (PipeWire does), needs that
    // much lead, and the silence read in place of the late frames has just given it; the trim keeps it from then on.
    // New streams start with the largest cushion the bridge has needed. It gives a step back after half a minute
    // without a gap, and waits twice as long after a step back that failed (the rule of DesktopPlaybackTarget, on the
    // clock of the frames read), never below the first: a machine that keeps stalling the stream keeps its lead.
    static constexpr uint32_t kCushionFrames = 128;
    static constexpr uint32_t kLargestCushionFrames = 2400;
    static constexpr uint32_t kTrimSlackFrames = 256;
    static constexpr uint32_t kFadeFrames = 64;
    // A quiet stretch this long at the head of a backlog is dropped at once, whatever follows it.
    static constexpr uint32_t kQuietHeadFrames = 64;

    DesktopBridgeCapture(std::shared_ptr<PlugInHost> host, ObjectID virtualDevice);
    ~DesktopBridgeCapture();
    DesktopBridgeCapture(const DesktopBridgeCapture&) = delete;
    DesktopBridgeCapture& operator=(const DesktopBridgeCapture&) = delete;

    fnd::Status start(const Options& options);
    void stop();
    // The application streams the caller sees playing into the sink: any the bridge has not met yet are looked at
    // and captured. Streams leave when the server says they are gone (after their ring has been played out).
    void update(const std::vector<Source>& sources);
    // Process ids with their client ids in the host.
    std::map<int32_t, uint32_t> clients() const;
    // Frames captured from the applications and not yet read by a cycle, over all of them.
    int64_t waitingFrames() const;

    struct ClientState {
        uint32_t sinkInput = 0;
        int32_t pid = 0;
        // 0 while the host has not taken the client (yet).
        uint32_t clientID = 0;
        uint32_t waitingFrames = 0;
        // The longest run of silence a cycle read in place of frames that had not arrived, while the stream played.
        uint32_t longestGapFrames = 0;
        // All the silence read in place of late frames over the stream's life.
        uint64_t silentFrames = 0;
        // Joins the host refused.
        uint32_t refusals = 0;
        // The lead its reads keep over the server's delivery (kCushionFrames, or more where the server needs it).
        uint32_t cushionFrames = 0;
    };
    std::vector<ClientState> clientStates() const;
    // The device's cycle, as the bridge paces it; 0 before start().
    uint32_t cycleFrames() const { return cycleFrames_; }
    // Cycles run and waits made on the real-time thread.
    uint64_t cyclesPaced() const;
    uint64_t waits() const;
    // Times a cycle read silence in place of an application's frames that had not arrived while its stream played
    // (a run over several cycles counts once), over the object's life: gaps this process made before the output.
    uint64_t gaps() const { return gaps_.load(std::memory_order_relaxed); }
    // The pacer rests while the sink has had no application stream for a while (no cycles run then).
    bool pacerRests() const { return pacerRests_.load(std::memory_order_relaxed); }

    // Called on the client library's thread around the bridge's own work on each fragment of the monitor and of a
    // playing stream's capture (not around the library's calls, nor a new stream's start while it is looked for in
    // the mix): a test's counter of what that path must not do. Null by default; set while no bridge runs.
    static void setFragmentHooks(void (*begin)() noexcept, void (*end)() noexcept) noexcept;

    struct Callbacks;

private:
    struct Slot;
    static OSStatus clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                               au::BufferList* out, const au::TimeStamp*, void* client);
    // A record stream on the monitor over `context`, bound to one sink input when `sinkInput` is not
    // PA_INVALID_INDEX.
    pa_stream* recordStream(pa_context* context, const char* name, uint32_t sinkInput, void* data, bool pacer);

    // On the client library's thread, its lock held.
    Slot* meet(uint32_t sinkInput);
    void capture(Slot& slot);
    // The slot's connection is ready: its capture starts on it.
    void connected(Slot& slot);
    // The slot's connection failed or ended: refused at its start, the capture goes on the bridge's connection.
    void connectionLost(Slot& slot);
    void captureOnBridge(Slot& slot);
    void releaseStream(Slot& slot);
    void beginSplice(Slot& slot);
    // Hands the stream's start and capture to its ring once its place in the mix is known (`now`: at once). Not under
    // mutex_: it takes the lock only to let a stream that already ended play out.
    void splice(Slot& slot, bool now);
    void playOut(const std::shared_ptr<Slot>& slot);
    void lookAt(uint32_t sinkInput);
    void described(uint32_t sinkInput, uint32_t sink, int32_t pid, const std::string& applicationID);
    void gone(uint32_t sinkInput);
    void moveBack(Slot& slot);
    // A stream that was ours plays elsewhere: back to the bridge if it followed an output change, else it ended here.
    void movedAway(Slot& slot);
    // Its capture stream failed or was ended by the server.
    void captureLost(Slot& slot);
    void restPacer(bool rest);
    // A stream playing alone whose capture the server holds back too long gets its frames from the mix.
    void fillLate();
    // This process's own output on the device started or stopped (any thread but the main loop's).
    void ownOutput(bool running);
    void housekeep();
    void askServer();
    void askSink();
    // On the joins queue.
    void join(const std::shared_ptr<Slot>& slot);
    void leave(const std::shared_ptr<Slot>& slot);

    const std::shared_ptr<PlugInHost> host_;
    const ObjectID device_;
    Options options_;
    uint32_t cycleFrames_ = 0;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* pacer_ = nullptr;
    pa_time_event* timer_ = nullptr;
    // The housekeeping timer is off while there is no stream (main loop thread, under mutex_).
    bool housekeepingRests_ = false;
    // Since when the sink has had no stream (main loop thread, under mutex_).
    std::chrono::steady_clock::time_point idleSince_{};
    // Written on the main loop thread.
    std::atomic<bool> pacerRests_{false};
    // This process plays into the device itself (an in-process player): the pacer must not rest meanwhile, as no
    // server stream would wake it (under mutex_).
    bool ownOutput_ = false;
    std::unique_ptr<DesktopBridgeCycles> cycles_;
    // Bumped by the real-time thread.
    std::atomic<uint64_t> gaps_{0};
    // The cushion a new stream starts with (written by the real-time thread).
    std::atomic<uint32_t> cushion_{kCushionFrames};
    std::shared_ptr<fnd::DispatchQueue> joins_;

    // Library thread only. That thread alone changes `slots_` too (under mutex_, for the other threads' reads), so
    // it reads the table, and what of each slot it alone touches, without the lock: no fragment waits for a lock.
    std::unique_ptr<DesktopMixHistory> mix_;
    // Streams whose start is still looked for in the mix.
    uint32_t splicing_ = 0;
    // Streams placed in the mix, whose late frames it can give; whether the one playing plays alone (as the mix last
    // said), and the frames it gave.
    uint32_t lateSlots_ = 0;
    bool alone_ = false;
    // Sized at the start for as much as a stream's ring holds.
    std::vector<float> lateFrames_;
    uint32_t sinkIndex_ = UINT32_MAX;
    std::string defaultSink_;
    std::chrono::steady_clock::time_point outputChanged_{};

    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Slot>> slots_;
};

} // namespace hal
