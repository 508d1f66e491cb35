#include "engine/capture/OutputRest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 480;

// The capture side and the render side, a cycle of each per step, and the main thread's turn after each step.
struct Sides {
    OutputRest rest;
    int rests = 0;
    std::optional<int64_t> woken;
    double captured = 0;

    Sides() {
        rest.start(
            kRate, [this] { ++rests; }, [this](int64_t onset) { woken = onset; });
    }
    // `seconds` of cycles: the capture side stores buffers of `peak` (none when `delivers` is false) and the render
    // side renders while the capture device runs or not.
    void run(double seconds, float peak, bool delivers = true, bool captureRunning = true) {
        for (double t = 0; t < seconds; t += kFrames / kRate) {
            if (delivers) {
                rest.noteCaptured(captured, peak);
                captured += kFrames;
            }
            if (!rest.isResting()) {
                rest.noteRendered(kFrames, captureRunning);
            }
            rest.handle();
        }
    }
};

// Seconds of digital silence, or of nothing from a capture device that does not run (a paced device whose
// applications left), rest the output; a capture device that runs and delivers nothing has stalled, and that is no
// reason to rest: the restart watch judges it.
TEST(OutputRest, RestsAfterSecondsOfSilenceButNotForAStall) {
    struct Case {
        const char* name;
        bool delivers;
        bool captureRunning;
        bool rests;
    };
    for (const Case& c : {Case{"digital silence", true, true, true}, Case{"a paced device at rest", false, false, true},
                          Case{"a stalled capture", false, true, false}}) {
        SCOPED_TRACE(c.name);
        Sides sides;
        sides.run(1, 0.5f);
        sides.run(OutputRest::kQuietSeconds - 0.1, 0.0f, c.delivers, c.captureRunning);
        EXPECT_EQ(sides.rests, 0) << "not yet";
        sides.run(0.2, 0.0f, c.delivers, c.captureRunning);
        EXPECT_EQ(sides.rests, c.rests ? 1 : 0);
        EXPECT_EQ(sides.rest.isResting(), c.rests);
        sides.run(10, 0.0f, c.delivers, c.captureRunning);
        EXPECT_EQ(sides.rests, c.rests ? 1 : 0) << "once";
    }
}

// While resting, silence changes nothing and the first buffer of sound wakes the output, with its sample time; the
// count of quiet starts again from there, and a sound just below the floor of digital silence is none.
TEST(OutputRest, TheFirstBufferOfSoundWakesTheOutputWithItsTime) {
    Sides sides;
    sides.run(OutputRest::kQuietSeconds + 0.5, 0.0f);
    ASSERT_TRUE(sides.rest.isResting());
    sides.run(3, OutputRest::kSilentPeak);
    EXPECT_FALSE(sides.woken.has_value());
    const double onset = sides.captured;
    sides.run(kFrames / kRate, 0.25f);
    ASSERT_TRUE(sides.woken.has_value());
    EXPECT_EQ(*sides.woken, int64_t(onset));
    EXPECT_FALSE(sides.rest.isResting());
    sides.run(OutputRest::kQuietSeconds - 0.1, 0.0f);
    EXPECT_EQ(sides.rests, 1);
    sides.run(0.2, 0.0f);
    EXPECT_EQ(sides.rests, 2);

    // Stopped, it neither rests nor wakes.
    sides.rest.stop();
    sides.run(1, 0.5f);
    EXPECT_EQ(sides.woken, int64_t(onset));
}

} // namespace
