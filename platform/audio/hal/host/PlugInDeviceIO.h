#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/host/PlugInClientThread.h"
#include "platform/audio/hal/host/PlugInCycleSlot.h"
#include "platform/audio/hal/host/SnapshotCell.h"
#include "platform/audio/hal/io/DeviceClock.h"
#include "platform/audio/hal/io/IOCycle.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/TimeStamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hal {

// The I/O side of one device of a driver plug-in: the clients doing I/O on it with their I/O procedures and
// buffers, the device's clock as the plug-in's zero time stamps give it, and the cycle.
//
// A cycle reads the zero time stamp and builds the cycle info; does 'read' once into the input buffer, which every
// I/O procedure then sees; lets each client's procedures fill that client's output; and does 'mixo' once per
// client. Begin and end of an operation are told for every client that takes part. Cycles fall on the plug-in's
// clock: cycle k of a run starts at sample time k x frames after the zero time stamp the run started from.
//
// What a cycle reads (layout, clients, procedures and their buffers) is one immutable roster: a change builds a new
// one and publishes it (SnapshotCell), and a cycle runs on the roster it began with, so clients join and leave while
// cycles go on. Started flags are atomics shared by the rosters. One thread at a time runs cycles; the clock is
// written by that thread, or by another while cycles are held or the clock is stopped. The clock and the pacing
// are the shared I/O core (platform/audio/hal/io).
class PlugInDeviceIO final : public IOCycle {
public:
    struct Layout {
        double sampleRate = 44100;
        uint32_t frames = 512;
        uint32_t inputChannels = 0;
        uint32_t outputChannels = 0;
        // The plug-in's stream ids; 0 when the device has no stream in that direction.
        ObjectID inputStream = 0;
        ObjectID outputStream = 0;
    };

    PlugInDeviceIO(PlugInDriverRef driver, ObjectID plugInDevice, ObjectID device);
    ~PlugInDeviceIO();
    PlugInDeviceIO(const PlugInDeviceIO&) = delete;
    PlugInDeviceIO& operator=(const PlugInDeviceIO&) = delete;

    ObjectID device() const { return device_; }
    ObjectID plugInDevice() const { return plugInDevice_; }

    // ---- Ordinary threads; each change publishes a new roster.
    // Also moves the clock's rate: cycles held or the clock stopped.
    void setLayout(const Layout& layout);
    Layout layout() const;
    // Which operations the plug-in takes part in.
    void setOperations(bool reads, bool mixes);
    // The host's own client (the one that captures the device's input); 0 for none.
    void setOwnClient(uint32_t clientID);
    bool addClient(uint32_t clientID);
    // Removes the client with its procedures.
    void removeClient(uint32_t clientID);
    size_t clientCount() const;
    // 0 when the client is unknown.
    IOProcID addProc(uint32_t clientID, IOProc proc, void* clientData);
    bool removeProc(IOProcID id);
    bool hasProc(IOProcID id) const;
    // The client a procedure belongs to, 0 for none.
    uint32_t clientOfProc(IOProcID id) const;
    bool setProcStarted(IOProcID id, bool started);
    uint32_t startedProcsOfClient(uint32_t clientID) const;
    // Returns once the cycle running at the call (if any) has ended: after a removal, what the removed procedures'
    // data point at may go; after a stop, no cycle runs the stopped procedures any more. Never from inside a cycle.
    void waitForCycle();
    // Holds cycles off until release(), after the one running has ended; a paced device keeps the frames that
    // arrive meanwhile and runs their cycles with the next ones. Never from inside a cycle.
    void hold();
    void release();
    bool isHeld() const noexcept { return held_.load(std::memory_order_acquire); }
    // Paced: cycles run when an outside source of frames has delivered a cycle's worth (pace), and the device's time
    // follows those frames instead of the plug-in's zero time stamps. Before the device first runs.
    void setPaced(bool paced) { paced_ = paced; }
    bool isPaced() const noexcept { return paced_; }
    // Each client runs its procedures on a thread of its own (PlugInClientThread), a cycle ahead of the one that
    // mixes their output, and a client that has not finished by then is left out of that mix, not waited for. For
    // cycles on a real-time thread; before the first client joins.
    void setClientThreads(bool on) { clientThreads_ = on; }
    // Like waitForCycle, and also waits for the client's own thread to leave its procedures.
    void waitForClient(uint32_t clientID);
    // Starts the clock where the plug-in's clock stands at `hostNow`; cycles follow from there.
    void startClock(uint64_t hostNow);
    void stopClock() { clock_.stop(); }

    // ---- Any thread.
    bool anyProcStarted() const noexcept { return startedProcs_.load(std::memory_order_acquire) > 0; }
    bool isRunning() const noexcept { return clock_.isRunning(); }
    uint64_t nextCycleHostTime() const noexcept override { return clock_.nextCycleHostTime(); }
    uint64_t periodNanos() const noexcept override { return period_.load(std::memory_order_relaxed); }
    bool wantsToRun() const noexcept override { return anyProcStarted(); }
    // The device's time at `hostNow`; kAudioHardwareNotRunningError when stopped, or while a paced device's source
    // of frames is gone. // real-time
    OSStatus currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept {
        if (paced_ && pacerLost_.load(std::memory_order_acquire)) {
            return kAudioHardwareNotRunningError;
        }
        return clock_.currentTime(hostNow, out);
    }
    // Paced: the source of frames is gone (its server went away). The device has no time until frames arrive again;
    // then its time goes on from where it stood and the rate is measured afresh.
    void pacerLost() noexcept { pacerLost_.store(true, std::memory_order_release); }
    bool isPacerLost() const noexcept { return pacerLost_.load(std::memory_order_acquire); }

    // ---- The thread that runs the cycles (an I/O thread, a pacer, or the advancing thread of a manual clock).
    // Runs the next cycle, unless the device stopped or is held. // real-time
    void runCycle() noexcept override;
    // Runs the cycle due at its time after skipping those that `hostNow` is more than a period past; false when
    // none ran (stopped or held). // real-time
    bool runDueCycle(uint64_t hostNow, uint64_t& skipped) noexcept;
    // Moves past `count` cycles that came too late to run. // real-time
    void skipCycles(uint64_t count) noexcept override;
    // Paced: `frames` more arrived at `hostNow`; runs the cycles they complete and answers how many. // real-time
    uint32_t pace(uint32_t frames, uint64_t hostNow) noexcept;
    uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
    // Client threads: the last cycle whose input the device has published to them.
    uint64_t publishedCycle() const noexcept { return published_.load(std::memory_order_acquire); }

    // The device whose cycle runs on the calling thread, or nullptr.
    static const PlugInDeviceIO* current() noexcept;

private:
    struct Roster;

    template <typename Change> void change(Change&& change);
    void cycle(Roster& roster) noexcept;
    void operate(Roster& roster, uint32_t operation, const PlugInIOCycleInfo& info, std::vector<float>& input) noexcept;
    template <typename Take> void runProcs(Roster& roster, const PlugInIOCycleInfo& info, Take take) noexcept;
    // Client threads: the device's part of a cycle, and a client's.
    void splitCycle(Roster& roster, const PlugInIOCycleInfo& info, bool reads) noexcept;
    struct ClientState;
    void clientCycle(ClientState& client, uint64_t cycle) noexcept;
    void publishProcsOf(uint32_t clientID);
    void sizeShared(const Layout& layout);
    void nudgeClients();

    const PlugInDriverRef driver_;
    const ObjectID plugInDevice_;
    const ObjectID device_;
    // Serialises the writers of the roster.
    mutable std::mutex writer_;
    std::unique_ptr<SnapshotCell<Roster>> roster_;
    std::atomic<uint32_t> startedProcs_{0};
    std::atomic<uint64_t> period_{0};
    std::atomic<bool> held_{false};
    IOProcID nextProcID_ = 1;

    // Client threads. What the device publishes to them a cycle at a time, in a ring of slots so that a client a
    // little late still reads its own cycle (PlugInCycleSlot: a copy overlapping a rewrite is refused, never used).
    static constexpr uint64_t kPublishedSlots = 4;
    bool clientThreads_ = false;
    std::array<PlugInCycleSlot, kPublishedSlots> publishedSlots_;
    // The device's own copy of the stamps it published last, for the mix of that cycle's output a cycle later.
    PlugInIOCycleInfo lastPublished_{};
    std::atomic<uint64_t> published_{0};
    // The last cycle whose client output the device has mixed.
    std::atomic<uint64_t> consumed_{0};
    std::map<uint32_t, std::unique_ptr<PlugInClientThread>> threads_;
    // Threads of clients that left, ended outside the locks by the next wait.
    std::vector<std::unique_ptr<PlugInClientThread>> leaving_;

    // The clock line follows the plug-in's zero time stamps.
    DeviceClock clock_;
    uint64_t cycleCounter_ = 0;
    // Paced pacing: frames not yet run, those that arrived while cycles were held, and the measurement of their rate
    // (the pacer's own).
    bool paced_ = false;
    uint64_t pending_ = 0;
    uint64_t heldFrames_ = 0;
    double pacedFrames_ = 0;
    double pacedStartSample_ = 0;
    // Where the last frames that arrived end.
    double pacedEnd_ = 0;
    uint64_t pacedStartHost_ = 0;
    // Where the rate is measured from: past the first frames after a start, which a server may hand over in a burst.
    uint64_t rateAnchorHost_ = 0;
    double rateAnchorFrames_ = 0;
    // A pacer runs on a sound card's clock or the system's, within a tenth of a percent of its nominal rate; more than
    // this off is its frames' arrival jitter on a loaded machine (a burst 40 ms late reads as 4 % a second in), which
    // the playthrough's varispeed would follow, off pitch and short of frames.
    static constexpr double kLargestPacedRateOffset = 0.005;
    double pacedScalar_ = 1.0;
    std::atomic<bool> pacerLost_{false};
    std::atomic<uint64_t> cycles_{0};
};

} // namespace hal
