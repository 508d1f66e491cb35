#pragma once

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ParameterTree.h"
#include "platform/audio/units/UnitBusArray.h"

#include <memory>

namespace au {

// The base of units written in the bus-and-block style: the unit keeps its buses in bus arrays (each bus with a
// maximum channel count), publishes a parameter tree, allocates its render resources when it initializes (for
// maximumFramesToRender frames) and renders through a render block that is handed a pull-input block. One input and
// one output bus.
//
// The render block runs on the render thread: it never locks, allocates, logs or waits.
class ExtensionAudioUnit : public AudioUnit {
public:
    // Pulls `frames` frames of an input bus into `into`, whose buffers the caller provides. // real-time
    struct PullInputBlock {
        OSStatus (*pull)(void* context, uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames, uint32_t inputBus,
                         BufferList* into) noexcept = nullptr;
        void* context = nullptr;

        OSStatus operator()(uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames, uint32_t inputBus,
                            BufferList* into) const noexcept {
            return pull(context, flags, timeStamp, frames, inputBus, into);
        }
    };

    // Renders `frames` frames of an output bus into `out`, pulling the input through `pullInput`; without a pull
    // block (null) it answers kErrNoConnection and leaves `out` alone. The unit may point out's buffers at memory of
    // its own. // real-time
    virtual OSStatus renderBlock(uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames, uint32_t outputBus,
                                 BufferList* out, const PullInputBlock* pullInput) noexcept = 0;

    ParameterTree* parameterTree() const { return parameterTree_.get(); }
    const UnitBusArray* inputBusses() const { return inputBusses_.get(); }
    const UnitBusArray* outputBusses() const { return outputBusses_.get(); }
    uint32_t maximumFramesToRender() const { return maximumFramesPerSlice(); }

protected:
    // The format goes on both buses of the platform side as well.
    ExtensionAudioUnit(const ComponentDescription& description, const StreamDescription& format);

    void setParameterTree(std::shared_ptr<ParameterTree> tree) { parameterTree_ = std::move(tree); }
    void setBusArrays(std::unique_ptr<UnitBusArray> inputs, std::unique_ptr<UnitBusArray> outputs);

    // Called when the unit initializes, with the formats in force; allocate buffers and DSP state here.
    virtual OSStatus allocateRenderResources() { return kNoErr; }
    virtual void deallocateRenderResources() {}

private:
    OSStatus initializeUnit() final;
    void uninitializeUnit() final;
    bool isFormatSupported(Scope scope, Element element, const StreamDescription& format) const override;
    void streamFormatChanged(Scope scope, Element element) override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
    static OSStatus pullFromInput(void* context, uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames,
                                  uint32_t inputBus, BufferList* into) noexcept;

    std::shared_ptr<ParameterTree> parameterTree_;
    std::unique_ptr<UnitBusArray> inputBusses_;
    std::unique_ptr<UnitBusArray> outputBusses_;
};

} // namespace au
