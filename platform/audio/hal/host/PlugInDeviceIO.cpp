#include "platform/audio/hal/host/PlugInDeviceIO.h"

#include <algorithm>
#include <cmath>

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

PlugInDeviceIO::PlugInDeviceIO(PlugInDriverRef driver, ObjectID plugInDevice, ObjectID device)
    : driver_(driver), plugInDevice_(plugInDevice), device_(device) {
    clients_.reserve(kMaxClients);
    sizeBuffers();
}

const PlugInDeviceIO* PlugInDeviceIO::current() noexcept {
    return tCurrent;
}

void PlugInDeviceIO::setLayout(const Layout& layout) {
    layout_ = layout;
    sizeBuffers();
    DeviceClock::Line line = clock_.line();
    line.nanosPerFrame = kNanosPerSecond / std::max(1.0, layout_.sampleRate);
    clock_.setLine(line);
}

void PlugInDeviceIO::setOperations(bool reads, bool mixes) {
    reads_ = reads;
    mixes_ = mixes;
}

void PlugInDeviceIO::sizeBuffers() {
    const size_t frames = layout_.frames;
    input_.assign(frames * layout_.inputChannels, 0.0f);
    scratch_.assign(frames * layout_.outputChannels, 0.0f);
    for (auto& client : clients_) {
        client.mix.assign(frames * layout_.outputChannels, 0.0f);
    }
    inputList_.resize(layout_.inputChannels > 0 ? 1 : 0);
    if (layout_.inputChannels > 0) {
        inputList_[0] = {layout_.inputChannels, static_cast<uint32_t>(input_.size() * sizeof(float)), input_.data()};
    }
    outputList_.resize(layout_.outputChannels > 0 ? 1 : 0);
    if (layout_.outputChannels > 0) {
        outputList_[0] = {layout_.outputChannels, static_cast<uint32_t>(scratch_.size() * sizeof(float)),
                          scratch_.data()};
    }
}

PlugInDeviceIO::Client* PlugInDeviceIO::findClient(uint32_t id) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.id == id; });
    return it == clients_.end() ? nullptr : &*it;
}

bool PlugInDeviceIO::addClient(uint32_t clientID) {
    if (clientID == 0 || findClient(clientID) != nullptr || clients_.size() >= kMaxClients) {
        return false;
    }
    clients_.push_back({clientID, std::vector<float>(size_t{layout_.frames} * layout_.outputChannels, 0.0f)});
    return true;
}

void PlugInDeviceIO::removeClient(uint32_t clientID) {
    if (ownClient_ == clientID) {
        ownClient_ = 0;
    }
    procs_.removeOwner(clientID);
    std::erase_if(clients_, [&](const Client& c) { return c.id == clientID; });
}

IOProcID PlugInDeviceIO::addProc(uint32_t clientID, IOProc proc, void* clientData) {
    if (proc == nullptr || findClient(clientID) == nullptr) {
        return 0;
    }
    return procs_.add(proc, clientData, clientID);
}

bool PlugInDeviceIO::removeProc(IOProcID id) {
    return procs_.remove(id);
}

bool PlugInDeviceIO::hasProc(IOProcID id) const {
    return procs_.has(id);
}

uint32_t PlugInDeviceIO::clientOfProc(IOProcID id) const {
    return procs_.ownerOf(id);
}

bool PlugInDeviceIO::setProcStarted(IOProcID id, bool started) noexcept {
    return procs_.setStarted(id, started);
}

uint32_t PlugInDeviceIO::startedProcsOfClient(uint32_t clientID) const noexcept {
    return procs_.startedOf(clientID);
}

bool PlugInDeviceIO::anyProcStarted() const noexcept {
    return procs_.anyStarted();
}

// ---- Clock.

uint64_t PlugInDeviceIO::periodNanos() const noexcept {
    return static_cast<uint64_t>(std::ceil(layout_.frames * kNanosPerSecond / std::max(1.0, layout_.sampleRate)));
}

void PlugInDeviceIO::startClock(uint64_t hostNow) {
    double sampleTime = 0;
    uint64_t hostTime = 0;
    uint64_t seed = 0;
    DeviceClock::Line line;
    line.nanosPerFrame = kNanosPerSecond / std::max(1.0, layout_.sampleRate);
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
}

// real-time
uint32_t PlugInDeviceIO::pace(uint32_t frames, uint64_t hostNow) noexcept {
    if (!clock_.isRunning() || !anyProcStarted()) {
        return 0;
    }
    if (pacerLost_.exchange(false, std::memory_order_acq_rel)) {
        // Frames again after a pause of unknown length: time goes on from the last frame, the rate is new.
        pacedStartSample_ = pacedEnd_;
        pacedFrames_ = 0;
        pacedStartHost_ = 0;
        pacedScalar_ = 1.0;
    }
    if (pacedStartHost_ == 0) {
        pacedStartHost_ = hostNow;
    } else {
        pacedFrames_ += frames;
    }
    // The rate of the frames as they arrive; over a second or more, the jitter of their arrival is small.
    const double elapsed = static_cast<double>(hostNow - pacedStartHost_) * 1e-9;
    if (elapsed >= 1.0) {
        pacedScalar_ = std::clamp(pacedFrames_ / (elapsed * layout_.sampleRate), 0.95, 1.05);
    }
    DeviceClock::Line line;
    line.sampleTime = pacedStartSample_ + pacedFrames_ + frames;
    pacedEnd_ = line.sampleTime;
    line.hostTime = hostNow;
    line.nanosPerFrame = kNanosPerSecond / (layout_.sampleRate * pacedScalar_);
    line.rateScalar = pacedScalar_;
    clock_.setLine(line);
    pending_ += frames;
    uint32_t ran = 0;
    while (pending_ >= layout_.frames && clock_.isRunning()) {
        pending_ -= layout_.frames;
        runCycle();
        ++ran;
    }
    return ran;
}

// real-time
void PlugInDeviceIO::skipCycles(uint64_t count) noexcept {
    clock_.advance(static_cast<double>(count) * layout_.frames);
}

// ---- The cycle.

// real-time
void PlugInDeviceIO::operate(uint32_t operation, const uint32_t* clients, uint32_t count,
                             const PlugInIOCycleInfo& info) noexcept {
    const PlugInDriverInterface& d = **driver_;
    for (uint32_t i = 0; i < count; ++i) {
        d.BeginIOOperation(driver_, plugInDevice_, clients[i], operation, layout_.frames, &info);
    }
    if (operation == kPlugInIOOperationReadInput && count > 0) {
        std::fill(input_.begin(), input_.end(), 0.0f);
        d.DoIOOperation(driver_, plugInDevice_, layout_.inputStream, clients[0], operation, layout_.frames, &info,
                        input_.data(), nullptr);
    }
    for (uint32_t i = 0; i < count; ++i) {
        d.EndIOOperation(driver_, plugInDevice_, clients[i], operation, layout_.frames, &info);
    }
}

// Runs the started procedures of the active clients that `take` accepts, each client's output summed into its mix,
// and then has the plug-in mix those clients' output at the cycle's output time. // real-time
template <typename Take>
void PlugInDeviceIO::runProcs(const std::array<uint32_t, kMaxClients>& active, uint32_t activeCount,
                              const PlugInIOCycleInfo& info, Take take) noexcept {
    const PlugInDriverInterface& d = **driver_;
    for (auto& client : clients_) {
        if (take(client.id)) {
            std::fill(client.mix.begin(), client.mix.end(), 0.0f);
        }
    }
    procs_.forEachStarted([&](const IOProcTable::Entry& proc) {
        if (!take(proc.owner)) {
            return;
        }
        std::fill(scratch_.begin(), scratch_.end(), 0.0f);
        proc.proc(device_, &info.currentTime, &inputList_, &info.inputTime, &outputList_, &info.outputTime,
                  proc.clientData);
        for (auto& client : clients_) {
            if (client.id == proc.owner) {
                for (size_t i = 0; i < client.mix.size(); ++i) {
                    client.mix[i] += scratch_[i];
                }
            }
        }
    });
    if (!mixes_ || layout_.outputStream == 0) {
        return;
    }
    for (uint32_t a = 0; a < activeCount; ++a) {
        const uint32_t id = active[a];
        if (!take(id)) {
            continue;
        }
        Client* client = findClient(id);
        d.BeginIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, layout_.frames, &info);
        d.DoIOOperation(driver_, plugInDevice_, layout_.outputStream, id, kPlugInIOOperationMixOutput, layout_.frames,
                        &info, client->mix.data(), nullptr);
        d.EndIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, layout_.frames, &info);
    }
}

// real-time
void PlugInDeviceIO::runCycle() noexcept {
    CurrentCycle current(this);
    const PlugInDriverInterface& d = **driver_;
    const uint32_t frames = layout_.frames;

    // Clients with a started procedure take part in this cycle, in the order they joined.
    std::array<uint32_t, kMaxClients> active{};
    uint32_t activeCount = 0;
    for (const auto& client : clients_) {
        if (startedProcsOfClient(client.id) > 0) {
            active[activeCount++] = client.id;
        }
    }

    DeviceClock::Line line = clock_.line();
    double zeroSample = 0;
    uint64_t zeroHost = 0;
    uint64_t seed = 0;
    if (!paced_ && d.GetZeroTimeStamp(driver_, plugInDevice_, activeCount > 0 ? active[0] : 0, &zeroSample, &zeroHost,
                                      &seed) == 0) {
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
    const bool reads = reads_ && layout_.inputStream != 0;

    if (!paced_) {
        // A free-running device plays a cycle after it is mixed, and reads what the cycle before last mixed.
        if (reads) {
            operate(kPlugInIOOperationReadInput, active.data(), activeCount, info);
        }
        runProcs(active, activeCount, info, [](uint32_t) { return true; });
    } else {
        // A paced device has its frames by the time the cycle runs: the clients that feed it (the applications) mix
        // them at the cycle's own time first, and the input read then takes them at once, so the host's own client
        // captures each frame in the cycle it arrived in. The feeding clients see the input of the cycle before; the
        // host's own output is due a cycle on, where the next read finds it.
        const uint32_t own = ownClient_;
        info.outputTime = DeviceClock::stamp(line, sample);
        runProcs(active, activeCount, info, [own](uint32_t id) { return id != own; });
        info.inputTime = DeviceClock::stamp(line, sample);
        if (reads) {
            operate(kPlugInIOOperationReadInput, active.data(), activeCount, info);
        }
        if (own != 0 && startedProcsOfClient(own) > 0) {
            info.outputTime = DeviceClock::stamp(line, sample + frames);
            runProcs(active, activeCount, info, [own](uint32_t id) { return id == own; });
        }
    }

    clock_.advance(frames);
    cycles_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace hal
