#pragma once

#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/ManualClock.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hal {
class Recording;
}
class LTFileUnit;

namespace playertest {

// A simulated output device that records what it plays, a manual clock that follows the device's time, and a
// folder for tone files made at test time. The media layer's units are registered.
class PlayerTestRig {
public:
    // A device of another `uid` stands for a particular one (the product's virtual device, for one).
    explicit PlayerTestRig(uint32_t channels = 2, double deviceRate = 48000, const std::string& uid = {});
    ~PlayerTestRig();

    // Renders about `seconds` of device time in cycles of 512 frames. Before each cycle the file unit's read-ahead
    // is awaited (a decoder thread would otherwise fall behind the simulated clock); after each, the manual clock
    // moves on by the cycle's length and the main run loop is turned, so timers and delayed reports fire in step
    // with the sound.
    void run(double seconds, const std::vector<std::shared_ptr<LTFileUnit>>& units = {});
    // Moves the clock on without rendering (a paused player), turning the run loop.
    void advance(double seconds);
    // Turns the main run loop until `done` holds (five seconds of real time at most); for the decoders' threads.
    static bool waitFor(const std::function<bool()>& done) { return enginetest::ChainHarness::runUntil(done); }

    // The recorded channel, and where sound (above 0.01) first and last is in it, in frames; -1 for none.
    std::vector<float> recorded(uint32_t channel = 0) const;
    static int64_t firstSound(const std::vector<float>& samples, size_t from = 0);
    static int64_t lastSound(const std::vector<float>& samples);
    // The tone's frequency over a stretch of the recording.
    double frequency(size_t from, size_t frames, uint32_t channel = 0) const;

    enginetest::ChainHarness harness;
    fnd::ScopedManualClock clock;
    media::test::TemporaryMediaFolder folder;
    hal::ObjectID device = 0;
    double deviceRate;
    std::shared_ptr<const hal::Recording> recording;
};

} // namespace playertest
