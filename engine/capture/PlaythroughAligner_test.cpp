#include "engine/capture/PlaythroughAligner.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/RestartWatch.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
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
                samples[i] = signal ? signal(captured + i) : float(captured + i);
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
        // Each pull is a real-time window: whatever way it moves the read distance, it takes no lock, allocation or
        // system call.
        enginetest::RealTimeProbe::begin();
        aligner->pull(list, kPullFrames, rendered, &ring);
        enginetest::RealTimeProbe::end();
        rendered += kPullFrames;
        for (float& sample : samples) {
            sample = sample == 0.0f && !signal ? -1.0f : sample;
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
    // A fresh aligner and ring, as SetUp() left them.
    void startOver(uint32_t ringFrames = kRingFrames) {
        ring.allocate(1, sizeof(float), ringFrames);
        aligner.emplace(capture, output, false, false, restarts);
        aligner->setCaptureFrames(kCaptureFrames);
        aligner->initialize();
        captured = 1;
        rendered = 100000;
    }
    // Pulls in step at the first pull's distance until the frames captured beyond the last pull are within
    // [fewest, most], then once more without capturing: a late delivery with that many of the pull's frames there.
    // Answers the distance the first pull set.
    double pullLate(std::vector<float>& heard, int64_t fewest, int64_t most) {
        const auto append = [&](const std::vector<float>& s) { heard.insert(heard.end(), s.begin(), s.end()); };
        capture_(4);
        append(pull());
        const double steady = aligner->inToOutSampleOffset();
        for (int i = 0; i < 20 || backlog() < fewest || backlog() > most; ++i) {
            if (i > 1000) {
                ADD_FAILURE() << "no backlog within " << fewest << "-" << most;
                break;
            }
            append(pullInStep(steady));
        }
        append(pull());
        return steady;
    }
    // The largest miss of a sine of angular frequency `w` and amplitude `amplitude` at its own recurrence
    // (y[n] = 2 cos(w) y[n-1] - y[n-2]) in dB of the amplitude: a jump, gap or repeat misses by far more than -60 dB,
    // a few cents of pitch by far less.
    static double worstMissDb(const std::vector<float>& heard, double w, double amplitude) {
        const double recurrence = 2 * std::cos(w);
        double worst = 0;
        for (size_t i = 2; i < heard.size(); ++i) {
            worst = std::max(worst, std::fabs(double(heard[i]) - recurrence * heard[i - 1] + heard[i - 2]));
        }
        return worst > 0 ? 20 * std::log10(worst / amplitude) : -300;
    }
    // Frames captured and not yet read.
    int64_t backlog() const { return captured - aligner->lastReadEnd(); }
    // Where a pull that moved its read position read from: its frames past the splice's fade follow on from there.
    static std::optional<float> splicedFrom(const std::vector<float>& samples) {
        const std::vector<float> tail(samples.begin() + PlaythroughAligner::kSpliceFrames, samples.end());
        const float first = tail.front() - float(PlaythroughAligner::kSpliceFrames);
        return continuous(tail, tail.front()) ? std::optional<float>(first) : std::nullopt;
    }

    enginetest::ChainHarness harness;
    hal::ObjectID capture = 0;
    hal::ObjectID output = 0;
    std::vector<std::pair<hal::ObjectID, hal::IOProcID>> procs;
    RestartWatch restarts;
    std::optional<PlaythroughAligner> aligner;
    CARingBuffer ring;
    // What the capture side stores at each sample time; unset, the sample time itself.
    std::function<float(int64_t)> signal;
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

// A capture buffer that comes after the pull wanted it: the pull reads earlier by at least the whole buffers that
// were missing (a few frames heard twice, spliced in, no silence), and the distance stays that much wider.
TEST_F(PlaythroughAlignerTest, ALateCaptureBufferWidensTheDistanceByWholeBuffersWithoutSilence) {
    capture_(4);
    pull();
    const double before = aligner->inToOutSampleOffset();
    const float next = float(aligner->lastReadEnd());
    capture_(1); // 256 of the 480 frames the next pull wants
    const auto late = pull();
    EXPECT_NE(late.front(), -1.0f);
    const auto from = splicedFrom(late);
    ASSERT_TRUE(from.has_value());
    EXPECT_LE(*from, next - float(kCaptureFrames));
    EXPECT_GE(*from, next - float(kCaptureFrames + PlaythroughAligner::kSpliceSearchFrames));
    EXPECT_EQ(aligner->inToOutSampleOffset(), before + double(next - *from));
    EXPECT_FALSE(restarts.requested());
    capture_(2);
    EXPECT_TRUE(continuous(pull(), late.back() + 1));
}

// The render side stalled for longer than the ring holds (or a late capture side delivered more at once): it goes on
// from the middle of the ring, with room both for a pause before the next delivery and for a burst, and with no
// restart (none would ever come without an owner that restarts).
TEST_F(PlaythroughAlignerTest, AReadPositionTheRingLappedGoesOnFromTheMiddleOfTheRing) {
    capture_(4);
    pull();
    capture_(2);
    pull();
    capture_(kRingFrames / kCaptureFrames + 4);
    const auto newest = pull();
    EXPECT_TRUE(continuous(newest, float(captured - int64_t(kRingFrames / 2))));
    capture_(2);
    EXPECT_TRUE(continuous(pull(), newest.back() + 1));
    EXPECT_FALSE(restarts.requested());
    EXPECT_EQ(aligner->errorCount(), 0u);
}

// A late cycle is a late cycle: while the capture side delivers nothing, the first pull repeats what was heard from
// whole capture buffers back (no gap), the next ones play silence; when it delivers again, reading goes on from the
// frame after the last one heard, so nothing is lost and the distance is wider by the wait. Only a capture side that
// stores nothing for seconds asks for a restart.
TEST_F(PlaythroughAlignerTest, ACaptureStallIsWaitedForWithNothingLostAndOnlyALongOneRestarts) {
    capture_(4);
    const auto heard = pull();
    const double before = aligner->inToOutSampleOffset();
    const auto repeated = pull();
    EXPECT_TRUE(continuous(repeated, repeated.front()));
    EXPECT_LE(repeated.front(), heard.back() + 1 - float(kCaptureFrames));
    for (int i = 0; i < 2; ++i) {
        const auto quiet = pull();
        EXPECT_EQ(quiet.front(), -1.0f);
        EXPECT_EQ(quiet.back(), -1.0f);
    }
    EXPECT_EQ(aligner->latePulls(), 3u);
    capture_(8);
    EXPECT_TRUE(continuous(pull(), repeated.back() + 1));
    EXPECT_EQ(aligner->inToOutSampleOffset(), before + double(heard.back() + 1 - repeated.front()) + 2 * kPullFrames);
    EXPECT_FALSE(restarts.requested());

    // Once what was captured is heard, a stall longer than the ring allows: the pulls stay silent, and only seconds
    // of it ask for a restart.
    while (pull().back() != -1.0f) {
    }
    for (int64_t stalled = 0; stalled + 2 * kPullFrames < PlaythroughAligner::kStalledFramesBeforeRestart;
         stalled += kPullFrames) {
        EXPECT_EQ(pull().front(), -1.0f);
    }
    EXPECT_FALSE(restarts.requested());
    for (int i = 0; i < 3; ++i) {
        pull();
    }
    EXPECT_TRUE(restarts.requested());
}

// A capture device that parked and woke up starts its sample times over: reading starts at the first frame of the
// new sound, in the first pull that finds a pull's worth of it, with no restart.
TEST_F(PlaythroughAlignerTest, CaptureTimesThatStartOverAreReadFromTheirFirstFrame) {
    captured = 50000;
    capture_(4);
    pull();
    capture_(2);
    pull();
    captured = 7;
    capture_(2);
    const auto woken = pull();
    EXPECT_TRUE(continuous(woken, 7.0f));
    capture_(2);
    EXPECT_TRUE(continuous(pull(), woken.back() + 1));
    EXPECT_FALSE(restarts.requested());
}

// A render clock that jumps (forward: the output skipped cycles; back: the converter handed its pulls from its own
// interpolator back to the device's clock) does not move what is heard: the next pull goes on from the frame after
// the last one heard.
TEST_F(PlaythroughAlignerTest, AJumpOfTheRenderClockNeitherSkipsNorRepeatsSound) {
    for (const double jump : {1000.0, -1000.0}) {
        capture_(4);
        pull();
        capture_(2);
        const auto before = pull();
        rendered += jump;
        capture_(4);
        EXPECT_TRUE(continuous(pull(), before.back() + 1)) << "jump " << jump;
        EXPECT_FALSE(restarts.requested());
    }
}

// Moving the read position while a steady tone plays (a late delivery, then giving the distance back) is heard as
// neither a click nor a gap: the tone's own recurrence holds on every frame to within -60 dB of its amplitude.
TEST_F(PlaythroughAlignerTest, MovesOfTheReadPositionKeepASteadyToneSmooth) {
    // 1 kHz at 44.1 kHz: a period of no whole number of frames, as drift and rate conversion leave it.
    const double w = 2 * std::numbers::pi * 1000.0 / 44100.0;
    constexpr double kAmplitude = 0.5;
    signal = [w](int64_t t) { return float(kAmplitude * std::sin(w * double(t))); };
    std::vector<float> heard;
    capture_(4);
    const auto append = [&](const std::vector<float>& samples) {
        heard.insert(heard.end(), samples.begin(), samples.end());
    };
    append(pull());
    const double steady = aligner->inToOutSampleOffset();
    for (int i = 0; i < 20; ++i) {
        append(pullInStep(steady));
    }
    while (backlog() >= int64_t(kPullFrames - kCaptureFrames)) {
        append(pullInStep(steady));
    }
    capture_(1);
    append(pull()); // some of its frames are not captured yet: read earlier
    ASSERT_GT(aligner->inToOutSampleOffset(), steady);
    for (int64_t frames = 0; frames < PlaythroughAligner::kLateMemoryFrames + 2 * PlaythroughAligner::kTrimWindowFrames;
         frames += kPullFrames) {
        append(pullInStep(steady));
    }
    // Down to what is too little to splice away.
    EXPECT_LT(aligner->inToOutSampleOffset(), steady + kCaptureFrames + PlaythroughAligner::kLeastGiveBack);
    EXPECT_GE(aligner->distanceChanges(), 2u);

    const double recurrence = 2 * std::cos(w);
    double worst = 0;
    for (size_t i = 2; i < heard.size(); ++i) {
        worst = std::max(worst, std::fabs(double(heard[i]) - recurrence * heard[i - 1] + heard[i - 2]));
    }
    EXPECT_LT(20 * std::log10(worst / kAmplitude), -60.0);
}

// Every way the read distance moves while a steady tone plays: a late delivery that leaves a fade's worth of the
// pull's frames (a splice), fewer or none (what was heard goes on, repeated in phase), and giving the widened distance
// back later (spliced). None is heard as a click or a gap, for tones whose period is a whole number of frames and
// those whose period is not.
TEST_F(PlaythroughAlignerTest, EveryMoveOfTheReadDistanceKeepsASteadyToneSmooth) {
    struct Case {
        const char* name;
        double periodFrames;
        int64_t fewest;
        int64_t most;
    };
    constexpr auto kFade = int64_t(PlaythroughAligner::kSpliceFrames);
    enginetest::RealTimeProbe::reset();
    const Case cases[] = {
        {"1 kHz at 44.1 kHz, a fade's worth there", 44.1, kFade, kPullFrames - 1},
        {"1 kHz at 44.1 kHz, too few to fade from", 44.1, 1, kFade - 1},
        {"1 kHz at 44.1 kHz, none there", 44.1, 0, 0},
        {"1 kHz at 48 kHz, a fade's worth there", 48, kFade, kPullFrames - 1},
        {"1 kHz at 48 kHz, none there", 48, 0, 0},
        {"4.7 kHz at 44.1 kHz, none there", 9.37, 0, 0},
        {"600 Hz at 48 kHz, too few to fade from", 80.3, 1, kFade - 1},
    };
    constexpr double kAmplitude = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const double w = 2 * std::numbers::pi / c.periodFrames;
        signal = [w](int64_t t) { return float(kAmplitude * std::sin(w * double(t))); };
        std::vector<float> heard;
        const double steady = pullLate(heard, c.fewest, c.most);
        const double widened = aligner->inToOutSampleOffset();
        EXPECT_GT(widened, steady);
        // Given back in halves, half a minute apart: until it is, within two minutes.
        for (int64_t frames = 0; frames < 4 * PlaythroughAligner::kLateMemoryFrames &&
                                 aligner->inToOutSampleOffset() >= steady + kCaptureFrames;
             frames += kPullFrames) {
            const auto samples = pullInStep(steady);
            heard.insert(heard.end(), samples.begin(), samples.end());
        }
        EXPECT_LT(aligner->inToOutSampleOffset(), steady + kCaptureFrames) << "given back from " << widened - steady;
        EXPECT_GE(aligner->distanceChanges(), 2u);
        EXPECT_LT(worstMissDb(heard, w, kAmplitude), -60.0);
        EXPECT_FALSE(restarts.requested());
    }
    EXPECT_GT(enginetest::RealTimeProbe::windows(), 1000u);
    EXPECT_EQ(enginetest::RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::locks(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::systemCalls(), 0u);
}

// Distance a late delivery took is given back without reading a single frame faster (the pitch stays exact): every
// pull reads whole frames one after another, and the one that gives the distance back goes on from a later frame,
// spliced in.
TEST_F(PlaythroughAlignerTest, GivingDistanceBackSkipsFramesInASpliceAndNeverReadsFaster) {
    std::vector<float> heard;
    const double steady = pullLate(heard, PlaythroughAligner::kSpliceFrames, kPullFrames - 1);
    const double widened = aligner->inToOutSampleOffset();
    ASSERT_GT(widened - steady, double(PlaythroughAligner::kLeastGiveBack));
    int spliced = 0;
    for (int64_t frames = 0; frames < 4 * PlaythroughAligner::kLateMemoryFrames; frames += kPullFrames) {
        const float next = float(aligner->lastReadEnd());
        const auto samples = pullInStep(steady);
        if (continuous(samples, next)) {
            continue;
        }
        const auto from = splicedFrom(samples);
        ASSERT_TRUE(from.has_value()) << "a pull read between frames " << frames;
        EXPECT_GT(*from, next) << "given back, not taken";
        ++spliced;
    }
    EXPECT_GE(spliced, 1);
    EXPECT_LT(aligner->inToOutSampleOffset(), steady + kCaptureFrames);
}

// The output rested and the capture side stored silence meanwhile: the first pull after it reads from the frame the
// sound began at, however far behind the newest one (within the ring), and the next ones follow on.
TEST_F(PlaythroughAlignerTest, AfterARestReadingStartsAtTheSoundThatWokeTheOutput) {
    capture_(4);
    pull();
    capture_(2);
    pull();
    capture_(6); // while the output rests
    const int64_t onset = captured;
    capture_(8);
    aligner->resumeFrom(onset);
    rendered += 20000; // the output's clock started over elsewhere
    const auto woken = pull();
    EXPECT_TRUE(continuous(woken, float(onset)));
    capture_(2);
    EXPECT_TRUE(continuous(pull(), woken.back() + 1));
    EXPECT_EQ(aligner->jumps(), 0u);
    EXPECT_FALSE(restarts.requested());

    // An onset the ring no longer holds: from the oldest frame it does.
    aligner->resumeFrom(onset);
    capture_(kRingFrames / kCaptureFrames + 2);
    const auto oldest = pull();
    int64_t start = 0;
    int64_t end = 0;
    ring.getTimeBounds(start, end);
    EXPECT_TRUE(continuous(oldest, float(start)));
}

// The output stalled for a tenth of a second while the capture side went on: the backlog it left is no jitter to keep
// a margin for, and goes within a second (spliced in phase, so the tone stays smooth), not over minutes of varispeed.
TEST_F(PlaythroughAlignerTest, ABacklogAStalledOutputLeftGoesWithinASecond) {
    startOver(32768);
    enginetest::RealTimeProbe::reset();
    constexpr double kAmplitude = 0.5;
    const double w = 2 * std::numbers::pi / 44.1;
    signal = [w](int64_t t) { return float(kAmplitude * std::sin(w * double(t))); };
    std::vector<float> heard;
    const auto append = [&](const std::vector<float>& samples) {
        heard.insert(heard.end(), samples.begin(), samples.end());
    };
    capture_(4);
    append(pull());
    const double steady = aligner->inToOutSampleOffset();
    for (int i = 0; i < 20; ++i) {
        append(pullInStep(steady));
    }
    constexpr int64_t kStall = 4800;
    append(pullInStep(steady - double(kStall)));
    ASSERT_GE(backlog(), kStall);
    int64_t pulled = kPullFrames;
    for (; pulled < 48000 && backlog() > kStall / 2; pulled += kPullFrames) {
        append(pullInStep(steady - double(kStall)));
    }
    EXPECT_LT(pulled, 48000) << "the backlog is still " << backlog() << " frames";
    for (int i = 0; i < 100; ++i) {
        append(pullInStep(steady - double(kStall)));
    }
    EXPECT_LE(backlog(), int64_t(2 * kCaptureFrames));
    EXPECT_LT(worstMissDb(heard, w, kAmplitude), -60.0);
    EXPECT_EQ(enginetest::RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::locks(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::systemCalls(), 0u);
}

// Non-finite samples captured just before a late delivery (so that the repeat compares them) and while reading goes on
// between frames after it (so that the kernel reads them) reach the output only near where they were captured: the
// aligner's own position stays finite and the output is finite again right after.
TEST_F(PlaythroughAlignerTest, NonFiniteCapturedSamplesLeaveTheOutputFiniteRightAfter) {
    constexpr double kAmplitude = 0.5;
    const double w = 2 * std::numbers::pi / 44.1;
    std::vector<int64_t> bad;
    signal = [&](int64_t t) {
        const bool broken = std::any_of(bad.begin(), bad.end(), [t](int64_t b) { return t >= b && t < b + 3; });
        const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
        return broken ? values[t % 3] : float(kAmplitude * std::sin(w * double(t)));
    };
    std::vector<float> heard;
    bad.push_back(1 + 4 * kCaptureFrames - 100);
    const double steady = pullLate(heard, 0, 0);
    bad.clear();
    // After the repeat, while reading goes on between frames.
    for (int64_t frames = 0; frames < PlaythroughAligner::kLateMemoryFrames + 3 * PlaythroughAligner::kTrimWindowFrames;
         frames += kPullFrames) {
        if (bad.empty() && aligner->readPhase() != 0 && frames > 10 * kPullFrames) {
            bad.push_back(captured + 10);
        }
        const auto samples = pullInStep(steady);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    ASSERT_FALSE(bad.empty()) << "the repeat left reading on whole frames";
    EXPECT_TRUE(std::isfinite(aligner->inToOutSampleOffset()));
    EXPECT_TRUE(std::isfinite(aligner->readPhase()));
    // Each burst is heard at most twice (once more in the repeat), each time spread by the kernel's taps.
    const auto broken = std::count_if(heard.begin(), heard.end(), [](float x) { return !std::isfinite(x); });
    EXPECT_GT(broken, 0);
    EXPECT_LE(broken, 3 * (3 + VarispeedInterpolator::kTaps));
    const std::vector<float> tail(heard.end() - 10 * kPullFrames, heard.end());
    EXPECT_LT(worstMissDb(tail, w, kAmplitude), -60.0);
}

// A distance widened by a late delivery is what the next one as late needs: it stays while late deliveries are
// recent, a window of pulls in step notwithstanding. Half a minute without one, it is given back, in halves, down to
// half a capture buffer more than the least the pulls needed; pulls in step never widen or narrow it.
TEST_F(PlaythroughAlignerTest, DistanceALateDeliveryTookStaysWhileRecentAndGoesAfterAQuietSpell) {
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
    const auto from = splicedFrom(late);
    ASSERT_TRUE(from.has_value());
    EXPECT_LT(*from, next);
    const double widened = aligner->inToOutSampleOffset();
    ASSERT_GE(widened - steady, 2.0 * kCaptureFrames) << "two buffers short, so that one can be given back";
    EXPECT_GE(double(aligner->lateReserve()), widened - steady - PlaythroughAligner::kSpliceSearchFrames);

    // Recent: several windows in step keep it.
    int64_t pulled = 0;
    for (; pulled < 4 * PlaythroughAligner::kTrimWindowFrames; pulled += kPullFrames) {
        EXPECT_NE(pullInStep(steady).front(), -1.0f);
    }
    EXPECT_EQ(aligner->inToOutSampleOffset(), widened);

    // Quiet for long enough: given back, never below half a buffer more than the least it needs.
    int64_t least = std::numeric_limits<int64_t>::max();
    for (; pulled < 4 * PlaythroughAligner::kLateMemoryFrames; pulled += kPullFrames) {
        const auto heard = pullInStep(steady);
        EXPECT_NE(heard.front(), -1.0f);
        least = std::min(least, backlog());
    }
    EXPECT_LE(aligner->inToOutSampleOffset(), steady + kCaptureFrames / 2 + PlaythroughAligner::kSpliceSearchFrames);
    EXPECT_GE(least, int64_t(kCaptureFrames / 2) - 1) << "half a buffer kept";
    EXPECT_GE(aligner->distanceChanges(), 2u);
    EXPECT_EQ(aligner->errorCount(), 0u);
    EXPECT_FALSE(restarts.requested());
}

} // namespace
