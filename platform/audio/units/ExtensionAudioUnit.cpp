/*
 * Connects the platform's unit interface to units that render through a block and keep their own
 * bus objects. Format checks and changes are passed on to the matching bus, and initialization to
 * the subclass's resource hooks. A render call goes through renderBus to the subclass's
 * renderBlock, which fetches input by calling back into pullFromInput.
 */
#include "platform/audio/units/ExtensionAudioUnit.h"

#include <array>
#include <cstring>

namespace au {

namespace {

// Size of the stack array in renderBus, which saves buffer pointers without allocating on the
// render thread.
constexpr uint32_t kMaxRenderBuffers = 64;

} // namespace

ExtensionAudioUnit::ExtensionAudioUnit(const ComponentDescription& description, const StreamDescription& format)
    : AudioUnit(description, 1, 1) {
    // The bus arrays do not exist yet, so these formats reach no UnitBus; the subclass creates its
    // buses with formats that match.
    setFormatDirect(kScopeInput, 0, format);
    setFormatDirect(kScopeOutput, 0, format);
}

void ExtensionAudioUnit::setBusArrays(std::unique_ptr<UnitBusArray> inputs, std::unique_ptr<UnitBusArray> outputs) {
    inputBusses_ = std::move(inputs);
    outputBusses_ = std::move(outputs);
}

OSStatus ExtensionAudioUnit::initializeUnit() {
    return allocateRenderResources();
}

void ExtensionAudioUnit::uninitializeUnit() {
    deallocateRenderResources();
}

bool ExtensionAudioUnit::isFormatSupported(Scope scope, Element element, const StreamDescription& format) const {
    if (!AudioUnit::isFormatSupported(scope, element, format)) {
        return false;
    }
    const UnitBusArray* buses = scope == kScopeInput ? inputBusses_.get() : outputBusses_.get();
    const UnitBus* bus = buses ? buses->bus(element) : nullptr;
    // Without a bus object for the element, the base class's answer stands.
    return !bus || bus->accepts(format);
}

void ExtensionAudioUnit::streamFormatChanged(Scope scope, Element element) {
    const UnitBusArray* buses = scope == kScopeInput ? inputBusses_.get() : outputBusses_.get();
    if (UnitBus* bus = buses ? buses->bus(element) : nullptr) {
        // Keeps the bus object's format equal to the platform side's, so that code reading either
        // sees the same one.
        bus->setFormat(streamFormat(scope, element));
    }
}

// real-time
OSStatus ExtensionAudioUnit::pullFromInput(void* context, uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames,
                                           uint32_t inputBus, BufferList* into) noexcept {
    // A plain function pointer carries no object, so the unit travels as the context that
    // renderBus put into the block.
    auto* self = static_cast<ExtensionAudioUnit*>(context);
    if (flags) {
        *flags = 0;
    }
    return self->pullInputInto(inputBus, *timeStamp, frames, *into);
}

// real-time
OSStatus ExtensionAudioUnit::renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                                       BufferList& out) noexcept {
    // The block may point the buffers at the unit's own memory; the puller gets the samples where it asked.
    std::array<void*, kMaxRenderBuffers> given{};
    const uint32_t count = std::min(out.count(), kMaxRenderBuffers);
    for (uint32_t b = 0; b < count; ++b) {
        given[b] = out[b].data;
    }
    // Lives on the stack for this call, so renderBlock must not keep the pointer. Null tells the
    // unit that nothing is connected to input 0.
    const PullInputBlock pull{&ExtensionAudioUnit::pullFromInput, this};
    const OSStatus status = renderBlock(&flags, &timeStamp, frames, bus, &out, hasInputSource(0) ? &pull : nullptr);
    for (uint32_t b = 0; b < count; ++b) {
        if (out[b].data != given[b]) {
            if (status == kNoErr && out[b].data) {
                // The unit's memory may overlap the caller's, hence memmove. For 512 frames of two
                // interleaved channels this is 512 x 4 x 2 = 4096 bytes.
                std::memmove(given[b], out[b].data, size_t(frames) * sizeof(float) * out[b].numberChannels);
            }
            // Restored on failure too, so the caller gets its own buffers back whatever the
            // status.
            out[b].data = given[b];
        }
    }
    return status;
}

} // namespace au
