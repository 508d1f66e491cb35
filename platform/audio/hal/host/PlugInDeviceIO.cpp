#include "platform/audio/hal/host/PlugInDeviceIO.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace hal {

namespace {

thread_local const PlugInDeviceIO* tCurrent = nullptr;

constexpr double kNanosPerSecond = 1e9;

struct CurrentCycle {
    explicit CurrentCycle(const PlugInDeviceIO* io) { tCurrent = io; }
    ~CurrentCycle() { tCurrent = nullptr; }
    CurrentCycle(const CurrentCycle&) = delete;
    CurrentCycle& operator=(const CurrentCycle&) = delete;
};

} // namespace

struct PlugInIOProcState {
    IOProcID id = 0;
    IOProc proc = nullptr;
    void* clientData = nullptr;
    uint32_t owner = 0;
    std::atomic<bool> started{false};
};

// A client, shared by the rosters it is in.
struct PlugInDeviceIO::ClientState {
    using Procs = std::vector<std::shared_ptr<PlugInIOProcState>>;

    explicit ClientState(uint32_t clientID)
        : id(clientID), procs(std::make_unique<SnapshotCell<Procs>>(std::make_unique<Procs>())) {}
    const uint32_t id;
    // Changed by writers only; the cycle reads it.
    std::atomic<uint32_t> startedProcs{0};

    // With client threads: its procedures, which its thread reads; the last cycle it finished, and the output of
    // the last two cycles with the buffers it works in (sized by writers before the thread starts, or while held).
    std::unique_ptr<SnapshotCell<Procs>> procs;
    std::atomic<uint64_t> done{0};
    std::array<std::vector<float>, 2> output;
    std::vector<float> scratch;
    // Its copy of the cycle it works on.
    PlugInIOCycleInfo info{};
    std::vector<float> input;
    uint32_t inputChannels = 0;
    au::BufferList inputList;
    au::BufferList outputList;

    void size(const Layout& layout) {
        const size_t samples = size_t{layout.frames} * layout.outputChannels;
        done.store(0, std::memory_order_relaxed);
        for (auto& buffer : output) {
            buffer.assign(samples, 0.0f);
        }
        scratch.assign(samples, 0.0f);
        input.assign(size_t{layout.frames} * layout.inputChannels, 0.0f);
        inputChannels = layout.inputChannels;
        inputList.resize(layout.inputChannels > 0 ? 1 : 0);
        if (layout.inputChannels > 0) {
            inputList[0] = {layout.inputChannels, static_cast<uint32_t>(input.size() * sizeof(float)), input.data()};
        }
        outputList.resize(layout.outputChannels > 0 ? 1 : 0);
        if (layout.outputChannels > 0) {
            outputList[0] = {layout.outputChannels, static_cast<uint32_t>(scratch.size() * sizeof(float)),
                             scratch.data()};
        }
    }
};

// What one cycle reads: the layout and the clients with their procedures, in the order they joined, and the
// buffers the cycle works in. Built whole by a writer and never changed once published but for those buffers,
// which only the cycle touches.
struct PlugInDeviceIO::Roster {
    using ClientState = PlugInDeviceIO::ClientState;
    using ProcState = PlugInIOProcState;
    struct Proc {
        std::shared_ptr<ProcState> state;
        // Index of its client in `clients`.
        size_t client = 0;
    };

    Layout layout;
    bool reads = true;
    bool mixes = true;
    uint32_t ownClient = 0;
    std::vector<std::shared_ptr<ClientState>> clients;
    std::vector<Proc> procs;

    // The cycle's own.
    std::vector<uint32_t> activeIDs;
    std::vector<uint8_t> active;
    std::vector<float> input;
    std::vector<float> scratch;
    std::vector<float> mixBuffer;
    au::BufferList inputList;
    au::BufferList outputList;

    // A copy of the table, without the buffers.
    static std::unique_ptr<Roster> copyOf(const Roster& other) {
        auto roster = std::make_unique<Roster>();
        roster->layout = other.layout;
        roster->reads = other.reads;
        roster->mixes = other.mixes;
        roster->ownClient = other.ownClient;
        roster->clients = other.clients;
        roster->procs = other.procs;
        return roster;
    }

    size_t clientIndex(uint32_t id) const {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (clients[i]->id == id) {
                return i;
            }
        }
        return clients.size();
    }
    const Proc* findProc(IOProcID id) const {
        for (const auto& proc : procs) {
            if (proc.state->id == id) {
                return &proc;
            }
        }
        return nullptr;
    }
    size_t mixSize() const { return size_t{layout.frames} * layout.outputChannels; }
    float* mix(size_t client) { return mixBuffer.data() + client * mixSize(); }

    // Sizes everything the cycle works in, so that it allocates nothing.
    void allocate() {
        const size_t frames = layout.frames;
        activeIDs.assign(clients.size(), 0);
        active.assign(clients.size(), 0);
        input.assign(frames * layout.inputChannels, 0.0f);
        scratch.assign(frames * layout.outputChannels, 0.0f);
        mixBuffer.assign(mixSize() * clients.size(), 0.0f);
        inputList.resize(layout.inputChannels > 0 ? 1 : 0);
        if (layout.inputChannels > 0) {
            inputList[0] = {layout.inputChannels, static_cast<uint32_t>(input.size() * sizeof(float)), input.data()};
        }
        outputList.resize(layout.outputChannels > 0 ? 1 : 0);
        if (layout.outputChannels > 0) {
            outputList[0] = {layout.outputChannels, static_cast<uint32_t>(scratch.size() * sizeof(float)),
                             scratch.data()};
        }
    }
};

PlugInDeviceIO::PlugInDeviceIO(PlugInDriverRef driver, ObjectID plugInDevice, ObjectID device)
    : driver_(driver), plugInDevice_(plugInDevice), device_(device) {
    auto roster = std::make_unique<Roster>();
    roster->allocate();
    roster_ = std::make_unique<SnapshotCell<Roster>>(std::move(roster));
    period_.store(static_cast<uint64_t>(std::ceil(Layout{}.frames * kNanosPerSecond / Layout{}.sampleRate)));
}

PlugInDeviceIO::~PlugInDeviceIO() {
    // The client threads end before what they read goes.
    std::map<uint32_t, std::unique_ptr<PlugInClientThread>> threads;
    std::vector<std::unique_ptr<PlugInClientThread>> leaving;
    {
        std::lock_guard lock(writer_);
        threads.swap(threads_);
        leaving.swap(leaving_);
    }
}

const PlugInDeviceIO* PlugInDeviceIO::current() noexcept {
    return tCurrent;
}

// Builds the next roster from the current one and publishes it; the caller holds writer_.
template <typename Change> void PlugInDeviceIO::change(Change&& change) {
    auto next = Roster::copyOf(roster_->current());
    change(*next);
    next->allocate();
    roster_->publish(std::move(next));
}

void PlugInDeviceIO::setLayout(const Layout& layout) {
    std::lock_guard lock(writer_);
    change([&](Roster& r) { r.layout = layout; });
    sizeShared(layout);
    period_.store(static_cast<uint64_t>(std::ceil(layout.frames * kNanosPerSecond / std::max(1.0, layout.sampleRate))),
                  std::memory_order_relaxed);
    DeviceClock::Line line = clock_.line();
    line.nanosPerFrame = kNanosPerSecond / std::max(1.0, layout.sampleRate);
    clock_.setLine(line);
}

PlugInDeviceIO::Layout PlugInDeviceIO::layout() const {
    std::lock_guard lock(writer_);
    return roster_->current().layout;
}

void PlugInDeviceIO::setOperations(bool reads, bool mixes) {
    std::lock_guard lock(writer_);
    change([&](Roster& r) {
        r.reads = reads;
        r.mixes = mixes;
    });
}

void PlugInDeviceIO::setOwnClient(uint32_t clientID) {
    std::lock_guard lock(writer_);
    change([&](Roster& r) { r.ownClient = clientID; });
}

bool PlugInDeviceIO::addClient(uint32_t clientID) {
    std::lock_guard lock(writer_);
    const Roster& now = roster_->current();
    if (clientID == 0 || now.clientIndex(clientID) != now.clients.size()) {
        return false;
    }
    auto client = std::make_shared<ClientState>(clientID);
    if (clientThreads_) {
        client->size(now.layout);
        threads_[clientID] = std::make_unique<PlugInClientThread>(
            *this, [this, client](uint64_t cycle) { clientCycle(*client, cycle); });
    }
    change([&](Roster& r) { r.clients.push_back(client); });
    return true;
}

void PlugInDeviceIO::removeClient(uint32_t clientID) {
    std::lock_guard lock(writer_);
    const Roster& now = roster_->current();
    const size_t index = now.clientIndex(clientID);
    if (index == now.clients.size()) {
        return;
    }
    change([&](Roster& r) {
        if (r.ownClient == clientID) {
            r.ownClient = 0;
        }
        std::erase_if(r.procs, [&](const Roster::Proc& p) {
            if (p.state->owner == clientID && p.state->started.exchange(false)) {
                startedProcs_.fetch_sub(1, std::memory_order_acq_rel);
            }
            return p.state->owner == clientID;
        });
        r.clients.erase(r.clients.begin() + static_cast<std::ptrdiff_t>(index));
        // The procedures point at their clients by index.
        for (auto& p : r.procs) {
            p.client = r.clientIndex(p.state->owner);
        }
    });
    if (auto it = threads_.find(clientID); it != threads_.end()) {
        leaving_.push_back(std::move(it->second));
        threads_.erase(it);
    }
}

size_t PlugInDeviceIO::clientCount() const {
    std::lock_guard lock(writer_);
    return roster_->current().clients.size();
}

IOProcID PlugInDeviceIO::addProc(uint32_t clientID, IOProc proc, void* clientData) {
    std::lock_guard lock(writer_);
    const Roster& now = roster_->current();
    const size_t index = now.clientIndex(clientID);
    if (proc == nullptr || index == now.clients.size()) {
        return 0;
    }
    auto state = std::make_shared<Roster::ProcState>();
    state->id = nextProcID_++;
    state->proc = proc;
    state->clientData = clientData;
    state->owner = clientID;
    change([&](Roster& r) { r.procs.push_back({state, index}); });
    publishProcsOf(clientID);
    return state->id;
}

bool PlugInDeviceIO::removeProc(IOProcID id) {
    std::lock_guard lock(writer_);
    const Roster::Proc* proc = roster_->current().findProc(id);
    if (proc == nullptr) {
        return false;
    }
    if (proc->state->started.exchange(false)) {
        roster_->current().clients[proc->client]->startedProcs.fetch_sub(1, std::memory_order_acq_rel);
        startedProcs_.fetch_sub(1, std::memory_order_acq_rel);
    }
    const uint32_t owner = proc->state->owner;
    change([&](Roster& r) { std::erase_if(r.procs, [&](const Roster::Proc& p) { return p.state->id == id; }); });
    publishProcsOf(owner);
    return true;
}

bool PlugInDeviceIO::hasProc(IOProcID id) const {
    std::lock_guard lock(writer_);
    return roster_->current().findProc(id) != nullptr;
}

uint32_t PlugInDeviceIO::clientOfProc(IOProcID id) const {
    std::lock_guard lock(writer_);
    const Roster::Proc* proc = roster_->current().findProc(id);
    return proc ? proc->state->owner : 0;
}

bool PlugInDeviceIO::setProcStarted(IOProcID id, bool started) {
    std::lock_guard lock(writer_);
    const Roster& now = roster_->current();
    const Roster::Proc* proc = now.findProc(id);
    if (proc == nullptr) {
        return false;
    }
    if (proc->state->started.exchange(started, std::memory_order_acq_rel) != started) {
        auto& client = now.clients[proc->client]->startedProcs;
        if (started) {
            client.fetch_add(1, std::memory_order_acq_rel);
            if (startedProcs_.fetch_add(1, std::memory_order_acq_rel) == 0) {
                for (auto& [clientID, thread] : threads_) {
                    thread->nudge();
                }
            }
        } else {
            client.fetch_sub(1, std::memory_order_acq_rel);
            startedProcs_.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    return true;
}

uint32_t PlugInDeviceIO::startedProcsOfClient(uint32_t clientID) const {
    std::lock_guard lock(writer_);
    const Roster& now = roster_->current();
    const size_t index = now.clientIndex(clientID);
    return index == now.clients.size() ? 0 : now.clients[index]->startedProcs.load(std::memory_order_acquire);
}

void PlugInDeviceIO::waitForCycle() {
    roster_->waitForReader();
    std::vector<std::unique_ptr<PlugInClientThread>> leaving;
    {
        std::lock_guard lock(writer_);
        roster_->reclaim();
        leaving.swap(leaving_);
    }
    // Each ends once the procedure it may be running returns.
    leaving.clear();
}

void PlugInDeviceIO::waitForClient(uint32_t clientID) {
    waitForCycle();
    std::shared_ptr<ClientState> client;
    {
        std::lock_guard lock(writer_);
        const Roster& now = roster_->current();
        if (const size_t index = now.clientIndex(clientID); index < now.clients.size()) {
            client = now.clients[index];
        }
    }
    if (client) {
        client->procs->waitForReader();
        std::lock_guard lock(writer_);
        client->procs->reclaim();
    }
}

void PlugInDeviceIO::hold() {
    held_.store(true, std::memory_order_seq_cst);
    waitForCycle();
    std::vector<std::shared_ptr<ClientState>> clients;
    {
        std::lock_guard lock(writer_);
        clients = roster_->current().clients;
    }
    for (const auto& client : clients) {
        client->procs->waitForReader();
    }
}

void PlugInDeviceIO::release() {
    held_.store(false, std::memory_order_release);
    nudgeClients();
}

void PlugInDeviceIO::nudgeClients() {
    std::lock_guard lock(writer_);
    for (auto& [clientID, thread] : threads_) {
        thread->nudge();
    }
}

// The procedures of one client, for its thread. Caller holds writer_.
void PlugInDeviceIO::publishProcsOf(uint32_t clientID) {
    if (!clientThreads_) {
        return;
    }
    const Roster& now = roster_->current();
    const size_t index = now.clientIndex(clientID);
    if (index == now.clients.size()) {
        return;
    }
    auto procs = std::make_unique<ClientState::Procs>();
    for (const auto& proc : now.procs) {
        if (proc.state->owner == clientID) {
            procs->push_back(proc.state);
        }
    }
    now.clients[index]->procs->publish(std::move(procs));
}

// What the device shares with the client threads, sized for a new layout. Caller holds writer_; cycles are held, or
// none runs yet.
void PlugInDeviceIO::sizeShared(const Layout& layout) {
    if (!clientThreads_) {
        return;
    }
    for (auto& slot : publishedSlots_) {
        slot.size(size_t{layout.frames} * layout.inputChannels);
    }
    lastPublished_ = {};
    for (const auto& client : roster_->current().clients) {
        client->size(layout);
    }
}

// ---- Clock.

void PlugInDeviceIO::startClock(uint64_t hostNow) {
    const double sampleRate = layout().sampleRate;
    double sampleTime = 0;
    uint64_t hostTime = 0;
    uint64_t seed = 0;
    DeviceClock::Line line;
    line.nanosPerFrame = kNanosPerSecond / std::max(1.0, sampleRate);
    if ((*driver_)->GetZeroTimeStamp(driver_, plugInDevice_, 0, &sampleTime, &hostTime, &seed) == 0) {
        line.sampleTime = sampleTime;
        line.hostTime = hostTime;
    } else {
        line.sampleTime = 0;
        line.hostTime = hostNow;
    }
    double first = line.sampleTime;
    if (hostNow > line.hostTime) {
        first += std::floor(static_cast<double>(hostNow - line.hostTime) / line.nanosPerFrame);
    }
    if (paced_) {
        // Time starts with the first frames that arrive.
        line.sampleTime = first;
        line.hostTime = hostNow;
        pending_ = 0;
        pacedFrames_ = 0;
        pacedStartSample_ = first;
        pacedEnd_ = first;
        pacedStartHost_ = 0;
        pacedScalar_ = 1.0;
    }
    clock_.start(line, first);
    nudgeClients();
}

// real-time
uint32_t PlugInDeviceIO::pace(uint32_t frames, uint64_t hostNow) noexcept {
    Roster& roster = *roster_->enter();
    if (!clock_.isRunning() || !anyProcStarted()) {
        heldFrames_ = 0;
        roster_->leave();
        return 0;
    }
    if (held_.load(std::memory_order_acquire)) {
        // The frames are the device's time all the same: their cycles run once the hold is over.
        heldFrames_ += frames;
        roster_->leave();
        return 0;
    }
    frames += static_cast<uint32_t>(std::exchange(heldFrames_, 0));
    const Layout& layout = roster.layout;
    if (pacerLost_.exchange(false, std::memory_order_acq_rel)) {
        // Frames again after a pause of unknown length: time goes on from the last frame, the rate is new.
        pacedStartSample_ = pacedEnd_;
        pacedFrames_ = 0;
        pacedStartHost_ = 0;
        pacedScalar_ = 1.0;
    }
    if (pacedStartHost_ == 0) {
        pacedStartHost_ = hostNow;
        rateAnchorHost_ = 0;
    } else {
        pacedFrames_ += frames;
    }
    // The rate of the frames as they arrive, measured from half a second after a start (a stream resumed or just
    // connected may first deliver what it had buffered, all at once); over a second or more, the jitter of their
    // arrival is small.
    if (rateAnchorHost_ == 0 && hostNow - pacedStartHost_ >= kNanosPerSecond / 2) {
        rateAnchorHost_ = hostNow;
        rateAnchorFrames_ = pacedFrames_;
    }
    const double elapsed = rateAnchorHost_ == 0 ? 0.0 : static_cast<double>(hostNow - rateAnchorHost_) * 1e-9;
    if (elapsed >= 1.0) {
        pacedScalar_ = std::clamp((pacedFrames_ - rateAnchorFrames_) / (elapsed * layout.sampleRate),
                                  1.0 - kLargestPacedRateOffset, 1.0 + kLargestPacedRateOffset);
    }
    DeviceClock::Line line;
    line.sampleTime = pacedStartSample_ + pacedFrames_ + frames;
    pacedEnd_ = line.sampleTime;
    line.hostTime = hostNow;
    line.nanosPerFrame = kNanosPerSecond / (layout.sampleRate * pacedScalar_);
    line.rateScalar = pacedScalar_;
    clock_.setLine(line);
    pending_ += frames;
    uint32_t ran = 0;
    while (pending_ >= layout.frames && clock_.isRunning()) {
        pending_ -= layout.frames;
        cycle(roster);
        ++ran;
    }
    roster_->leave();
    return ran;
}

// real-time
void PlugInDeviceIO::skipCycles(uint64_t count) noexcept {
    const Roster& roster = *roster_->enter();
    clock_.advance(static_cast<double>(count) * roster.layout.frames);
    roster_->leave();
}

// real-time
void PlugInDeviceIO::runCycle() noexcept {
    Roster& roster = *roster_->enter();
    if (clock_.isRunning() && !held_.load(std::memory_order_acquire)) {
        cycle(roster);
    }
    roster_->leave();
}

// real-time
bool PlugInDeviceIO::runDueCycle(uint64_t hostNow, uint64_t& skipped) noexcept {
    skipped = 0;
    Roster& roster = *roster_->enter();
    const bool runs = clock_.isRunning() && !held_.load(std::memory_order_acquire) && anyProcStarted();
    if (runs) {
        const uint64_t due = clock_.nextCycleHostTime();
        const uint64_t period = periodNanos();
        if (period > 0 && hostNow > due + period) {
            skipped = (hostNow - due) / period;
            clock_.advance(static_cast<double>(skipped) * roster.layout.frames);
        }
        cycle(roster);
    }
    roster_->leave();
    return runs;
}

// ---- The cycle.

// real-time
void PlugInDeviceIO::operate(Roster& roster, uint32_t operation, const PlugInIOCycleInfo& info,
                             std::vector<float>& input) noexcept {
    const PlugInDriverInterface& d = **driver_;
    const uint32_t frames = roster.layout.frames;
    const size_t count = roster.activeIDs.size();
    for (size_t i = 0; i < count; ++i) {
        d.BeginIOOperation(driver_, plugInDevice_, roster.activeIDs[i], operation, frames, &info);
    }
    if (operation == kPlugInIOOperationReadInput && count > 0) {
        std::fill(input.begin(), input.end(), 0.0f);
        d.DoIOOperation(driver_, plugInDevice_, roster.layout.inputStream, roster.activeIDs[0], operation, frames,
                        &info, input.data(), nullptr);
    }
    for (size_t i = 0; i < count; ++i) {
        d.EndIOOperation(driver_, plugInDevice_, roster.activeIDs[i], operation, frames, &info);
    }
}

// Runs the started procedures of the active clients that `take` accepts, each client's output summed into its mix,
// and then has the plug-in mix those clients' output at the cycle's output time. // real-time
template <typename Take>
void PlugInDeviceIO::runProcs(Roster& roster, const PlugInIOCycleInfo& info, Take take) noexcept {
    const PlugInDriverInterface& d = **driver_;
    const size_t mixSize = roster.mixSize();
    for (size_t c = 0; c < roster.clients.size(); ++c) {
        if (roster.active[c] && take(roster.clients[c]->id)) {
            std::fill_n(roster.mix(c), mixSize, 0.0f);
        }
    }
    for (const auto& entry : roster.procs) {
        const Roster::ProcState& proc = *entry.state;
        if (!roster.active[entry.client] || !take(proc.owner) || !proc.started.load(std::memory_order_acquire)) {
            continue;
        }
        std::fill(roster.scratch.begin(), roster.scratch.end(), 0.0f);
        proc.proc(device_, &info.currentTime, &roster.inputList, &info.inputTime, &roster.outputList, &info.outputTime,
                  proc.clientData);
        float* mix = roster.mix(entry.client);
        for (size_t i = 0; i < mixSize; ++i) {
            mix[i] += roster.scratch[i];
        }
    }
    if (!roster.mixes || roster.layout.outputStream == 0) {
        return;
    }
    const uint32_t frames = roster.layout.frames;
    for (size_t c = 0; c < roster.clients.size(); ++c) {
        const uint32_t id = roster.clients[c]->id;
        if (!roster.active[c] || !take(id)) {
            continue;
        }
        d.BeginIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, frames, &info);
        d.DoIOOperation(driver_, plugInDevice_, roster.layout.outputStream, id, kPlugInIOOperationMixOutput, frames,
                        &info, roster.mix(c), nullptr);
        d.EndIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, frames, &info);
    }
}

// real-time
void PlugInDeviceIO::cycle(Roster& roster) noexcept {
    CurrentCycle current(this);
    const PlugInDriverInterface& d = **driver_;
    const uint32_t frames = roster.layout.frames;

    // Clients with a started procedure take part in this cycle, in the order they joined.
    roster.activeIDs.clear();
    for (size_t c = 0; c < roster.clients.size(); ++c) {
        const auto& client = *roster.clients[c];
        roster.active[c] = client.startedProcs.load(std::memory_order_acquire) > 0 ? 1 : 0;
        if (roster.active[c]) {
            roster.activeIDs.push_back(client.id);
        }
    }

    DeviceClock::Line line = clock_.line();
    double zeroSample = 0;
    uint64_t zeroHost = 0;
    uint64_t seed = 0;
    if (!paced_ && d.GetZeroTimeStamp(driver_, plugInDevice_, roster.activeIDs.empty() ? 0 : roster.activeIDs[0],
                                      &zeroSample, &zeroHost, &seed) == 0) {
        line.sampleTime = zeroSample;
        line.hostTime = zeroHost;
        clock_.setLine(line);
    }

    const double sample = clock_.nextSample();
    PlugInIOCycleInfo info;
    info.cycleCounter = ++cycleCounter_;
    info.nominalIOBufferFrameSize = frames;
    info.inputTime = DeviceClock::stamp(line, sample - frames);
    info.outputTime = DeviceClock::stamp(line, sample + frames);
    info.currentTime = DeviceClock::stamp(line, sample);
    info.deviceHostTicksPerFrame = line.nanosPerFrame;
    const bool reads = roster.reads && roster.layout.inputStream != 0;

    if (clientThreads_) {
        splitCycle(roster, info, reads);
    } else if (!paced_) {
        // A free-running device plays a cycle after it is mixed, and reads what the cycle before last mixed.
        if (reads) {
            operate(roster, kPlugInIOOperationReadInput, info, roster.input);
        }
        runProcs(roster, info, [](uint32_t) { return true; });
    } else {
        // A paced device has its frames by the time the cycle runs: the clients that feed it (the applications) mix
        // them at the cycle's own time first, and the input read then takes them at once, so the host's own client
        // captures each frame in the cycle it arrived in. The feeding clients see the input of the cycle before; the
        // host's own output is due a cycle on, where the next read finds it.
        const uint32_t own = roster.ownClient;
        info.outputTime = DeviceClock::stamp(line, sample);
        runProcs(roster, info, [own](uint32_t id) { return id != own; });
        info.inputTime = DeviceClock::stamp(line, sample);
        if (reads) {
            operate(roster, kPlugInIOOperationReadInput, info, roster.input);
        }
        const size_t ownIndex = roster.clientIndex(own);
        if (own != 0 && ownIndex < roster.clients.size() && roster.active[ownIndex]) {
            info.outputTime = DeviceClock::stamp(line, sample + frames);
            runProcs(roster, info, [own](uint32_t id) { return id == own; });
        }
    }

    clock_.advance(frames);
    cycles_.fetch_add(1, std::memory_order_relaxed);
}

// The device's part of a cycle when clients run on threads of their own: it mixes what each client finished of the
// cycle before (whose output falls due now), leaving out a client that has not, and publishes this cycle's input
// and stamps for them. // real-time
void PlugInDeviceIO::splitCycle(Roster& roster, const PlugInIOCycleInfo& info, bool reads) noexcept {
    const PlugInDriverInterface& d = **driver_;
    const uint64_t cycle = info.cycleCounter;
    const uint32_t frames = roster.layout.frames;
    // The stamps of the cycle before, whose clients' output falls due now: the device's own copy.
    const PlugInIOCycleInfo& before = lastPublished_;
    // Cycles count from 1: none came before the first.
    if (roster.mixes && roster.layout.outputStream != 0 && cycle > 1 && before.cycleCounter == cycle - 1) {
        for (size_t c = 0; c < roster.clients.size(); ++c) {
            ClientState& client = *roster.clients[c];
            if (!roster.active[c] || client.done.load(std::memory_order_acquire) != cycle - 1) {
                continue;
            }
            d.BeginIOOperation(driver_, plugInDevice_, client.id, kPlugInIOOperationMixOutput, frames, &before);
            d.DoIOOperation(driver_, plugInDevice_, roster.layout.outputStream, client.id, kPlugInIOOperationMixOutput,
                            frames, &before, client.output[(cycle - 1) & 1].data(), nullptr);
            d.EndIOOperation(driver_, plugInDevice_, client.id, kPlugInIOOperationMixOutput, frames, &before);
        }
    }
    if (reads) {
        operate(roster, kPlugInIOOperationReadInput, info, roster.input);
    }
    PlugInCycleSlot& slot = publishedSlots_[cycle % kPublishedSlots];
    slot.publish(cycle, info, slot.samples() <= roster.input.size() ? roster.input.data() : nullptr);
    lastPublished_ = info;
    published_.store(cycle, std::memory_order_release);
}

// A client's part of a published cycle, on its own thread: its started procedures on its own copy of the cycle's
// stamps and input, summed into its output for the device's next cycle. Left out when the slot no longer holds the
// cycle whole, and not offered when the device has moved past the cycle that would mix it. // real-time
void PlugInDeviceIO::clientCycle(ClientState& client, uint64_t cycle) noexcept {
    CurrentCycle current(this);
    const ClientState::Procs& procs = *client.procs->enter();
    const PlugInCycleSlot& slot = publishedSlots_[cycle % kPublishedSlots];
    if (!clock_.isRunning() || held_.load(std::memory_order_acquire) ||
        client.startedProcs.load(std::memory_order_acquire) == 0 || slot.samples() > client.input.size() ||
        !slot.read(cycle, client.info, client.input.data())) {
        client.procs->leave();
        return;
    }
    const PlugInIOCycleInfo& info = client.info;
    std::vector<float>& output = client.output[cycle & 1];
    std::fill(output.begin(), output.end(), 0.0f);
    for (const auto& proc : procs) {
        if (!proc->started.load(std::memory_order_acquire)) {
            continue;
        }
        std::fill(client.scratch.begin(), client.scratch.end(), 0.0f);
        proc->proc(device_, &info.currentTime, &client.inputList, &info.inputTime, &client.outputList, &info.outputTime,
                   proc->clientData);
        for (size_t i = 0; i < output.size(); ++i) {
            output[i] += client.scratch[i];
        }
    }
    if (published_.load(std::memory_order_acquire) < cycle + kPublishedSlots - 1) {
        client.done.store(cycle, std::memory_order_release);
    }
    client.procs->leave();
}

} // namespace hal
