#include "engine/capture/PlaythroughAligner.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/RestartWatch.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kCaptureFrames = 256;
constexpr uint32_t kPullFrames = 480;
constexpr uint32_t kRingFrames = 4096;

hal::OSStatus idle(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                   const au::TimeStamp*, void*) {
    return 0;
}

// The plain mode's reading, driven by hand: the capture side stores 256-frame buffers whose every frame holds its own
// sample time, and each pull of 480 frames shows which capture times it read. The two simulated devices only run
// (no cycle is ever due), so that the aligner finds their clocks.
class PlaythroughAlignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (hal::ObjectID* device : {&capture, &output}) {
            hal::DeviceDescription description;
            description.name = description.uid = device == &capture ? "capture" : "output";
            description.inputStreams = {2};
            description.outputStreams = {2};
            *device = harness.sim->addDevice(description);
        }
        for (const hal::ObjectID device : {capture, output}) {
            hal::IOProcID proc = 0;
            ASSERT_EQ(hal::System::shared().createIOProcID(device, &idle, nullptr, proc), 0);
            ASSERT_EQ(hal::System::shared().start(device, proc), 0);
            procs.emplace_back(device, proc);
        }
        ring.allocate(1, sizeof(float), kRingFrames);
        aligner.emplace(capture, output, false, false, restarts);
        aligner->setCaptureFrames(kCaptureFrames);
        aligner->initialize();
    }
    void TearDown() override {
        for (const auto& [device, proc] : procs) {
            hal::System::shared().stop(device, proc);
            hal::System::shared().destroyIOProcID(device, proc);
        }
    }

    // Stores the capture side's next `buffers` buffers.
    void capture_(uint32_t buffers = 1) {
        std::vector<float> samples(kCaptureFrames);
        for (uint32_t b = 0; b < buffers; ++b) {
            for (uint32_t i = 0; i < kCaptureFrames; ++i) {
                samples[i] = float(captured + i);
            }
            au::BufferList list(1);
            list[0] = {1, kCaptureFrames * uint32_t(sizeof(float)), samples.data()};
            aligner->willStore(double(captured));
            ASSERT_EQ(ring.store(list, kCaptureFrames, captured), CARingBuffer::kOK);
            aligner->didStore(double(captured));
            captured += kCaptureFrames;
        }
    }
    // The render side's next pull: the capture times it read (-1 for silence).
    std::vector<float> pull() {
        std::vector<float> samples(kPullFrames, -2.0f);
        au::BufferList list(1);
        list[0] = {1, kPullFrames * uint32_t(sizeof(float)), samples.data()};
        aligner->pull(list, kPullFrames, rendered, &ring);
        rendered += kPullFrames;
        for (float& sample : samples) {
            sample = sample == 0.0f ? -1.0f : sample;
        }
        return samples;
    }
    // Captures just enough for the next pull to find its frames at the distance `offset` (a capture side in step with
    // the render side), then pulls.
    std::vector<float> pullInStep(double offset) {
        while (captured < int64_t(rendered - offset) + int64_t(kPullFrames)) {
            capture_();
        }
        return pull();
    }
    static bool continuous(const std::vector<float>& samples, float first) {
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i] != first + float(i)) {
                return false;
            }
        }
        return true;
    }
    // Frames captured and not yet read.
    int64_t backlog() const { return captured - aligner->lastReadEnd(); }

    enginetest::ChainHarness harness;
    hal::ObjectID capture = 0;
    hal::ObjectID output = 0;
    std::vector<std::pair<hal::ObjectID, hal::IOProcID>> procs;
    RestartWatch restarts;
    std::optional<PlaythroughAligner> aligner;
    CARingBuffer ring;
    // The next capture and render sample times; the render side's clock starts elsewhere.
    int64_t captured = 1;
    double rendered = 100000;
};

TEST_F(PlaythroughAlignerTest, TheFirstPullReadsTheNewestFramesAndTheNextOnesFollowOn) {
    capture_(4);
    const auto first = pull();
    EXPECT_TRUE(continuous(first, float(captured - kPullFrames)));
    capture_(2);
    EXPECT_TRUE(continuous(pull(), first.back() + 1));
    EXPECT_EQ(aligner->errorCount(), 0u);
}

// A capture buffer that comes after the pull wanted it: the pull reads earlier by the whole buffers that were missing
// (a few frames heard twice, no silence), and the distance stays that much wider.
TEST_F(PlaythroughAlignerTest, ALateCaptureBufferWidensTheDistanceByWholeBuffersWithoutSilence) {
    capture_(4);
    pull();
    const double before = aligner->inToOutSampleOffset();
    const float next = float(aligner->lastReadEnd());
    capture_(1); // 256 of the 480 frames the next pull wants
    const auto late = pull();
    EXPECT_TRUE(continuous(late, next - float(kCaptureFrames)));
    EXPECT_EQ(aligner->inToOutSampleOffset(), before + kCaptureFrames);
    EXPECT_FALSE(restarts.requested());
    capture_(2);
    EXPECT_TRUE(continuous(pull(), late.back() + 1));
}

// The render side stalled for longer than the ring holds: it drops to the newest frames and plays on, with no
// restart (none would ever come without an owner that restarts).
TEST_F(PlaythroughAlignerTest, ARenderStallLongerThanTheRingDropsToTheNewestFrames) {
    capture_(4);
    pull();
    capture_(2);
    pull();
    capture_(kRingFrames / kCaptureFrames + 4);
    const auto newest = pull();
    EXPECT_TRUE(continuous(newest, float(captured - kPullFrames)));
    capture_(2);
    EXPECT_TRUE(continuous(pull(), newest.back() + 1));
    EXPECT_FALSE(restarts.requested());
    EXPECT_EQ(aligner->errorCount(), 0u);
}

// The capture side stopped delivering: silence meanwhile; when it delivers again the pull starts at its newest frames
// rather than behind what piled up. Only a ring's worth of pulls finding nothing asks for a restart.
TEST_F(PlaythroughAlignerTest, ACaptureStallPlaysSilenceThenTheNewestFramesAndOnlyALongOneRestarts) {
    capture_(4);
    pull();
    for (int i = 0; i < 5; ++i) {
        const auto quiet = pull();
        EXPECT_EQ(quiet.front(), -1.0f);
        EXPECT_EQ(quiet.back(), -1.0f);
    }
    capture_(8);
    EXPECT_TRUE(continuous(pull(), float(captured - kPullFrames)));
    EXPECT_FALSE(restarts.requested());

    for (uint32_t i = 0; i + 1 < PlaythroughAligner::kFailedPullsBeforeRestart; ++i) {
        pull();
    }
    EXPECT_FALSE(restarts.requested());
    pull();
    EXPECT_TRUE(restarts.requested());
}

// A distance widened by one late delivery is given back, in whole capture buffers but one, once a whole window of
// pulls has shown it unused; pulls in step never widen or narrow it.
TEST_F(PlaythroughAlignerTest, UnusedDistanceIsGivenBackAfterAWindowButHalfACaptureBuffer) {
    capture_(4);
    pull();
    const double steady = aligner->inToOutSampleOffset();
    for (int i = 0; i < 300; ++i) {
        pullInStep(steady);
    }
    EXPECT_EQ(aligner->inToOutSampleOffset(), steady);
    EXPECT_LE(backlog(), int64_t(kCaptureFrames));

    // One pull comes before its frames: the distance widens.
    const float next = float(aligner->lastReadEnd());
    const auto late = pull();
    EXPECT_NE(late.front(), -1.0f);
    EXPECT_LT(late.front(), next);
    const double widened = aligner->inToOutSampleOffset();
    ASSERT_GE(widened - steady, 2.0 * kCaptureFrames) << "two buffers short, so that one can be given back";

    // The capture side in step again for a whole window at least: narrowed to half a capture buffer more than the
    // least it needs, and no further.
    int64_t least = std::numeric_limits<int64_t>::max();
    for (int64_t frames = 0; frames < 2 * PlaythroughAligner::kTrimWindowFrames; frames += kPullFrames) {
        const auto heard = pullInStep(steady);
        EXPECT_NE(heard.front(), -1.0f);
        least = std::min(least, backlog());
    }
    EXPECT_LT(aligner->inToOutSampleOffset(), widened);
    EXPECT_LE(aligner->inToOutSampleOffset(), steady + kCaptureFrames / 2);
    EXPECT_GE(least, int64_t(kCaptureFrames / 2) - 1) << "half a buffer kept";
    EXPECT_EQ(aligner->distanceChanges(), 2u);
    EXPECT_EQ(aligner->errorCount(), 0u);
    EXPECT_FALSE(restarts.requested());
}

} // namespace
