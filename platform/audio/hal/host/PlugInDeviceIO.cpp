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
    Line line = readLine();
    line.ticksPerFrame = kNanosPerSecond / std::max(1.0, layout_.sampleRate);
    writeLine(line);
    publishNextDue(line);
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
    for (auto& slot : slots_) {
        if (slot.id != 0 && slot.client == clientID) {
            removeProc(slot.id);
        }
    }
    std::erase_if(clients_, [&](const Client& c) { return c.id == clientID; });
}

IOProcID PlugInDeviceIO::addProc(uint32_t clientID, IOProc proc, void* clientData) {
    if (proc == nullptr || findClient(clientID) == nullptr) {
        return 0;
    }
    for (auto& slot : slots_) {
        if (slot.id == 0) {
            slot.id = nextProcID_++;
            slot.proc = proc;
            slot.clientData = clientData;
            slot.client = clientID;
            slot.started.store(false, std::memory_order_release);
            return slot.id;
        }
    }
    return 0;
}

bool PlugInDeviceIO::removeProc(IOProcID id) {
    for (auto& slot : slots_) {
        if (id != 0 && slot.id == id) {
            slot.started.store(false, std::memory_order_release);
            slot.id = 0;
            slot.proc = nullptr;
            slot.clientData = nullptr;
            slot.client = 0;
            return true;
        }
    }
    return false;
}

bool PlugInDeviceIO::hasProc(IOProcID id) const {
    return clientOfProc(id) != 0;
}

uint32_t PlugInDeviceIO::clientOfProc(IOProcID id) const {
    for (const auto& slot : slots_) {
        if (id != 0 && slot.id == id) {
            return slot.client;
        }
    }
    return 0;
}

bool PlugInDeviceIO::setProcStarted(IOProcID id, bool started) noexcept {
    for (auto& slot : slots_) {
        if (id != 0 && slot.id == id) {
            slot.started.store(started, std::memory_order_release);
            return true;
        }
    }
    return false;
}

uint32_t PlugInDeviceIO::startedProcsOfClient(uint32_t clientID) const noexcept {
    uint32_t count = 0;
    for (const auto& slot : slots_) {
        if (slot.id != 0 && slot.client == clientID && slot.started.load(std::memory_order_acquire)) {
            ++count;
        }
    }
    return count;
}

bool PlugInDeviceIO::anyProcStarted() const noexcept {
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const Slot& s) { return s.id != 0 && s.started.load(std::memory_order_acquire); });
}

// ---- Clock.

PlugInDeviceIO::Line PlugInDeviceIO::readLine() const noexcept {
    Line line{};
    for (;;) {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            continue;
        }
        line.sampleTime = lineSample_.load(std::memory_order_relaxed);
        line.hostTime = lineHost_.load(std::memory_order_relaxed);
        line.ticksPerFrame = lineTicks_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            return line;
        }
    }
}

void PlugInDeviceIO::writeLine(const Line& line) noexcept {
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    lineSample_.store(line.sampleTime, std::memory_order_relaxed);
    lineHost_.store(line.hostTime, std::memory_order_relaxed);
    lineTicks_.store(line.ticksPerFrame, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_release);
}

uint64_t PlugInDeviceIO::hostTimeAt(const Line& line, double sampleTime) noexcept {
    const double offset = std::ceil((sampleTime - line.sampleTime) * line.ticksPerFrame);
    if (offset < 0 && static_cast<double>(line.hostTime) < -offset) {
        return 0;
    }
    return offset < 0 ? line.hostTime - static_cast<uint64_t>(-offset) : line.hostTime + static_cast<uint64_t>(offset);
}

au::TimeStamp PlugInDeviceIO::stamp(const Line& line, double sampleTime) const noexcept {
    au::TimeStamp t;
    t.sampleTime = sampleTime;
    t.hostTime = hostTimeAt(line, sampleTime);
    t.rateScalar = 1.0;
    t.flags = au::kTimeStampSampleTimeValid | au::kTimeStampHostTimeValid | au::kTimeStampRateScalarValid;
    return t;
}

void PlugInDeviceIO::publishNextDue(const Line& line) noexcept {
    nextDue_.store(hostTimeAt(line, nextSample_), std::memory_order_release);
}

uint64_t PlugInDeviceIO::periodNanos() const noexcept {
    return static_cast<uint64_t>(std::ceil(layout_.frames * kNanosPerSecond / std::max(1.0, layout_.sampleRate)));
}

void PlugInDeviceIO::startClock(uint64_t hostNow) {
    double sampleTime = 0;
    uint64_t hostTime = 0;
    uint64_t seed = 0;
    Line line = readLine();
    line.ticksPerFrame = kNanosPerSecond / std::max(1.0, layout_.sampleRate);
    if ((*driver_)->GetZeroTimeStamp(driver_, plugInDevice_, 0, &sampleTime, &hostTime, &seed) == 0) {
        line.sampleTime = sampleTime;
        line.hostTime = hostTime;
    } else {
        line.sampleTime = 0;
        line.hostTime = hostNow;
    }
    nextSample_ = line.sampleTime;
    if (hostNow > line.hostTime) {
        nextSample_ += std::floor(static_cast<double>(hostNow - line.hostTime) / line.ticksPerFrame);
    }
    writeLine(line);
    publishNextDue(line);
    running_.store(true, std::memory_order_release);
}

// real-time
OSStatus PlugInDeviceIO::currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept {
    if (!isRunning()) {
        return kAudioHardwareNotRunningError;
    }
    const Line line = readLine();
    const double elapsed = hostNow >= line.hostTime ? static_cast<double>(hostNow - line.hostTime)
                                                    : -static_cast<double>(line.hostTime - hostNow);
    out = stamp(line, line.sampleTime + elapsed / line.ticksPerFrame);
    out.hostTime = hostNow;
    return kAudioHardwareNoError;
}

// real-time
void PlugInDeviceIO::skipCycles(uint64_t count) noexcept {
    nextSample_ += static_cast<double>(count) * layout_.frames;
    publishNextDue(readLine());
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

// real-time
void PlugInDeviceIO::runCycle() noexcept {
    CurrentCycle current(this);
    const PlugInDriverInterface& d = **driver_;
    const uint32_t frames = layout_.frames;

    // Clients with a started procedure take part in this cycle, in the order they joined.
    std::array<uint32_t, kMaxClients> active{};
    std::array<bool, kMaxClients> isActive{};
    uint32_t activeCount = 0;
    for (size_t c = 0; c < clients_.size(); ++c) {
        isActive[c] = startedProcsOfClient(clients_[c].id) > 0;
        if (isActive[c]) {
            active[activeCount++] = clients_[c].id;
        }
    }

    Line line = readLine();
    double zeroSample = 0;
    uint64_t zeroHost = 0;
    uint64_t seed = 0;
    if (d.GetZeroTimeStamp(driver_, plugInDevice_, activeCount > 0 ? active[0] : 0, &zeroSample, &zeroHost, &seed) ==
        0) {
        line.sampleTime = zeroSample;
        line.hostTime = zeroHost;
        writeLine(line);
    }

    const double sample = nextSample_;
    PlugInIOCycleInfo info;
    info.cycleCounter = ++cycleCounter_;
    info.nominalIOBufferFrameSize = frames;
    info.inputTime = stamp(line, sample - frames);
    info.outputTime = stamp(line, sample + frames);
    info.currentTime = stamp(line, sample);
    info.deviceHostTicksPerFrame = line.ticksPerFrame;

    if (reads_ && layout_.inputStream != 0) {
        operate(kPlugInIOOperationReadInput, active.data(), activeCount, info);
    }

    for (size_t c = 0; c < clients_.size(); ++c) {
        if (isActive[c]) {
            std::fill(clients_[c].mix.begin(), clients_[c].mix.end(), 0.0f);
        }
    }
    for (auto& slot : slots_) {
        if (slot.id == 0 || !slot.started.load(std::memory_order_acquire)) {
            continue;
        }
        std::fill(scratch_.begin(), scratch_.end(), 0.0f);
        slot.proc(device_, &info.currentTime, &inputList_, &info.inputTime, &outputList_, &info.outputTime,
                  slot.clientData);
        for (auto& client : clients_) {
            if (client.id == slot.client) {
                for (size_t i = 0; i < client.mix.size(); ++i) {
                    client.mix[i] += scratch_[i];
                }
            }
        }
    }

    if (mixes_ && layout_.outputStream != 0) {
        for (size_t c = 0; c < clients_.size(); ++c) {
            if (!isActive[c]) {
                continue;
            }
            const uint32_t id = clients_[c].id;
            d.BeginIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, frames, &info);
            d.DoIOOperation(driver_, plugInDevice_, layout_.outputStream, id, kPlugInIOOperationMixOutput, frames,
                            &info, clients_[c].mix.data(), nullptr);
            d.EndIOOperation(driver_, plugInDevice_, id, kPlugInIOOperationMixOutput, frames, &info);
        }
    }

    nextSample_ = sample + frames;
    publishNextDue(line);
    cycles_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace hal
