#pragma once

#include "engine/chain/LTDefaultAudioSystem.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/units/RenderCallback.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace hal {
class SimulatedBackend;
}

namespace enginetest {

// What a test feeds into a chain's source unit (its mixer's input bus 0): each channel a level, constant, shaped by
// a sawtooth over the frames fed so far (so that a recording can be matched frame by frame), or in bursts of 256
// frames with 256 silent ones between.
struct TestTone {
    enum class Shape { Constant, Sawtooth, Bursts };

    std::vector<float> levels;
    Shape shape = Shape::Constant;
    uint64_t frames = 0;

    explicit TestTone(std::vector<float> channelLevels, Shape toneShape = Shape::Constant)
        : levels(std::move(channelLevels)), shape(toneShape) {}

    // The value of a channel at a frame counted from the first one fed.
    float valueAt(uint32_t channel, uint64_t frame) const;
    // Sets the tone as the render callback of the unit's node, input bus 0.
    void feed(const OrvoEffect& source);

    static au::OSStatus render(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                               uint32_t frames, au::BufferList* data);
};

// A simulated audio system for chains: a manual-clock back end with the device units and the test units
// registered, devices made to measure, and a main run loop that is turned while the chain works.
class ChainHarness {
public:
    ChainHarness();
    ~ChainHarness();
    ChainHarness(const ChainHarness&) = delete;
    ChainHarness& operator=(const ChainHarness&) = delete;

    // A device with one output stream; it becomes the default output. Empty labels: 1, 2, 3, ...
    hal::ObjectID addDevice(uint32_t channels, double sampleRate = 48000, std::vector<uint32_t> layout = {},
                            std::array<uint32_t, 2> stereoPair = {1, 2});
    // Prepares the chain and waits for its completion; nullopt when it never came.
    std::optional<bool> prepare(LTDefaultAudioSystem& chain, const LTDefaultAudioSystem::Effects& effects);

    // Turns the main run loop until `done` holds (twenty seconds of real time at most: the suite runs on loaded machines).
    static bool runUntil(const std::function<bool()>& done);
    static void drain();

    std::shared_ptr<hal::SimulatedBackend> sim;
};

} // namespace enginetest
