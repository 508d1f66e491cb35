#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/ParameterEvent.h"
#include "platform/audio/units/ParameterInfo.h"
#include "platform/audio/units/Properties.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/audio/units/TimeStamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace au {

// The frames a unit renders at most per call until told otherwise; the engine sets 4096 on every unit it loads.
constexpr uint32_t kDefaultMaximumFramesPerSlice = 4096;

// An audio unit: buses with stream formats, properties and parameters by scope and element, render notifications,
// and a render call that pulls its inputs (through a connection to another unit's output bus, or an input render
// callback) when one of its output buses is pulled.
//
// Threads. Configuration (properties, initialize, element counts) happens on one control thread at a time, while
// the unit does not render, except where noted. render() runs on one render thread at a time and never locks,
// allocates, logs or waits: buffers are sized at initialize() for the maximum frames per slice. Parameters, bypass,
// render notifications, scheduled events and input connections (make-connection, render callback) may change from
// any thread while the unit renders; they reach the render thread through atomics.
//
// Subclassing. A unit class passes its description and bus counts to the constructor, declares its parameters
// there (declareParameter), and implements renderBus() for its output buses. Optional hooks: initializeUnit() /
// uninitializeUnit() for state sized by the formats, resetUnit(), isFormatSupported() / canChangeElementCount()
// to widen what the base accepts, supportedNumChannels(), latencySeconds() / tailSeconds(), and the three
// ownProperty*() calls for properties of its own (which are asked first, so they may also override standard ones).
// Bypass is handled here: a bypassed unit with an input renders its input bus 0 into output bus 0 unchanged.
class AudioUnit {
public:
    virtual ~AudioUnit();
    AudioUnit(const AudioUnit&) = delete;
    AudioUnit& operator=(const AudioUnit&) = delete;

    const ComponentDescription& componentDescription() const { return description_; }

    // --- life cycle ---
    // Sizes the buffers for the current formats and maximum frames per slice. Initializing twice is harmless.
    OSStatus initialize();
    OSStatus uninitialize();
    bool isInitialized() const { return initialized_.load(std::memory_order_acquire); }
    // Clears processing state (delay lines, filters); formats, parameters and connections stay. Like the
    // configuration calls, not while the unit renders.
    OSStatus reset(Scope scope = kScopeGlobal, Element element = 0);

    // --- properties ---
    OSStatus getPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t* outDataSize, bool* outWritable);
    // *ioDataSize is the room at outData on entry and the bytes written on return.
    OSStatus getProperty(PropertyId id, Scope scope, Element element, void* outData, uint32_t* ioDataSize);
    // A change of stream format, element count or maximum frames on an initialized unit re-initializes it on the
    // calling thread; callers do that only while the unit does not render. When the new configuration cannot be
    // initialized yet (an effect's input changed before its output), the unit is left uninitialized until the
    // next initialize().
    OSStatus setProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t dataSize);

    template <typename T> OSStatus getPropertyValue(PropertyId id, Scope scope, Element element, T& out) {
        static_assert(std::is_trivially_copyable_v<T>);
        uint32_t size = sizeof(T);
        OSStatus status = getProperty(id, scope, element, &out, &size);
        return status == kNoErr && size != sizeof(T) ? kErrInvalidPropertyValue : status;
    }
    template <typename T> OSStatus setPropertyValue(PropertyId id, Scope scope, Element element, const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return setProperty(id, scope, element, &value, sizeof(T));
    }

    // --- parameters ---
    OSStatus getParameter(ParameterId id, Scope scope, Element element, float* outValue) const;
    // Takes effect at the next render. The value is clamped into the parameter's declared range (still kNoErr); a
    // NaN or infinite value is refused with kErrParam and the previous value stays. The buffer offset is accepted
    // and not used.
    OSStatus setParameter(ParameterId id, Scope scope, Element element, float value, uint32_t bufferOffset = 0);
    // Immediate events, applied together at the start of the next render cycle and not before; several events
    // for one parameter before that render leave the last value. A bad scope, element or parameter refuses the
    // whole list. Values are checked as setParameter() checks them: out-of-range values are clamped; an event with a
    // NaN or infinite value is dropped (its parameter keeps its value), the rest still apply, and the call answers
    // kErrParam.
    OSStatus scheduleParameters(const ParameterEvent* events, uint32_t count);

    // --- render notifications ---
    // The function is called before (flag kRenderActionPreRender) and after (kRenderActionPostRender, plus
    // kRenderActionPostRenderError when the render failed) every render of every output bus, with that bus's
    // number and buffers. A post-render handler may overwrite the output; the puller sees what it wrote. Adding and
    // removing are lock-free and allowed from a notification itself. A unit holds at most 32 distinct
    // (function, context) pairs over its life; adding one more fails with kErrMemFull.
    OSStatus addRenderNotify(RenderProc proc, void* refCon);
    OSStatus removeRenderNotify(RenderProc proc, void* refCon);

    // --- render ---
    // Renders `frames` frames of an output bus into ioData. Buffers whose data pointer is null are pointed at the
    // unit's own memory, which stays valid until the next render of that bus. // real-time
    OSStatus render(uint32_t* ioActionFlags, const TimeStamp* timeStamp, uint32_t outputBus, uint32_t frames,
                    BufferList* ioData) noexcept;

    // --- output units: start and stop the device (or the owner's pulling); other units answer kErrUnimplemented.
    virtual OSStatus start();
    virtual OSStatus stop();
    virtual bool isRunning() const { return false; }

    // --- shortcuts for the common properties ---
    uint32_t elementCount(Scope scope) const;
    // The format of an input or output bus (an empty description for a bus that does not exist).
    const StreamDescription& streamFormat(Scope scope, Element element) const;
    OSStatus setStreamFormat(Scope scope, Element element, const StreamDescription& format) {
        return setPropertyValue(kPropertyStreamFormat, scope, element, format);
    }
    uint32_t maximumFramesPerSlice() const { return maxFrames_; }
    bool isBypassed() const { return bypass_.load(std::memory_order_relaxed); }
    OSStatus lastRenderError() const { return lastRenderError_.load(std::memory_order_relaxed); }

protected:
    AudioUnit(const ComponentDescription& description, uint32_t inputBuses, uint32_t outputBuses);

    // Declares a parameter for every element of a scope, with its default value. Call from the constructor. Its
    // range bounds every value set afterwards, so render code may read values without checking them again.
    // Returns the parameter's index within the scope, for parameterAt().
    uint32_t declareParameter(Scope scope, const ParameterInfo& info);
    // Current value, safe on the render thread: by id (a short search) or by declaration index.
    float parameter(ParameterId id, Scope scope = kScopeGlobal, Element element = 0) const noexcept;
    // Kernels read every parameter every cycle, so this is a plain indexed load, inlined.
    float parameterAt(uint32_t index, Scope scope = kScopeGlobal, Element element = 0) const noexcept {
        const ScopeParameters* params = scope == kScopeGlobal   ? &globalParameters_
                                        : scope == kScopeInput  ? &inputParameters_
                                        : scope == kScopeOutput ? &outputParameters_
                                                                : nullptr;
        if (!params || element >= params->rows.size() || index >= params->width) {
            return 0.0f;
        }
        return params->rows[element][index].value.load(std::memory_order_relaxed);
    }

    // --- hooks ---
    // State sized by formats and maximum frames; buffers of the buses are already allocated when it runs.
    virtual OSStatus initializeUnit() { return kNoErr; }
    virtual void uninitializeUnit() {}
    virtual void resetUnit() {}
    // Renders one output bus into out, whose buffers match the bus's format and hold `frames` frames. // real-time
    virtual OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                               BufferList& out) noexcept = 0;
    // Default: 32-bit float linear PCM, non-interleaved, 1 to 64 channels, any positive rate.
    virtual bool isFormatSupported(Scope scope, Element element, const StreamDescription& format) const;
    // Default: element counts are fixed. Return true for the scopes whose count may change, to any value in range.
    virtual bool canChangeElementCount(Scope scope, uint32_t count) const;
    // True when a scheduled event list may name parameters this unit lacks: those events are skipped and the rest
    // applied, instead of the whole list being refused.
    virtual bool ignoresUnknownParameterEvents() const { return false; }
    // Called after a bus format changed (before any re-initialization), e.g. to keep two formats in step.
    virtual void streamFormatChanged(Scope /*scope*/, Element /*element*/) {}
    // Empty: the unit does not answer the supported-channels property.
    virtual std::vector<ChannelInfo> supportedNumChannels() const { return {}; }
    virtual double latencySeconds() const { return 0; }
    virtual double tailSeconds() const { return 0; }
    // Properties of the subclass's own; answer kErrInvalidProperty for ids it leaves to the base.
    virtual OSStatus ownPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable);
    virtual OSStatus ownGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size);
    virtual OSStatus ownSetProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t size);

    // --- render helpers (render thread only) ---
    // Pulls `frames` frames of an input bus into the bus's own buffers and returns them through `out`. Fails with
    // kErrNoConnection when nothing feeds the bus. // real-time
    OSStatus pullInput(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames, BufferList*& out) noexcept;
    // Pulls an input bus straight into the caller's buffers (which must match the bus's format). // real-time
    OSStatus pullInputInto(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames, BufferList& into) noexcept;
    // pullInputInto() for callers that go on to work in `into`'s memory: should the source answer with memory of its
    // own (a render callback may repoint the buffers), its samples are copied into the buffers handed in and the list
    // points at them again. `scratch` has room for into.count() pointers. // real-time
    OSStatus pullInputInPlace(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames, BufferList& into,
                              void** scratch) noexcept;
    bool hasInputSource(uint32_t inputBus) const noexcept;
    // Renders input bus 0 into output buffers unchanged: straight through when the two buses have the same buffer
    // shape, else buffer by buffer, with extra output buffers silent. Bypass uses it. // real-time
    OSStatus renderInputPassThrough(const TimeStamp& timeStamp, uint32_t frames, BufferList& out) noexcept;
    // For units with several outputs: true once per render cycle (per new sample time), so that the first bus
    // pulled renders all of them and the others reuse the result. // real-time
    bool beginRenderCycle(const TimeStamp& timeStamp) noexcept;
    // The unit's own output memory of a bus, sized at initialize(). // real-time
    BufferListStorage& outputStorage(uint32_t bus) { return outputs_[bus]->storage; }

    // Set a bus's format without the property checks, for subclasses that derive one format from another.
    void setFormatDirect(Scope scope, Element element, const StreamDescription& format);

private:
    struct ParameterSlot {
        std::atomic<float> value{0};
        std::atomic<float> pending{0};
        std::atomic<bool> hasPending{false};
    };
    struct ScopeParameters {
        std::vector<ParameterInfo> infos;
        // One row of slots per element; rows are replaced only while the unit does not render.
        std::vector<std::unique_ptr<ParameterSlot[]>> rows;
        size_t width = 0; // slots per row
    };
    struct InputBus {
        StreamDescription format;
        std::optional<ChannelLayout> layout;
        BufferListStorage storage;
        std::atomic<AudioUnit*> source{nullptr};
        std::atomic<uint32_t> sourceBus{0};
        std::atomic<RenderProc> callback{nullptr};
        std::atomic<void*> callbackRefCon{nullptr};
    };
    struct OutputBus {
        StreamDescription format;
        std::optional<ChannelLayout> layout;
        BufferListStorage storage;
    };
    struct NotifySlot {
        std::atomic<RenderProc> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
        std::atomic<bool> claimed{false};
        std::atomic<bool> active{false};
    };
    static constexpr size_t kMaxNotifySlots = 32;

    ScopeParameters* parametersOf(Scope scope);
    const ScopeParameters* parametersOf(Scope scope) const;
    ParameterSlot* findSlot(ParameterId id, Scope scope, Element element, const ParameterInfo** info = nullptr) const;
    void resizeParameterRows(Scope scope, uint32_t elements);
    OSStatus setElementCount(Scope scope, uint32_t count);
    OSStatus standardPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable);
    OSStatus standardGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size);
    OSStatus standardSetProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t size);
    OSStatus reinitializeIfNeeded(bool wasInitialized);
    void applyPendingParameters() noexcept;
    void notify(uint32_t flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames, BufferList& io) noexcept;

    ComponentDescription description_;
    std::atomic<bool> initialized_{false};
    uint32_t maxFrames_ = kDefaultMaximumFramesPerSlice;
    std::vector<std::unique_ptr<InputBus>> inputs_;
    std::vector<std::unique_ptr<OutputBus>> outputs_;
    ScopeParameters globalParameters_;
    ScopeParameters inputParameters_;
    ScopeParameters outputParameters_;
    std::atomic<bool> parametersPending_{false};
    std::atomic<bool> bypass_{false};
    std::atomic<OSStatus> lastRenderError_{kNoErr};
    std::array<NotifySlot, kMaxNotifySlots> notifySlots_;
    double lastCycleSampleTime_ = -1;
    bool cycleStarted_ = false;
};

} // namespace au
