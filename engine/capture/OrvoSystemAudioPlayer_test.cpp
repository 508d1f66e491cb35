/*
 * Plays known signals into a simulated virtual device, or through a process tap or a shared ring,
 * lets the player carry them through its effect chain, and checks what a recording of the
 * simulated speakers holds. The signals are triangle ramps, constants or tones whose value at a
 * frame is known, so a recording alone shows delay, gain, gaps and pitch. Simulated device time
 * moves when a test calls advance or runCycles; what the player posts to the main thread arrives
 * when the test turns the main loop or asks for delivery. A typical test therefore prepares, waits
 * for the completion, plays, advances, and only then looks at results. Other tests count
 * allocations, locks and system calls made inside the I/O cycles.
 */
#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/capture/OrvoFormatConverter.h"
#include "engine/capture/testsupport/PlaythroughDevices.h"
#include "engine/capture/testsupport/SharedRingWriter.h"
#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/effects/LTOrvo3DEffect.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/hal/sim/DeviceIO.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace {

using enginetest::ChainHarness;

// Lags are known only modulo this period: at 48 kHz it lasts about 0.21 s, and a delay of 9973
// frames would look like none.
constexpr uint32_t kPeriod = 9973;

// A triangle that repeats only after kPeriod frames, so that a recording can be matched to its source frame by frame;
// without jumps, so that resampling does not ring.
float rampAt(int64_t frame, float level) {
    // The remainder is taken twice because % keeps the sign of a negative frame, which comes up
    // whenever a lag exceeds the frame index: -1 gives -1, then 9972, the last frame of the
    // period. The result rises from 0 to `level` at half the period and falls back, so it is never
    // negative.
    const float phase = float(((frame % kPeriod) + kPeriod) % kPeriod) / float(kPeriod);
    return level * (1.0f - std::fabs(2.0f * phase - 1.0f));
}

// One period is stored and has to repeat, since the tests match windows of 48000 frames, almost
// five periods, against rampAt.
hal::Signal ramp(float level) {
    std::vector<float> samples(kPeriod);
    for (uint32_t i = 0; i < kPeriod; ++i) {
        samples[i] = rampAt(i, level);
    }
    return hal::Signal::samples(std::move(samples), true);
}

// Frames next to the triangle's corners, which resampling rounds.
bool nearWrap(int64_t frame) {
    // With half the period at 4986, this leaves out phases 0 to 63 and 9910 to 9972 around the
    // trough, and 4923 to 5049 around the peak.
    const int64_t phase = ((frame % kPeriod) + kPeriod) % kPeriod;
    return phase < 64 || phase > int64_t(kPeriod) - 64 || std::abs(phase - int64_t(kPeriod) / 2) < 64;
}

// The lag at which `recorded` follows `gain` × the ramp of `level` over its last `window` frames, every frame away
// from the wraps within 0.002; nullopt when no single lag explains them (a gap, a jump, a wrong gain).
std::optional<int64_t> constantLag(const std::vector<float>& recorded, float level, float gain, size_t window) {
    if (recorded.size() < window + 1) {
        return std::nullopt;
    }
    // Only the end of the recording is matched, so the start of playback, before the chain has
    // settled, does not count.
    const size_t from = recorded.size() - window;
    int64_t best = -1;
    double bestError = 1e30;
    // First pass: each whole-frame lag of one period is scored on every 101st frame, about 475
    // points for a window of 48000, and a lag is dropped as soon as its error reaches the best so
    // far. This keeps the search over 9973 lags affordable; it only picks the candidate and proves
    // nothing about the frames between the points.
    for (int64_t lag = 0; lag < int64_t(kPeriod); ++lag) {
        double error = 0;
        for (size_t i = from; i < recorded.size() && error < bestError; i += 101) {
            if (!nearWrap(int64_t(i) - lag)) {
                error += std::fabs(recorded[i] - gain * rampAt(int64_t(i) - lag, level));
            }
        }
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    // Second pass: the chosen lag must explain each frame of the window. At level 0.8 and gain 0.5
    // the ramp moves about 0.00008 a frame, so 0.002 leaves room for interpolation and a sub-frame
    // delay, while a break of a few dozen frames or a wrong gain exceeds it.
    for (size_t i = from; i < recorded.size(); ++i) {
        const int64_t frame = int64_t(i) - best;
        if (!nearWrap(frame) && std::fabs(recorded[i] - gain * rampAt(frame, level)) >= 2e-3f) {
            return std::nullopt;
        }
    }
    return best;
}

// Holds one player between a simulated virtual device and simulated speakers. SetUp makes the
// devices but no player: each test makes its own, through prepare() or by hand when it needs other
// options, and TearDown stops whichever one is left.
class SystemAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsp::registerProcessingUnits();
        const capturetest::PlaythroughDevices devices = capturetest::addPlaythroughDevices(*harness.sim);
        virtualDevice = devices.virtualDevice;
        speakers = devices.speakers;
        // The channels get different levels so that swapped or mixed channels show up as a wrong
        // gain, for which constantLag finds no lag.
        harness.sim->setInputSignals(virtualDevice, {ramp(0.8f), ramp(0.4f)});
        ChainHarness::drain();
    }
    // The player is stopped and released before the last drain, so work it has posted to the main
    // loop runs while the harness and its devices still exist. Tests that have already reset the
    // player leave nothing to stop here.
    void TearDown() override {
        if (player) {
            player->stop();
            player.reset();
        }
        ChainHarness::drain();
    }

    // The options are set before prepareWithEffects. The completion writes to a local variable, so
    // the main loop is turned here until it has come; should it not come, the result is nullopt,
    // which fails the callers' comparison with 0.
    std::optional<int32_t> prepare(bool tap = false, bool syncFix = false) {
        player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, tap, false);
        player->setEnableBluetoothSyncFix(syncFix);
        player->setHasT2SecurityChip(false);
        std::optional<int32_t> result;
        player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        return result;
    }
    // Plays, makes the change, and expects exactly one restart request to reach the owner.
    void expectOneRestartAfter(const std::function<void()>& change) {
        // A failed assertion returns from this helper only, not from the test that called it.
        ASSERT_EQ(prepare(), 0);
        int errors = 0;
        // A restart request arrives without an error value; a removed device, by contrast, arrives
        // with one.
        player->informError([&](std::optional<fnd::Error> error) {
            EXPECT_FALSE(error.has_value());
            ++errors;
        });
        playFor(0.2);
        change();
        // The clocks go on after the change so that the devices run cycles in their new state
        // before the main loop is turned.
        harness.sim->advance(0.1);
        ChainHarness::runUntil([&] { return errors > 0; });
        // The wait ends at the first report; this further turn lets a second one arrive and be
        // counted, so that the check for exactly one means something.
        ChainHarness::drain();
        EXPECT_EQ(errors, 1);
        // Once the owner has been told, the request is no longer pending.
        EXPECT_FALSE(player->restartRequested());
    }
    // Also serves to resume after a pause, since it calls play() each time.
    void playFor(double seconds) {
        player->play();
        harness.sim->advance(seconds);
    }

    // Declared first and therefore destroyed last, after the player that uses its devices.
    ChainHarness harness;
    hal::ObjectID virtualDevice = 0;
    hal::ObjectID speakers = 0;
    std::shared_ptr<OrvoSystemAudioPlayer> player;
};

TEST_F(SystemAudioPlayerTest, DeviceInputPlaysTheCapturedMixThroughTheEffectsWithoutGaps) {
    ASSERT_EQ(prepare(), 0);
    ASSERT_TRUE(player->ringBuffer());
    // 96 × 512 is 49152 frames, and the next power of two is 65536.
    EXPECT_EQ(player->ringBuffer()->capacityFrames(), 65536u) << "96 buffers of 512, to a power of two";
    // The recording has room for three seconds but only two are played. The checks below use the
    // last 48000 frames, so the first second is left for the chain to start.
    auto recording = harness.sim->startRecording(speakers, 48000 * 3);
    playFor(2.0);
    const auto left = recording->channel(0);
    const auto right = recording->channel(1);
    const auto lagLeft = constantLag(left, 0.8f, 0.5f, 48000);
    const auto lagRight = constantLag(right, 0.4f, 0.5f, 48000);
    ASSERT_TRUE(lagLeft.has_value());
    ASSERT_TRUE(lagRight.has_value());
    // Equal lags mean that the two channels stay aligned all the way through the ring and the
    // chain.
    EXPECT_EQ(*lagLeft, *lagRight);
    EXPECT_EQ(player->errorCount(), 0u);
    EXPECT_FALSE(player->restartRequested());
}

TEST_F(SystemAudioPlayerTest, TheProcessTapPlaysTwoApplicationsMixThroughTheEffects) {
    fnd::test::TemporaryHome home("orvo-player-tap");
    const hal::ObjectID first = harness.sim->addProcess(501, "com.example.first");
    const hal::ObjectID second = harness.sim->addProcess(502, "com.example.second");
    // The triangle scales with its level, so ramps of 0.3 and 0.2 in step add up to one ramp of
    // 0.5, and constantLag can match the mix as a single signal. Were the applications also heard
    // directly, the gain of 0.5 would no longer fit.
    harness.sim->playProcess(first, speakers, {ramp(0.3f), ramp(0.3f)});
    harness.sim->playProcess(second, speakers, {ramp(0.2f), ramp(0.2f)});
    ChainHarness::drain();
    ASSERT_EQ(prepare(true), 0);
    EXPECT_TRUE(player->ringBuffer()->interleavedSource);
    EXPECT_EQ(player->ringBuffer()->channelCount(), 2);
    EXPECT_EQ(player->getAudioProcessInfo().size(), 2u);
    auto recording = harness.sim->startRecording(speakers, 48000 * 3);
    playFor(2.0);
    // The applications are silent on the speakers while tapped: what plays there is the processed mix.
    const auto lag = constantLag(recording->channel(0), 0.5f, 0.5f, 48000);
    EXPECT_TRUE(lag.has_value());
    EXPECT_FALSE(player->restartRequested());
    // Done here and not left to TearDown, because `home` goes out of scope at the end of the test
    // body, before TearDown runs.
    player->stop();
    player.reset();
    fnd::UserDefaults::resetStandardUserDefaults();
}

using capture_testsupport::SharedRingWriter;
constexpr const char* kRingPrefix = "/orvo-player-ring-";

// What the shared ring's writer plays: a ramp per channel at `levels`, or a tone of `toneHz` at the ring's rate.
SharedRingWriter::Frame rampsOrTone(std::vector<float> levels, double toneHz = 0) {
    // The lambda is mutable because the tone's phase lives in it from one frame to the next. A
    // ramp depends on `position` alone, while the tone depends on how many frames were asked for
    // before. `levels` is read only when `toneHz` is 0, so tone callers may pass it empty; ramp
    // callers must give two levels.
    return [levels = std::move(levels), toneHz, phase = 0.0](int64_t position, double rate, float* frame) mutable {
        for (uint32_t c = 0; c < 2; ++c) {
            frame[c] = toneHz > 0 ? 0.5f * float(std::sin(phase)) : rampAt(position, levels[c]);
        }
        // The phase moves on by the step for the current rate: 1000 Hz takes about 0.142 rad a
        // frame at 44100 and 0.065 at 96000. A rate change thus alters the step without a jump in
        // the wave. The fmod keeps the phase small, so precision does not fade over a long run.
        phase = std::fmod(phase + 2 * M_PI * toneHz / rate, 2 * M_PI);
    };
}

// The frequency of the last `window` frames of a recording at `rate`, from its upward zero crossings; 0 when they
// are too quiet to tell.
double toneFrequency(const std::vector<float>& recorded, size_t window, double rate) {
    if (recorded.size() < window) {
        return 0;
    }
    const size_t from = recorded.size() - window;
    float peak = 0;
    size_t first = 0;
    size_t last = 0;
    size_t crossings = 0;
    // Starts one frame into the window because each step compares a frame with the one before it.
    for (size_t i = from + 1; i < recorded.size(); ++i) {
        peak = std::max(peak, std::fabs(recorded[i]));
        if (recorded[i - 1] < 0 && recorded[i] >= 0) {
            first = crossings == 0 ? i : first;
            last = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 whole periods, so the frequency comes from the distance between
    // the first and the last. At 48 kHz a 1000 Hz tone crosses every 48 frames: 250 crossings span
    // 249 × 48 = 11952 frames, and 249 × 48000 / 11952 is 1000. The peak limit keeps faint residue
    // from being read as a tone, and two crossings are needed to avoid dividing by zero.
    return peak > 0.05f && crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

TEST_F(SystemAudioPlayerTest, TheSharedRingIsReadAtAFixedDistanceBehindTheDevice) {
    // The writer is made before the player, so that the device already has a ring when the player
    // is prepared.
    SharedRingWriter writer(*harness.sim, virtualDevice, kRingPrefix, rampsOrTone({0.8f, 0.4f}));
    // Made by hand because prepare() asks for no shared ring; the last argument does.
    player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, false, true);
    std::optional<int32_t> result;
    player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
    ChainHarness::runUntil([&] { return result.has_value(); });
    ASSERT_EQ(result, 0);
    auto recording = harness.sim->startRecording(speakers, 48000 * 3);
    playFor(2.0);
    // A single lag over a whole second is what shows the distance is fixed: a reader drifting or
    // jumping against the writer would match no single lag.
    const auto lagLeft = constantLag(recording->channel(0), 0.8f, 0.5f, 48000);
    const auto lagRight = constantLag(recording->channel(1), 0.4f, 0.5f, 48000);
    ASSERT_TRUE(lagLeft.has_value());
    ASSERT_TRUE(lagRight.has_value());
    EXPECT_EQ(*lagLeft, *lagRight);
}

// Returns a player already prepared on the shared ring but not yet playing. The status is checked
// with EXPECT because ASSERT cannot be used in a function that returns a value, so callers get the
// player even when preparing failed.
std::shared_ptr<OrvoSystemAudioPlayer> makeSharedRingPlayer(hal::ObjectID capture, hal::ObjectID output) {
    auto player = OrvoSystemAudioPlayer::initWithInputDevice(capture, output, false, true);
    player->setUseCaptureDeviceSampleRate(true); // as the owner does
    std::optional<int32_t> result;
    player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
    ChainHarness::runUntil([&] { return result.has_value(); });
    EXPECT_EQ(result, 0);
    return player;
}

// The device stops writing when its last client stops: what it wrote last must not play on.
TEST_F(SystemAudioPlayerTest, TheSharedRingFallsSilentWhenTheDeviceStopsWriting) {
    SharedRingWriter writer(*harness.sim, virtualDevice, kRingPrefix, rampsOrTone({}, 1000));
    player = makeSharedRingPlayer(virtualDevice, speakers);
    auto recording = harness.sim->startRecording(speakers, 48000 * 4);
    playFor(1.0);
    // Shows that the tone was really playing, without which the silence found later would prove
    // nothing.
    EXPECT_NEAR(toneFrequency(recording->channel(0), 12000, 48000), 1000, 10);
    writer.setWriting(false);
    // With the second played before, this makes 3.5 s. The last two are examined, which gives the
    // player half a second after the writer stops to fall silent.
    harness.sim->advance(2.5);
    const auto left = recording->channel(0);
    ASSERT_GT(left.size(), 48000u * 3);
    float peak = 0;
    for (size_t i = left.size() - 48000 * 2; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
    }
    // Exactly zero: old ring contents played on, even faintly, would fail.
    EXPECT_EQ(peak, 0.0f);
}

// Every capture-rate change makes a new ring at the new rate; playthrough is rebuilt (here by the test, as the owner
// does on the error callback) and the tone keeps its pitch on the speakers.
TEST_F(SystemAudioPlayerTest, TheSharedRingKeepsItsPitchThroughCaptureRateChanges) {
    SharedRingWriter writer(*harness.sim, virtualDevice, kRingPrefix, rampsOrTone({}, 1000));
    // Indexed by the change number modulo 5, so the order is 96000, 32000, 48000, 88200, 44100,
    // four times over. No rate follows itself, so each step is a real change.
    const double rates[] = {44100, 96000, 32000, 48000, 88200};
    int errors = 0;
    // The old player is stopped before its successor is prepared, but is released only when the
    // assignment replaces it. `errors` counts across the players, which is why it is compared with
    // the number of the change.
    const auto rebuild = [&] {
        if (player) {
            player->stop();
        }
        player = makeSharedRingPlayer(virtualDevice, speakers);
        player->informError([&](std::optional<fnd::Error>) { ++errors; });
        player->play();
    };
    rebuild();
    harness.sim->advance(0.5);
    for (int change = 1; change <= 20; ++change) {
        const double rate = rates[change % std::size(rates)];
        SCOPED_TRACE(testing::Message() << "change " << change << " to " << rate);
        // The device's format changes first and the ring is then made anew at the same rate, so
        // that both agree by the time playthrough is rebuilt.
        harness.sim->setStreamFormat(virtualDevice, hal::kAudioObjectPropertyScopeInput, rate, 2);
        ASSERT_TRUE(writer.recreate(rate));
        ASSERT_TRUE(ChainHarness::runUntil([&] { return errors == change; })) << "the change was followed";
        rebuild();
        auto recording = harness.sim->startRecording(speakers, 48000);
        // Gives 28800 frames, of which the last 12000 are measured; the first 0.35 s are left for
        // the new player to settle. Played at the wrong rate the tone would be far off: 1000 Hz
        // written at 96000 and read as 48000 comes out at 500.
        harness.sim->advance(0.6);
        EXPECT_NEAR(toneFrequency(recording->channel(0), 12000, 48000), 1000, 10);
    }
}

// A 3D effect that only records whether capture told it it runs through a process tap.
class TapFlagRecorder : public LTOrvo3DEffect {
public:
    // Borrows the test gain's description, so that the chain has a unit it can build for this
    // effect.
    TapFlagRecorder() : LTOrvo3DEffect(enginetest::kTestGainDescription) {}
    bool supports3D() const override { return true; }
    void setUseTapBasedUnit(bool value) override { told = value; }
    // Stays empty when the setter is never called, which is different from being told false.
    std::optional<bool> told;
};

TEST_F(SystemAudioPlayerTest, OnlyTheFirst3DEffectLearnsHowCaptureRuns) {
    fnd::test::TemporaryHome home("orvo-player-tap-flag");
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "process tap" : "device input");
        auto first = std::make_shared<TapFlagRecorder>();
        auto second = std::make_shared<TapFlagRecorder>();
        player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, tap, false);
        player->setHasT2SecurityChip(false);
        std::optional<int32_t> result;
        // The gain in front shows that the choice goes by 3D support and not by the place in the
        // list.
        player->prepareWithEffects({enginetest::TestEffect::gain(0.5f), first, second},
                                   [&](int32_t status) { result = status; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        // For device input this expects an explicit false, not an effect that was left alone.
        EXPECT_EQ(first->told, std::optional<bool>(tap));
        EXPECT_FALSE(second->told.has_value());
        // Each pass ends with its player gone and the main loop turned, so the next one starts
        // with nothing left over.
        player->stop();
        player.reset();
        ChainHarness::drain();
    }
}

TEST_F(SystemAudioPlayerTest, ASecondPreparationChangesNothing) {
    ASSERT_EQ(prepare(), 0);
    const auto chain = player->audioSystem();
    std::optional<int32_t> again;
    player->prepareWithEffects({}, [&](int32_t status) { again = status; });
    // The answer is there without turning the main loop: a player already prepared completes
    // inside the call. The empty effect list is not applied either, as the chain is still the same
    // object.
    EXPECT_EQ(again, 0);
    EXPECT_EQ(player->audioSystem(), chain);
}

TEST_F(SystemAudioPlayerTest, ACapturerThatFailsLeavesThePlayerUnpreparedForARetry) {
    // This id belongs to neither of the fixture's devices, so the capture side has nothing to
    // open.
    player = OrvoSystemAudioPlayer::initWithInputDevice(424242, speakers, false, false);
    std::optional<int32_t> result;
    player->prepareWithEffects({}, [&](int32_t status) { result = status; });
    // Checked without turning the main loop, since this failure is reported before
    // prepareWithEffects returns.
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(*result, 0);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_FALSE(player->ringBuffer());
}

TEST_F(SystemAudioPlayerTest, StopBeforeTheChainIsReadyStillReportsButBuildsNoRing) {
    player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, false, false);
    std::optional<int32_t> result;
    player->prepareWithEffects({}, [&](int32_t status) { result = status; });
    // Comes between the request and its completion. The owner still gets an answer, but the rest
    // of the preparation is given up; the value of the answer is left open here.
    player->stop();
    ChainHarness::runUntil([&] { return result.has_value(); });
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(player->ringBuffer());
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusCompleted);
}

TEST_F(SystemAudioPlayerTest, PauseAndPlayResumeTheChainAndTheCapture) {
    ASSERT_EQ(prepare(), 0);
    auto recording = harness.sim->startRecording(speakers, 48000 * 4);
    playFor(0.5);
    player->pause();
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPaused);
    // The devices go on running while the player is paused, so capture and output have to find
    // each other again on resuming.
    harness.sim->advance(0.2);
    playFor(1.0);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPlaying);
    EXPECT_TRUE(player->audioSystem()->audioEngine()->isRunning());
    // Only the last 0.2 s are matched: the lag after resuming may differ from the one before, but
    // it has to be constant again.
    EXPECT_TRUE(constantLag(recording->channel(0), 0.8f, 0.5f, 9600).has_value());
}

TEST_F(SystemAudioPlayerTest, PlainModeFollowsAFastCaptureClock) {
    // A scalar 0.0002 away from 1 shifts the capture clock by 9.6 frames a second at 48 kHz, or
    // 5760 frames over the ten minutes below. A player that kept its rate at 1 would let the
    // reader drift by that much against the writer.
    for (const double scalar : {1.0002, 0.9998}) {
        harness.sim->setRateScalar(virtualDevice, scalar);
        ASSERT_EQ(prepare(), 0);
        player->play();
        for (int second = 0; second < 600; ++second) {
            harness.sim->advance(1.0);
            ASSERT_FALSE(player->restartRequested()) << "scalar " << scalar << " second " << second;
        }
        // The rate has to settle on the clock ratio itself; merely surviving the ten minutes is
        // not enough.
        EXPECT_NEAR(player->currentRate(), scalar, 1e-6);
        player->stop();
        player.reset();
    }
}

TEST_F(SystemAudioPlayerTest, TheSynchronisationFixKeepsTheRateInsideItsBounds) {
    for (const double scalar : {1.0002, 0.9998}) {
        harness.sim->setRateScalar(virtualDevice, scalar);
        ASSERT_EQ(prepare(false, true), 0);
        player->play();
        player->stopComputeVarispeedRate(); // driven by simulated time below
        // 6000 ticks of 0.1 s are ten minutes of device time. The bounds are checked after each
        // tick, so a brief excursion fails as well.
        for (int tick = 0; tick < 6000; ++tick) {
            harness.sim->advance(0.1);
            player->computeVarispeedRate();
            ASSERT_GE(player->currentRate(), 0.998f);
            ASSERT_LE(player->currentRate(), 1.002f);
        }
        // How far the reader is behind the newest input: the output time moved by the sample
        // offset, less the safety offset, gives the read position. The controller's target for
        // this distance is the safety offset.
        const double distance = player->lastInputSampleTime() -
                                (player->lastOutputSampleTime() + player->sampleOffset() - player->safetyOffset());
        // A quarter of the 65536-frame ring, on either side of the target.
        EXPECT_LT(std::fabs(distance - player->safetyOffset()), 16384) << "the reader stays inside the ring";
        player->stop();
        player.reset();
    }
}

TEST_F(SystemAudioPlayerTest, TheControllerHoldsAtTheTargetAndClimbsWhenTheReaderLags) {
    ASSERT_EQ(prepare(false, true), 0);
    // The test neither plays nor advances, so no device cycle overwrites the times set by hand.
    // The distance is 5000 - (5000 + 0 - 1000) = 1000, equal to the safety offset, so the error is
    // 0.
    player->setSafetyOffset(1000);
    player->setSampleOffset(0);
    player->setLastOutputSampleTime(5000);
    player->setLastInputSampleTime(5000);
    player->computeVarispeedRate();
    EXPECT_FLOAT_EQ(player->currentRate(), 1.0f) << "a distance equal to the target keeps the rate";
    // 10 % more distance than the target, until the history holds nothing else.
    player->setLastInputSampleTime(5100);
    for (int tick = 0; tick < 10; ++tick) {
        player->computeVarispeedRate();
    }
    // The distance is now 5100 - 4000 = 1100, and the error is 1 - 1000 / 1100, about 0.091.
    EXPECT_NEAR(player->prevError(), 1.0 - 1000.0 / 1100.0, 1e-9);
    const float before = player->currentRate();
    player->computeVarispeedRate();
    // With a steady error, one tick adds 0.0001 × 0.091, about 0.000009, to the rate. The
    // tolerance is that wide because neighbouring floats near 1 lie about 0.0000001 apart.
    EXPECT_NEAR(player->currentRate() - before, 0.0001 * (1.0 - 1000.0 / 1100.0), 2e-7);
    // At that step some 220 ticks cover the 0.002 up to the limit. The remaining ones show that
    // the rate stays there and does not climb on.
    for (int tick = 0; tick < 5000; ++tick) {
        player->computeVarispeedRate();
    }
    EXPECT_FLOAT_EQ(player->currentRate(), 1.002f);
}

TEST_F(SystemAudioPlayerTest, SilenceIsReportedOnceAfterTheToleranceAndSoundEndsIt) {
    harness.sim->setInputSignals(virtualDevice, {hal::Signal::constant(0.0f), hal::Signal::constant(0.0f)});
    ASSERT_EQ(prepare(), 0);
    int silentAudio = 0;
    int silentSamples = 0;
    int nonSilent = 0;
    // One second, against which the number of buffers below is chosen.
    player->setSilenceDurationTolerance(1.0f);
    player->informSilentAudio([&](bool) { ++silentAudio; });
    player->informSilentAudioSample([&](bool) { ++silentSamples; });
    player->registerNonSilentAudioSampleCallback([&] { ++nonSilent; });
    // 94 buffers of 512 frames are just over a second at 48 kHz.
    // The callbacks run on the main thread, when it takes what the capture thread found.
    player->play();
    // 93 buffers are 47616 frames, or 0.992 s, just short of the tolerance. There is already one
    // sample report for each buffer, but no report of silence.
    harness.sim->runCycles(virtualDevice, 93);
    player->deliverAudioThreadFindings();
    EXPECT_EQ(silentAudio, 0);
    EXPECT_EQ(silentSamples, 93);
    harness.sim->runCycles(virtualDevice, 1);
    EXPECT_EQ(silentAudio, 0) << "not on the capture thread";
    player->deliverAudioThreadFindings();
    EXPECT_EQ(silentAudio, 1);
    EXPECT_EQ(silentSamples, 94);
    EXPECT_DOUBLE_EQ(player->silenceDuration(), 0.0) << "counting starts again";
    // Two more silent buffers start a new count, so that the sound after them has something to
    // end.
    harness.sim->runCycles(virtualDevice, 2);
    harness.sim->setInputSignals(virtualDevice, {hal::Signal::constant(-0.25f), hal::Signal::constant(-0.25f)});
    harness.sim->runCycles(virtualDevice, 1);
    player->deliverAudioThreadFindings();
    // A test for samples above zero, without taking the magnitude, would miss this signal.
    EXPECT_EQ(nonSilent, 1) << "negative samples are sound";
    EXPECT_DOUBLE_EQ(player->silenceDuration(), 0.0);
}

TEST_F(SystemAudioPlayerTest, PlayedAudioReachesTheOwnerOnlyThroughTheMainThread) {
    harness.sim->setInputSignals(virtualDevice, {hal::Signal::constant(0.25f), hal::Signal::constant(0.25f)});
    ASSERT_EQ(prepare(), 0);
    size_t frames = 0;
    float last = 0;
    player->didPlayAudio([&](const au::BufferList& list) {
        frames += list[0].dataByteSize / sizeof(float);
        last = list[0].floats()[list[0].dataByteSize / sizeof(float) - 1];
    });
    player->play();
    // Only the speakers run here, so the blocks are counted but need not hold captured sound yet.
    harness.sim->runCycles(speakers, 8);
    EXPECT_EQ(frames, 0u) << "never on the render thread";
    player->deliverAudioThreadFindings();
    // Nothing is lost or repeated on the way to the main thread: eight cycles of 512 frames,
    // counted in the first buffer of each list.
    EXPECT_EQ(frames, 8u * 512u);
    // Both devices now run, so the captured constant gets through the chain. Taking the findings
    // every 0.05 s follows the way an owner would collect them while playing.
    for (int i = 0; i < 10; ++i) {
        harness.sim->advance(0.05);
        player->deliverAudioThreadFindings();
    }
    EXPECT_NE(last, 0.0f) << "the blocks carry what was played";
}

// Idle: a second of sound, then silence. Seconds later the output stops (the program and the real sink may sleep)
// while the player stays playing; the next sound starts it again, heard whole from its first sample, and the audio
// threads made no system call but the one each change took. Disabled while the player keeps its output rendering
// through quiet (see OrvoSystemAudioPlayer::restsOutput): woken on the desktop's servers, it lost the next sound.
TEST_F(SystemAudioPlayerTest, DISABLED_TheOutputRestsWithoutSoundAndWakesForItsFirstSample) {
    using enginetest::RealTimeProbe;
    struct Windows {
        Windows() { hal::DeviceIO::setCycleHooks(&RealTimeProbe::begin, &RealTimeProbe::end); }
        // Removes the hooks on each way out of the test, including the early return of a failed
        // assertion.
        ~Windows() { hal::DeviceIO::setCycleHooks(nullptr, nullptr); }
    } windows;
    constexpr double kRate = 48000;
    constexpr double kBeepAt = 9.0;
    constexpr size_t kBeepFrames = 14400;
    // Starts 2000 frames into the ramp, where it is already at about 0.32. The first sample is
    // therefore clearly audible, and a cut start can be told from a quiet one.
    const auto beepAt = [](size_t i) { return rampAt(int64_t(i) + 2000, 0.8f); };
    std::vector<float> script(size_t(kRate), 0.0f);
    for (size_t i = 0; i < script.size(); ++i) {
        script[i] = rampAt(int64_t(i), 0.8f);
    }
    // Fills up with silence to the ninth second, where the beep is appended.
    script.resize(size_t(kBeepAt * kRate), 0.0f);
    for (size_t i = 0; i < kBeepFrames; ++i) {
        script.push_back(beepAt(i));
    }
    harness.sim->setInputSignals(virtualDevice, {hal::Signal::samples(script), hal::Signal::samples(script)});
    ASSERT_EQ(prepare(), 0);
    RealTimeProbe::reset();
    player->play();
    // Steps of a tenth of a second, each followed by what the main thread does between them.
    double now = 0;
    const auto step = [&](double seconds) {
        harness.sim->advance(seconds);
        now += seconds;
        ChainHarness::drain();
    };
    while (!player->isOutputResting() && now < 8) {
        step(0.1);
    }
    ASSERT_TRUE(player->isOutputResting()) << "still rendering silence";
    // The sound ends at one second, so the output may not rest before the quiet time has passed
    // since then. The upper bound allows for steps of 0.1 s and the delay through the chain.
    EXPECT_GE(now, 1 + OutputRest::kQuietSeconds);
    EXPECT_LE(now, 1 + OutputRest::kQuietSeconds + 0.3);
    EXPECT_FALSE(harness.sim->isRunning(speakers)) << "nothing keeps the output device running";
    const uint64_t cycles = harness.sim->cycleCount(speakers);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPlaying);
    EXPECT_EQ(RealTimeProbe::systemCalls(), 1u) << "the render thread's one word";

    auto recording = harness.sim->startRecording(speakers, size_t(2 * kRate));
    // Stops near the beep, so that the fine steps of 5 ms below can time the waking; steps of 0.1
    // s would be too coarse for the bound of 30 ms.
    while (now < kBeepAt - 0.05) {
        step(0.1);
    }
    EXPECT_EQ(harness.sim->cycleCount(speakers), cycles) << "no output cycle while resting";
    while (player->isOutputResting() && now < kBeepAt + 0.5) {
        step(0.005);
    }
    ASSERT_FALSE(player->isOutputResting());
    EXPECT_LE(now, kBeepAt + 0.03) << "woken by the first buffer of sound";
    EXPECT_TRUE(harness.sim->isRunning(speakers));
    // Longer than the beep's 0.3 s, so that it has come out whole before it is compared.
    step(0.5);
    EXPECT_EQ(RealTimeProbe::systemCalls(), 2u) << "and the capture thread's one";
    EXPECT_EQ(RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(RealTimeProbe::locks(), 0u);

    // The beep, whole from its first sample, at the chain's gain.
    const std::vector<float> heard = recording->channel(0);
    size_t first = 0;
    // Finds the first sample that is not silent, since the delay from capture to speakers is not
    // known here.
    while (first < heard.size() && std::fabs(heard[first]) <= 1e-6f) {
        ++first;
    }
    ASSERT_LT(first + kBeepFrames, heard.size()) << "the beep did not come out whole";
    for (size_t i = 0; i < kBeepFrames; ++i) {
        // The ramp moves about 0.00008 a frame at this gain, so a start cut by a few dozen frames
        // shifts the comparison beyond the tolerance.
        ASSERT_NEAR(heard[first + i], 0.5f * beepAt(i), 2e-3f) << "frame " << i << " of the beep";
    }
    EXPECT_FALSE(player->restartRequested());

    // Silence again: the output rests again.
    while (!player->isOutputResting() && now < kBeepAt + 7) {
        step(0.1);
    }
    EXPECT_TRUE(player->isOutputResting());
    EXPECT_FALSE(player->restartRequested());
}

TEST_F(SystemAudioPlayerTest, WithoutAChainEveryCompletionAnswersFalse) {
    player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, false, false);
    // The answers are compared without turning the main loop: on a player that was never prepared,
    // the completions run inside the calls.
    std::vector<bool> answers;
    const auto record = [&](bool success) { answers.push_back(success); };
    player->updateSurroundMode(1, record);
    player->reloadEffectsWithCompletion(record);
    player->updateEffectStates({}, record);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(player->surroundMode(), 1u) << "the mode is kept for the chain to come";
}

TEST_F(SystemAudioPlayerTest, AnOutputRateChangeEndsInTheErrorCallback) {
    // The speakers leave the rate the chain was built for; the next test does the same on the
    // capture side.
    expectOneRestartAfter(
        [&] { harness.sim->setStreamFormat(speakers, hal::kAudioObjectPropertyScopeOutput, 44100, 2); });
}

TEST_F(SystemAudioPlayerTest, ACaptureFormatChangeEndsInTheErrorCallback) {
    expectOneRestartAfter(
        [&] { harness.sim->setStreamFormat(virtualDevice, hal::kAudioObjectPropertyScopeInput, 44100, 2); });
}

TEST_F(SystemAudioPlayerTest, ARemovedDeviceEndsInTheDeviceError) {
    for (const bool output : {true, false}) {
        SCOPED_TRACE(output ? "output" : "capture");
        ASSERT_EQ(prepare(), 0);
        std::vector<std::optional<fnd::Error>> errors;
        player->informError([&](std::optional<fnd::Error> error) { errors.push_back(error); });
        playFor(0.2);
        const hal::ObjectID removed = output ? speakers : virtualDevice;
        harness.sim->removeDevice(removed);
        ChainHarness::runUntil([&] { return !errors.empty(); });
        // One removal gives one report, although both sides of the player depend on the devices.
        ASSERT_EQ(errors.size(), 1u);
        ASSERT_TRUE(errors[0].has_value());
        EXPECT_EQ(errors[0]->domain(), "LTPlaythroughDeviceError");
        EXPECT_EQ(errors[0]->code(), 101);
        player->stop();
        player.reset();
        // A new device takes the place of the removed one, so that the second pass, and the
        // teardown after it, have two devices again.
        hal::DeviceDescription again;
        again.uid = output ? "speakers-2" : "OrvoAudio_UID-2";
        again.inputStreams = {2};
        again.bufferFrameSize = 512;
        (output ? speakers : virtualDevice) = harness.sim->addDevice(again);
        // Needed when the capture device was the one replaced, because a new device has no ramps
        // yet; after the speakers were replaced it sets the same signals again.
        harness.sim->setInputSignals(virtualDevice, {ramp(0.8f), ramp(0.4f)});
    }
}

TEST_F(SystemAudioPlayerTest, AOneChannelOutputInterruptsWhenAskedTo) {
    ASSERT_EQ(prepare(), 0);
    player->setEnableInterruptionCallback(true);
    int interruptions = 0;
    int errors = 0;
    player->informPlaythroughInterruption([&] { ++interruptions; });
    player->informError([&](std::optional<fnd::Error>) { ++errors; });
    playFor(0.2);
    // A format of one channel at 16 kHz has to reach the owner as an interruption and not also as
    // an error, so both callbacks are counted.
    harness.sim->setStreamFormat(speakers, hal::kAudioObjectPropertyScopeOutput, 16000, 1);
    ChainHarness::runUntil([&] { return interruptions > 0; });
    EXPECT_EQ(interruptions, 1);
    EXPECT_EQ(errors, 0);
}

TEST_F(SystemAudioPlayerTest, SettingsReachTheChainOnlyWhenTheyChange) {
    ASSERT_EQ(prepare(), 0);
    const auto& consultant = player->audioSystem()->qualityConsultant();
    // Set directly on the chain, past the player, so that the two disagree. Setting the player's
    // own value of 1.0 again must then leave 0.25 in place; a player that passed on each call
    // would overwrite it.
    consultant->setPreampGainFactor(0.25f);
    player->setPreampGainFactor(1.0);
    EXPECT_FLOAT_EQ(consultant->preampGainFactor(), 0.25f) << "unchanged: not passed on";
    player->setPreampGainFactor(0.5);
    EXPECT_FLOAT_EQ(consultant->preampGainFactor(), 0.5f);
    player->setStereoWidth(1.0);
    EXPECT_FLOAT_EQ(player->sourceUnit()->stereoWidth(), 1.0f);
    player->setIsVoiceOverRunning(true);
    EXPECT_TRUE(player->sourceUnit()->audioDuckingEnabled());
    player->setIsVoiceOverAppIsRunning(true);
    EXPECT_TRUE(player->sourceUnit()->enableDRC());
    // Turning on the DRC also moves the point where the source unit hands over its output, so the
    // chain has to take its input from there.
    EXPECT_EQ(player->sourceUnit()->getOutputAudioUnit(), player->sourceUnit()->drcUnit());
    EXPECT_TRUE(player->getAudioProcessInfo().isNull()) << "the device input has no process list";
    EXPECT_FALSE(player->ordereredAudioProcessList().has_value());
    std::optional<bool> done;
    player->updateSurroundMode(2, [&](bool ok) { done = ok; });
    // The mode reads back at once, before the rebuild it starts has finished.
    EXPECT_EQ(player->surroundMode(), 2u);
    // The chain rebuilds asynchronously; it must be done before the player stops.
    ChainHarness::runUntil([&] { return done.has_value(); });
    EXPECT_TRUE(done.has_value());
}

// An I/O procedure that allocates on every cycle: shows that the probe sees what the audio threads do.
hal::OSStatus allocatingProc(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                             au::BufferList*, const au::TimeStamp*, void*) {
    // Published, so that the compiler cannot leave the pair out.
    static std::atomic<float*> seen{nullptr};
    seen.store(new float[16]);
    delete[] seen.exchange(nullptr);
    return 0;
}

// An I/O procedure standing for the chain that reports a render failure to the player.
hal::OSStatus reportRenderFailure(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                  au::BufferList*, const au::TimeStamp*, void* player) {
    // `player` is a plain pointer that keeps nothing alive, so this procedure must be destroyed
    // before the player is released.
    static_cast<OrvoSystemAudioPlayer*>(player)->audioPlaybackDidInteruptedDuetoError();
    return 0;
}

// Over a playing session of each way of capturing, with the capture clock drifting, the output's volume changing and
// a restart asked for from the render thread: no allocation, lock or system call inside any I/O cycle (where the
// capture and render sides run), from the first one on.
TEST_F(SystemAudioPlayerTest, AudioThreadsNeitherAllocateNorLockOverAPlayingSession) {
    using enginetest::RealTimeProbe;
    // Every simulated I/O cycle is a probe window, until the test ends however it ends.
    struct Windows {
        Windows() { hal::DeviceIO::setCycleHooks(&RealTimeProbe::begin, &RealTimeProbe::end); }
        ~Windows() { hal::DeviceIO::setCycleHooks(nullptr, nullptr); }
    } windows;
    struct Way {
        const char* name;
        bool tap;
        bool sharedRing;
        bool syncFix;
    };
    // The application plays in each of the ways below, but only the process tap captures it.
    const hal::ObjectID app = harness.sim->addProcess(501, "com.example.app");
    harness.sim->playProcess(app, speakers, {ramp(0.3f), ramp(0.3f)});
    for (const Way way : {Way{"device input", false, false, false}, Way{"synchronisation fix", false, false, true},
                          Way{"process tap", true, false, false}, Way{"shared ring", false, true, false}}) {
        SCOPED_TRACE(way.name);
        std::optional<SharedRingWriter> writer;
        if (way.sharedRing) {
            writer.emplace(*harness.sim, virtualDevice, kRingPrefix, rampsOrTone({0.8f, 0.4f}));
        }
        player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, way.tap, way.sharedRing);
        player->setEnableBluetoothSyncFix(way.syncFix);
        player->setHasT2SecurityChip(false);
        // The callbacks do nothing, but with them set, the audio threads also have blocks and
        // silence reports to hand over while they are being watched.
        player->didPlayAudio([](const au::BufferList&) {});
        player->informSilentAudioSample([](bool) {});
        std::optional<int32_t> result;
        player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        ASSERT_EQ(result, 0);
        // Preparing may allocate and lock; the counts start with the first cycle of playback.
        RealTimeProbe::reset();

        playFor(0.3);
        // The drift lies inside the controller's limits of 0.998 and 1.002, so the rate has to
        // move while the threads are watched. The rate is computed between the cycles, outside the
        // probe's windows.
        harness.sim->setRateScalar(virtualDevice, 1.0015);
        for (int i = 0; i < 5; ++i) {
            player->computeVarispeedRate();
            harness.sim->advance(0.1);
        }
        hal::System::shared().setProperty(speakers,
                                          {hal::kAudioDevicePropertyVolumeScalar, hal::kAudioObjectPropertyScopeOutput,
                                           hal::kAudioObjectPropertyElementMain},
                                          0.5f);
        harness.sim->advance(0.1);
        // The chain reports a render failure from the render thread: the player asks for a restart there.
        hal::IOProcID failure = 0;
        // The procedure runs on the speakers for a single cycle, so the failure is reported from
        // where the chain renders. It is stopped and destroyed before the player it points to
        // goes.
        ASSERT_EQ(hal::System::shared().createIOProcID(speakers, &reportRenderFailure, player.get(), failure), 0);
        ASSERT_EQ(hal::System::shared().start(speakers, failure), 0);
        harness.sim->runCycles(speakers, 1);
        hal::System::shared().stop(speakers, failure);
        hal::System::shared().destroyIOProcID(speakers, failure);
        harness.sim->advance(0.3);
        ChainHarness::drain();
        // No error callback was registered in this test, and the request is still pending after
        // the main loop has turned.
        EXPECT_TRUE(player->restartRequested());
        // Keeps the zeros below from passing because nothing was measured. The 1.2 s played are
        // about 112 cycles of 512 frames for one device.
        EXPECT_GT(RealTimeProbe::windows(), 100u);
        EXPECT_EQ(RealTimeProbe::allocations(), 0u);
        EXPECT_EQ(RealTimeProbe::locks(), 0u);
        EXPECT_EQ(RealTimeProbe::systemCalls(), 0u);
        EXPECT_EQ(RealTimeProbe::releases(), 0u);

        player->stop();
        player.reset();
        // The ring's writer goes only after the player that reads from it, and the clock is set
        // back so that the next way starts without drift.
        writer.reset();
        harness.sim->setRateScalar(virtualDevice, 1.0);
        ChainHarness::drain();
    }

    // The probe itself: a procedure that allocates in the cycle is seen.
    hal::IOProcID proc = 0;
    ASSERT_EQ(hal::System::shared().createIOProcID(speakers, &allocatingProc, nullptr, proc), 0);
    ASSERT_EQ(hal::System::shared().start(speakers, proc), 0);
    RealTimeProbe::reset();
    harness.sim->runCycles(speakers, 3);
    // Three cycles with one allocation and one release each. Zeros from a probe that saw nothing
    // would say nothing about the sessions above.
    EXPECT_EQ(RealTimeProbe::allocations(), 3u);
    EXPECT_EQ(RealTimeProbe::releases(), 3u);
    hal::System::shared().stop(speakers, proc);
    hal::System::shared().destroyIOProcID(speakers, proc);
}

} // namespace
