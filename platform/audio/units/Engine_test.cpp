/*
 * Tests the audio graph: attaching and connecting nodes, offline rendering, taps, file playback
 * and the choice of output unit. In the offline tests a source writes its own sample time into its
 * samples, so the expected output follows from how many frames were rendered before. The order
 * there is attach, connect, start, then render in slices of at most 1024 frames. Where callbacks
 * arrive on other threads, the tests wait with a ten-second limit, so a lost callback fails the
 * test instead of hanging it.
 */
#include "platform/audio/units/Engine.h"

#include "platform/audio/units/Component.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/OutputUnit.h"
#include "platform/audio/units/PlayerNode.h"
#include "platform/audio/units/SourceNode.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace au {
namespace {

using test::pcm;

// A source block writing 1000 x channel + sample time, and recording the times it was asked for.
struct Ramp {
    std::vector<double> times;
    // The block holds a pointer to this Ramp, so the Ramp must stay in place and outlive the node
    // that renders with it.
    SourceNode::RenderBlock block() {
        return [this](bool* silence, const TimeStamp* time, uint32_t frames, BufferList* out) {
            times.push_back(time->sampleTime);
            for (uint32_t c = 0; c < out->count(); ++c) {
                for (uint32_t i = 0; i < frames; ++i) {
                    // At sample time 3, frame 2 of channel 1 is 1000 + 3 + 2 = 1005. Two sources
                    // rendered at the same time therefore give equal samples.
                    out->floats(c)[i] = float(1000 * c + time->sampleTime + i);
                }
            }
            *silence = false;
            return kNoErr;
        };
    }
};

// Renders one slice and copies out one of its two channels. A failed render gives an empty vector,
// which cannot match expected samples; tests that look for the error itself pass `status`.
std::vector<float> renderOffline(Engine& engine, uint32_t frames, uint32_t channel = 0, OSStatus* status = nullptr) {
    BufferList list(2);
    OSStatus result = engine.renderOffline(frames, list);
    if (status) {
        *status = result;
    }
    if (result != kNoErr) {
        return {};
    }
    return {list.floats(channel), list.floats(channel) + frames};
}

// Connections are left to the tests. `ramp` is declared before `source` because the source's block
// points at it, and members are destroyed in reverse order.
struct OfflineEngine : ::testing::Test {
    Engine engine;
    Ramp ramp;
    std::shared_ptr<SourceNode> source = SourceNode::make(ramp.block(), pcm(48000, 1));
    std::shared_ptr<EngineNode> mixer = EngineNode::makeMixer();
    void SetUp() override {
        ASSERT_EQ(engine.enableManualRenderingMode(pcm(48000, 2), 1024), kNoErr);
        ASSERT_EQ(engine.attach(source), kNoErr);
        ASSERT_EQ(engine.attach(mixer), kNoErr);
    }
};

TEST_F(OfflineEngine, RunsAChainWithANegotiatedFormat) {
    ASSERT_EQ(engine.connect(source, mixer, 0, 0), kNoErr);
    EXPECT_EQ(mixer->inputFormat(0), pcm(48000, 1)); // the source's format, taken over by the mixer's input
    // An explicit format in place of negotiation: one channel enters the mixer and two leave it.
    const StreamDescription stereo = pcm(48000, 2);
    ASSERT_EQ(engine.connect(mixer, engine.outputNode(), 0, 0, &stereo), kNoErr);
    ASSERT_EQ(engine.start(), kNoErr);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(renderOffline(engine, 3), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(renderOffline(engine, 3), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(renderOffline(engine, 3, 1), (std::vector<float>{0, 0, 0})); // a mono source fills channel 0
    // Three slices of 3 frames start at 0, 3 and 6 and leave the engine at 9. The source's last
    // render time is the start of the last slice, not its end.
    EXPECT_EQ(ramp.times, (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(engine.manualRenderingSampleTime(), 9);
    ASSERT_TRUE(source->lastRenderTime());
    EXPECT_EQ(source->lastRenderTime()->sampleTime, 6);

    OSStatus status = kNoErr;
    // One frame over the limit set in SetUp; the request is refused, not cut short.
    renderOffline(engine, 1025, 0, &status);
    EXPECT_EQ(status, kErrTooManyFramesToProcess);
    engine.stop();
    EXPECT_FALSE(source->lastRenderTime());
    renderOffline(engine, 3, 0, &status);
    EXPECT_EQ(status, kErrUninitialized);
}

TEST_F(OfflineEngine, MixersGrowAndDetachedNodesLeaveTheirConnections) {
    auto second = SourceNode::make(ramp.block(), pcm(48000, 1));
    ASSERT_EQ(engine.attach(second), kNoErr);
    // Input 9 is the tenth, so the mixer has to grow; the inputs in between stay unconnected and
    // add nothing to the mix.
    ASSERT_EQ(engine.connect(second, mixer, 0, 9), kNoErr);
    EXPECT_EQ(mixer->numberOfInputs(), 10u);
    ASSERT_EQ(engine.connect(source, mixer, 0, 0), kNoErr);
    ASSERT_EQ(engine.connect(mixer, engine.outputNode(), 0, 0), kNoErr);
    ASSERT_EQ(engine.start(), kNoErr);
    // Both sources play the same ramp, so the mix is 0 + 0 and 1 + 1.
    EXPECT_EQ(renderOffline(engine, 2), (std::vector<float>{0, 2}));

    engine.stop();
    ASSERT_EQ(engine.detach(second), kNoErr);
    EXPECT_FALSE(engine.isAttached(*second));
    // Detaching the output node answers success but leaves it attached.
    ASSERT_EQ(engine.detach(engine.outputNode()), kNoErr);
    EXPECT_TRUE(engine.isAttached(*engine.outputNode()));
    ASSERT_EQ(engine.start(), kNoErr);
    // Sample time runs on across stop and start: two frames came before, so this slice starts at
    // 2. With `second` gone the values are no longer doubled.
    EXPECT_EQ(renderOffline(engine, 2), (std::vector<float>{2, 3}));
}

TEST_F(OfflineEngine, RejectsConnectionsItCannotMake) {
    // Not attached to the engine, which counts as a bad parameter, whereas a bus that does not
    // exist is a bad element.
    auto stranger = EngineNode::makeVarispeed();
    EXPECT_EQ(engine.connect(source, stranger, 0, 0), kErrParam);
    EXPECT_EQ(engine.connect(source, mixer, 1, 0), kErrInvalidElement);
    auto splitter = EngineNode::make(Splitter::kDescription);
    ASSERT_EQ(engine.attach(splitter), kNoErr);
    EXPECT_EQ(engine.connect(source, splitter, 0, 1), kErrInvalidElement); // one input, fixed
    Engine other;
    // The source already belongs to the fixture's engine, so another one refuses it.
    EXPECT_EQ(other.attach(source), kErrParam);
}

TEST(EngineNode, InstantiatesOnAnotherThreadAndHandsTheNodeBack) {
    std::promise<std::pair<std::shared_ptr<EngineNode>, std::thread::id>> answer;
    EngineNode::instantiate(Splitter::kDescription, [&](std::shared_ptr<EngineNode> node, OSStatus status) {
        EXPECT_EQ(status, kNoErr);
        answer.set_value({std::move(node), std::this_thread::get_id()});
    });
    // The callback may have run already; the promise keeps its value until the future is taken.
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [node, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->numberOfOutputs(), 2u);

    std::promise<OSStatus> failure;
    // The callback also runs when no unit can be made, with a null node and the error.
    EngineNode::instantiate({fourcc("aufx"), fourcc("none"), 0, 0, 0},
                            [&](std::shared_ptr<EngineNode> n, OSStatus status) {
                                EXPECT_FALSE(n);
                                failure.set_value(status);
                            });
    auto failed = failure.get_future();
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(failed.get(), kErrBadComponentType);
}

TEST(SourceNode, IsToldApartFromUnitNodes) {
    auto source = SourceNode::make(nullptr);
    EXPECT_TRUE(SourceNode::isSourceNode(*source));
    EXPECT_FALSE(SourceNode::isSourceNode(*EngineNode::makeVarispeed()));
    float rate = 0;
    // Parameter 0 exists on the varispeed's unit but not on the source's, so the status tells the
    // two units apart.
    EXPECT_EQ(EngineNode::makeVarispeed()->audioUnit()->getParameter(0, kScopeGlobal, 0, &rate), kNoErr);
    EXPECT_EQ(source->audioUnit()->getParameter(0, kScopeGlobal, 0, &rate), kErrInvalidParameter);
}

// A tap gathers frames across render slices: 5 x 256 = 1280 frames fill two buffers of 512, and
// the 256 left over are too few for a third.
TEST_F(OfflineEngine, TapsHandOverFullBuffersOffTheRenderThread) {
    // Guards taps and tapThread, which the callback writes on a different thread from the one
    // waiting here.
    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<std::pair<double, float>> taps; // time of the first frame, first sample
    std::thread::id tapThread;
    ASSERT_EQ(source->installTap(0, 512,
                                 [&](const BufferList& buffers, uint32_t frames, const TimeStamp& when) {
                                     std::lock_guard lock(mutex);
                                     EXPECT_EQ(frames, 512u);
                                     tapThread = std::this_thread::get_id();
                                     taps.emplace_back(when.sampleTime, buffers.floats(0)[0]);
                                     delivered.notify_all();
                                 }),
              kNoErr);
    // The bus already has a tap, so a second one is refused.
    EXPECT_EQ(source->installTap(0, 512, [](const BufferList&, uint32_t, const TimeStamp&) {}), kErrParam);
    ASSERT_EQ(engine.connect(source, engine.outputNode(), 0, 0), kNoErr);
    ASSERT_EQ(engine.start(), kNoErr);
    for (int i = 0; i < 5; ++i) {
        renderOffline(engine, 256);
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(delivered.wait_for(lock, std::chrono::seconds(10), [&] { return taps.size() == 2; }));
    EXPECT_EQ(taps[0], (std::pair<double, float>{0, 0}));
    EXPECT_EQ(taps[1], (std::pair<double, float>{512, 512}));
    EXPECT_NE(tapThread, std::this_thread::get_id());
    // The callback takes the same mutex, so it is given up before the tap is removed.
    lock.unlock();
    EXPECT_EQ(source->removeTap(0), kNoErr);
}

// A file of `length` frames whose channel c holds 1000 x c + frame.
class RampFile : public AudioFileReader {
public:
    explicit RampFile(int64_t length) : length_(length) {}
    StreamDescription processingFormat() const override { return pcm(48000, 2); }
    int64_t length() const override { return length_; }
    OSStatus read(int64_t start, uint32_t frames, BufferList& into, uint32_t* framesRead) override {
        // Reads near the end come back short: from frame 990 of 1000, a request for 300 gives 10.
        // The status stays kNoErr and the count tells the caller.
        const uint32_t n = uint32_t(std::min<int64_t>(frames, length_ - start));
        for (uint32_t c = 0; c < into.count(); ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                into.floats(c)[i] = float(1000 * c + start + i);
            }
        }
        *framesRead = n;
        return kNoErr;
    }

private:
    int64_t length_;
};

// Completions are counted in a plain int and checked without waiting, so in offline mode they must
// have run by the time the render or stop() call returns.
TEST_F(OfflineEngine, PlayerNodePlaysScheduledSegments) {
    auto player = PlayerNode::make();
    ASSERT_EQ(engine.attach(player), kNoErr);
    ASSERT_EQ(player->audioUnit()->setStreamFormat(kScopeOutput, 0, pcm(48000, 2)), kNoErr);
    ASSERT_EQ(engine.connect(player, engine.outputNode(), 0, 0), kNoErr);
    auto file = std::make_shared<RampFile>(1000);
    int completions = 0;
    ASSERT_EQ(player->scheduleSegment(file, 100, 300, [&] { ++completions; }), kNoErr);
    ASSERT_EQ(player->scheduleSegment(file, 990, 300, [&] { ++completions; }), kNoErr); // 10 frames are left
    ASSERT_EQ(engine.start(), kNoErr);

    // Rendering before play() uses up none of the schedule: the first sample after play() is still
    // frame 100.
    EXPECT_EQ(renderOffline(engine, 4), (std::vector<float>(4, 0.0f))); // not playing yet
    EXPECT_FALSE(player->isPlaying());
    player->play();
    player->setVolume(0.5f);
    // The segments play back to back, 300 + 10 frames, with silence from index 310. Channel 1 is
    // used because its file values start at 1000 and cannot be mistaken for silence.
    auto out = renderOffline(engine, 512, 1);
    EXPECT_EQ(out[0], 550.0f);   // (1000 + 100) x 0.5
    EXPECT_EQ(out[299], 699.5f); // (1000 + 399) x 0.5
    EXPECT_EQ(out[300], 995.0f); // (1000 + 990) x 0.5
    EXPECT_EQ(out[309], 999.5f);
    EXPECT_EQ(out[310], 0.0f);
    EXPECT_EQ(completions, 2);

    auto nodeTime = player->lastRenderTime();
    ASSERT_TRUE(nodeTime);
    EXPECT_EQ(player->playerTime(*nodeTime)->sampleTime, 0.0); // the player time of that cycle's first frame
    // The previous cycle was 512 frames long, so this one starts at player time 512, however short
    // it is itself.
    renderOffline(engine, 100);
    EXPECT_EQ(player->playerTime(*player->lastRenderTime())->sampleTime, 512.0);

    // No render comes between scheduling and stop(), so this segment is still queued when it is
    // dropped.
    ASSERT_EQ(player->scheduleSegment(file, 0, 1000, [&] { ++completions; }), kNoErr);
    player->stop();
    EXPECT_EQ(completions, 3); // dropped, and told so
    EXPECT_FALSE(player->playerTime(*nodeTime));
    // Playing again does not bring the dropped segment back.
    player->play();
    EXPECT_EQ(renderOffline(engine, 2), (std::vector<float>{0, 0}));
}

TEST(PlayerNode, ReadsAheadOnItsOwnThreadInRealTimeMode) {
    auto player = PlayerNode::make();
    ASSERT_EQ(player->audioUnit()->setStreamFormat(kScopeOutput, 0, pcm(48000, 2)), kNoErr);
    ASSERT_EQ(player->audioUnit()->initialize(), kNoErr);
    std::promise<void> done;
    ASSERT_EQ(player->scheduleSegment(std::make_shared<RampFile>(1000), 0, 600, [&] { done.set_value(); }), kNoErr);
    player->play();
    std::vector<float> played;
    // The reader fills the ring in the background; render until the whole segment has come through (channel 1
    // holds 1000 + frame, so silence before the first frame is told apart from the file).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int cycle = 0; played.size() < 600 && std::chrono::steady_clock::now() < deadline; ++cycle) {
        const auto out = test::renderBus(*player->audioUnit(), 0, 100, 100.0 * cycle);
        for (float s : out[1]) {
            // A cycle that outruns the reader contains zeros; dropping them joins the file's
            // frames across such gaps. At least six cycles of 100 are needed.
            if (s != 0.0f) {
                played.push_back(s);
            }
        }
        std::this_thread::yield();
    }
    ASSERT_EQ(played.size(), 600u);
    for (int i = 0; i < 600; ++i) {
        // The values must run from 1000 to 1599 with no frame lost, repeated or out of order.
        // Floats hold integers of this size exactly.
        ASSERT_EQ(played[i], float(1000 + i)) << i;
    }
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// An output unit standing in for the default device, whose device refuses to start.
class RefusingOutput : public OutputUnit {
public:
    RefusingOutput() : OutputUnit({kTypeOutput, fourcc("def "), kManufacturerApple, 0, 0}, 1, 1) {}
    OSStatus start() override { return -66680; }
};

TEST(Engine, UsesTheDefaultDeviceOutputAndReportsItsStartFailure) {
    // While this is registered, a new engine picks it as its output unit. It is unregistered at
    // the end so that later engines do not get it.
    const Component* component =
        Component::registerClass({kTypeOutput, fourcc("def "), kManufacturerApple, 0, 0}, "DefaultOutput", 1,
                                 [](const ComponentDescription&) { return std::make_unique<RefusingOutput>(); });
    {
        // The inner block destroys this engine, and its hold on the refusing unit, before the
        // component is unregistered.
        Engine engine;
        EXPECT_EQ(engine.outputNode()->audioUnit()->componentDescription().componentSubType, fourcc("def "));
        EXPECT_EQ(engine.start(), -66680);
        EXPECT_FALSE(engine.isRunning());
    }
    Component::unregisterClass(component);
    Engine engine;
    EXPECT_EQ(engine.outputNode()->audioUnit()->componentDescription().componentSubType, fourcc("genr"));
}

} // namespace
} // namespace au
