/*
 * Wraps an audio unit in a shared node that listens to its own unit's render notifications. After
 * a successful cycle renderNotify() publishes the time of bus 0 in atomics and, when a tap is
 * installed on the rendered bus, copies the audio into the tap's slots, which a second thread
 * passes to the client's block. Control code owns the tap through tap_, while the render thread
 * reaches it only through activeTap_; inNotify_ tells removal when the render thread has left.
 */
#include "platform/audio/units/EngineNode.h"

#include "platform/audio/units/Component.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/Varispeed.h"
#include "platform/foundation/DispatchQueue.h"

#include <array>
#include <chrono>
#include <cstring>
#include <semaphore.h>
#include <thread>

namespace au {

namespace {

// EngineNode's constructor is protected, which std::make_shared cannot reach; this type gives
// wrap() a public one.
struct MadeNode : EngineNode {
    explicit MadeNode(std::unique_ptr<AudioUnit> unit) : EngineNode(std::move(unit)) {}
};

} // namespace

// Copies what a bus renders into fixed slots on the render thread and hands full slots to the block on a thread of
// its own; when the block falls behind by every slot, new audio is dropped rather than waited for.
struct EngineNode::Tap {
    static constexpr uint32_t kSlots = 8;
    struct Slot {
        BufferListStorage storage;
        TimeStamp when;
    };

    uint32_t bus = 0;
    uint32_t bufferSize = 0;
    TapBlock block;
    std::array<Slot, kSlots> slots;
    uint32_t fill = 0;
    // Running totals, not slot indexes: produced minus consumed is the number of full slots, and a
    // total modulo kSlots picks the slot. With 10 produced and 3 consumed, 7 are full and slot 2
    // is filled next.
    std::atomic<uint64_t> produced{0};
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> quit{false};
    sem_t ready;
    std::thread thread;

    Tap(uint32_t tapBus, uint32_t size, const StreamDescription& format, TapBlock tapBlock)
        : bus(tapBus), bufferSize(size), block(std::move(tapBlock)) {
        for (Slot& slot : slots) {
            slot.storage.allocate(format, bufferSize);
        }
        sem_init(&ready, 0, 0);
        // The thread starts last, since run() uses the semaphore and the slots.
        thread = std::thread([this] { run(); });
    }

    ~Tap() {
        // quit is set before the post so that the wake finds it. Full slots that the thread has
        // not begun to drain by then are not delivered.
        quit.store(true, std::memory_order_release);
        sem_post(&ready);
        thread.join();
        sem_destroy(&ready);
    }

    void run() {
        while (true) {
            while (sem_wait(&ready) != 0) {
            }
            if (quit.load(std::memory_order_acquire)) {
                return;
            }
            // One wake drains every full slot, so a later post may find none left. consumed rises
            // only after the block returns, which keeps add() from refilling a slot that is still
            // being read.
            while (consumed.load(std::memory_order_relaxed) < produced.load(std::memory_order_acquire)) {
                Slot& slot = slots[consumed.load(std::memory_order_relaxed) % kSlots];
                block(slot.storage.prepare(bufferSize), bufferSize, slot.when);
                consumed.fetch_add(1, std::memory_order_release);
            }
        }
    }

    // real-time
    void add(const TimeStamp& time, uint32_t frames, const BufferList& data) noexcept {
        uint32_t done = 0;
        while (done < frames) {
            const uint64_t index = produced.load(std::memory_order_relaxed);
            // A slot found free stays free until it is filled, so dropping starts only at a slot
            // boundary and never in the middle of one.
            if (index - consumed.load(std::memory_order_acquire) >= kSlots) {
                return; // the block is behind: drop
            }
            Slot& slot = slots[index % kSlots];
            // With bufferSize 100 and cycles of 256 frames from time 0, slots start at 0, 100 and
            // 200. The third holds 56 frames until the next cycle adds 44, and the fourth starts
            // at 256 + 44 = 300.
            if (fill == 0) {
                slot.when = time;
                slot.when.sampleTime += done;
            }
            const uint32_t n = std::min(frames - done, bufferSize - fill);
            const BufferList& to = slot.storage.list();
            const uint32_t channels = slot.storage.channelsPerBuffer();
            for (uint32_t b = 0; b < to.count() && b < data.count(); ++b) {
                if (data[b].data && data[b].numberChannels == channels) {
                    std::memcpy(to.floats(b) + size_t(fill) * channels, data.floats(b) + size_t(done) * channels,
                                size_t(n) * channels * sizeof(float));
                }
            }
            fill += n;
            done += n;
            if (fill == bufferSize) {
                fill = 0;
                produced.fetch_add(1, std::memory_order_release);
                sem_post(&ready);
            }
        }
    }
};

EngineNode::EngineNode(std::unique_ptr<AudioUnit> unit) : unit_(std::move(unit)) {
    if (unit_) {
        unit_->addRenderNotify(&EngineNode::renderNotify, this);
    }
}

EngineNode::~EngineNode() {
    removeTap(tap_ ? tap_->bus : 0);
    if (unit_) {
        unit_->removeRenderNotify(&EngineNode::renderNotify, this);
    }
}

void EngineNode::instantiate(const ComponentDescription& description, Completion completion) {
    fnd::DispatchQueue::global()->async([description, completion = std::move(completion)] {
        OSStatus status = kNoErr;
        std::shared_ptr<EngineNode> node = make(description, &status);
        completion(std::move(node), status);
    });
}

std::shared_ptr<EngineNode> EngineNode::make(const ComponentDescription& description, OSStatus* outStatus) {
    std::unique_ptr<AudioUnit> unit;
    OSStatus status = Component::instantiate(description, unit);
    if (outStatus) {
        *outStatus = status;
    }
    return status == kNoErr ? wrap(std::move(unit)) : nullptr;
}

std::shared_ptr<EngineNode> EngineNode::wrap(std::unique_ptr<AudioUnit> unit) {
    if (!unit) {
        return nullptr;
    }
    return std::make_shared<MadeNode>(std::move(unit));
}

std::shared_ptr<EngineNode> EngineNode::makeMixer() {
    return make(MultiChannelMixer::kDescription);
}

std::shared_ptr<EngineNode> EngineNode::makeVarispeed() {
    return make(Varispeed::kDescription);
}

uint32_t EngineNode::numberOfInputs() const {
    return unit_->elementCount(kScopeInput);
}

uint32_t EngineNode::numberOfOutputs() const {
    return unit_->elementCount(kScopeOutput);
}

StreamDescription EngineNode::inputFormat(uint32_t bus) const {
    return unit_->streamFormat(kScopeInput, bus);
}

StreamDescription EngineNode::outputFormat(uint32_t bus) const {
    return unit_->streamFormat(kScopeOutput, bus);
}

std::optional<TimeStamp> EngineNode::lastRenderTime() const {
    if (!hasRendered_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    TimeStamp time = TimeStamp::withSampleTime(lastSampleTime_.load(std::memory_order_relaxed));
    time.hostTime = lastHostTime_.load(std::memory_order_relaxed);
    // renderNotify() stores 0 when the cycle had no host time, so 0 leaves the flag unset.
    if (time.hostTime) {
        time.flags |= kTimeStampHostTimeValid;
    }
    return time;
}

OSStatus EngineNode::installTap(uint32_t bus, uint32_t bufferSize, TapBlock block) {
    if (tap_ || !block || bufferSize == 0) {
        return kErrParam;
    }
    if (bus >= numberOfOutputs()) {
        return kErrInvalidElement;
    }
    // The tap is complete, with its thread running, before activeTap_ shows it to the render
    // thread.
    tap_ = std::make_unique<Tap>(bus, bufferSize, outputFormat(bus), std::move(block));
    activeTap_.store(tap_.get(), std::memory_order_release);
    return kNoErr;
}

// Not to be called from inside the block: dropping the tap joins the thread that runs it. A bus
// without the tap counts as success.
OSStatus EngineNode::removeTap(uint32_t bus) {
    if (!tap_ || tap_->bus != bus) {
        return kNoErr;
    }
    activeTap_.store(nullptr, std::memory_order_release);
    // The render thread may still be copying into the tap: wait for it to leave before the tap goes.
    while (inNotify_.load(std::memory_order_acquire) > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    tap_.reset();
    return kNoErr;
}

// real-time
OSStatus EngineNode::renderNotify(void* refCon, uint32_t* flags, const TimeStamp* timeStamp, uint32_t bus,
                                  uint32_t frames, BufferList* data) {
    // Only a finished cycle without an error has audio and a time worth keeping.
    if (!(*flags & kRenderActionPostRender) || (*flags & kRenderActionPostRenderError)) {
        return kNoErr;
    }
    auto* node = static_cast<EngineNode*>(refCon);
    if (bus == 0) {
        node->lastSampleTime_.store(timeStamp->sampleTime, std::memory_order_relaxed);
        node->lastHostTime_.store(timeStamp->hasHostTime() ? timeStamp->hostTime : 0, std::memory_order_relaxed);
        // Stored last, with release, so that a reader who sees true also sees the times written
        // before it.
        node->hasRendered_.store(true, std::memory_order_release);
    }
    // The count rises before activeTap_ is read; the other way round, removeTap() could see 0 and
    // free a tap whose pointer was already taken here.
    node->inNotify_.fetch_add(1, std::memory_order_acq_rel);
    if (Tap* tap = node->activeTap_.load(std::memory_order_acquire); tap && tap->bus == bus) {
        tap->add(*timeStamp, frames, *data);
    }
    node->inNotify_.fetch_sub(1, std::memory_order_acq_rel);
    return kNoErr;
}

} // namespace au
