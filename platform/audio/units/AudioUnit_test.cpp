/*
 * Tests drive audio units through their public calls and check the returned status, the value read
 * back and the rendered samples against each other. Most of them use a small gain effect fed by a
 * numbered ramp, so an output sample shows which channel and frame it came from and which gain was
 * applied. Others build a mixer, a mixer feeding a delay, or two chained gains, where rendering
 * the last unit pulls the ones before it. Input and formats are set up before a unit is
 * initialized, and parameter events that are scheduled show their effect from the following
 * render.
 */
#include "platform/audio/units/AudioUnit.h"

#include "platform/audio/units/Delay.h"
#include "platform/audio/units/EffectUnit.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

// Multiplies by parameter 0 (global); enough to see where parameter values and bypass take effect.
class Gain : public EffectUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeEffect, 0x7467616e /* 'tgan' */, 0x74657374, 0, 0};
    Gain() : EffectUnit(kDescription) {
        declareParameter(kScopeGlobal, ParameterInfo::make(0, "Gain", 0, 10, 1, ParameterUnit::LinearGain));
    }

protected:
    // The gain is read once per call, so a whole slice is scaled by one value. The loop runs over
    // the input channels and leaves the output count unnamed, which relies on there being at least
    // as many output channels as input channels.
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        const float g = parameter(0);
        for (uint32_t c = 0; c < inChannels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * g;
            }
        }
    }
};

// Encodes position in the sample value: channel 1, frame 2 gives 1002. Channels stay
// distinguishable while frame numbers are below 1000, and these small whole numbers are exact in a
// float, so tests can compare with equality.
float ramp(uint32_t channel, double frame) {
    return float(channel * 1000 + frame);
}

// The input is connected before initialization, and both must succeed or the test body is not run.
// gtest builds a new fixture for each test, so a changed gain or format does not carry over to the
// next one.
struct Fixture : ::testing::Test {
    Gain unit;
    TestSignal signal{ramp};
    void SetUp() override {
        ASSERT_EQ(signal.feed(unit), kNoErr);
        ASSERT_EQ(unit.initialize(), kNoErr);
    }
};

using AudioUnitProperties = Fixture;

// A stream format or sample rate set on global scope must show up on bus 0 of the input and output
// scopes, and a value read from global scope must agree with them.
TEST_F(AudioUnitProperties, StreamFormatRoundTripsAndGlobalScopeAliasesTheFirstBuses) {
    StreamDescription format;
    ASSERT_EQ(unit.getPropertyValue(kPropertyStreamFormat, kScopeInput, 0, format), kNoErr);
    EXPECT_EQ(format, pcm(44100, 2));

    ASSERT_EQ(unit.setStreamFormat(kScopeGlobal, 0, pcm(48000, 6)), kNoErr);
    EXPECT_EQ(unit.streamFormat(kScopeInput, 0), pcm(48000, 6));
    EXPECT_EQ(unit.streamFormat(kScopeOutput, 0), pcm(48000, 6));
    double rate = 0;
    ASSERT_EQ(unit.getPropertyValue(kPropertySampleRate, kScopeGlobal, 0, rate), kNoErr);
    EXPECT_EQ(rate, 48000);
    // The format change re-initialized the unit: it renders six channels now.
    EXPECT_EQ(renderBus(unit, 0, 4).size(), 6u);

    // 96000 differs from the 48000 set above, so the check can only pass if this write reached the
    // output bus.
    ASSERT_EQ(unit.setPropertyValue(kPropertySampleRate, kScopeOutput, 0, 96000.0), kNoErr);
    EXPECT_EQ(unit.streamFormat(kScopeOutput, 0).sampleRate, 96000);
}

TEST_F(AudioUnitProperties, ErrorsCarryThePlatformCodes) {
    // Each status comes from a call made while the table is being built, in the order the rows are
    // written. By the time the loop runs, the calls are over and it only compares codes, with the
    // text naming the row that failed.
    struct Case {
        std::string what;
        OSStatus status;
        OSStatus expected;
    };
    StreamDescription format;
    // A self-consistent 16-bit stereo format: 2 channels of 2 bytes make 4 bytes per frame, with
    // one frame per packet. The refusal is therefore about the integer samples and not about sizes
    // that contradict each other.
    const StreamDescription int16{44100, kFormatLinearPCM, kFormatFlagIsSignedInteger | kFormatFlagIsPacked, 4, 1, 4, 2,
                                  16};
    uint32_t count = 2;
    float value = 0;
    const std::vector<Case> cases = {
        {"unknown property", unit.getPropertyValue(9999, kScopeGlobal, 0, format), kErrInvalidProperty},
        {"bad scope", unit.getPropertyValue(kPropertyStreamFormat, 7, 0, format), kErrInvalidScope},
        {"bad element", unit.getPropertyValue(kPropertyStreamFormat, kScopeInput, 3, format), kErrInvalidElement},
        {"integer format", unit.setStreamFormat(kScopeInput, 0, int16), kErrFormatNotSupported},
        {"interleaved format", unit.setStreamFormat(kScopeInput, 0, pcm(44100, 2, true)), kErrFormatNotSupported},
        {"wrong size", unit.setProperty(kPropertyStreamFormat, kScopeInput, 0, &format, 8), kErrInvalidPropertyValue},
        {"fixed element count", unit.setPropertyValue(kPropertyElementCount, kScopeInput, 0, count),
         kErrPropertyNotWritable},
        {"read-only latency", unit.setPropertyValue(kPropertyLatency, kScopeGlobal, 0, 1.0), kErrPropertyNotWritable},
        {"unknown parameter", unit.getParameter(5, kScopeGlobal, 0, &value), kErrInvalidParameter},
        {"parameter scope", unit.setParameter(0, 9, 0, 1), kErrInvalidScope},
        {"effects answer supported channels",
         unit.getPropertyInfo(kPropertySupportedNumChannels, kScopeGlobal, 0, nullptr, nullptr), kNoErr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
}

TEST_F(AudioUnitProperties, ParametersAreListedAndDescribed) {
    uint32_t size = 0;
    // Starts as true, the opposite of the expected answer, so that the check below fails if the
    // call leaves it untouched. The id of 99 further down serves the same purpose.
    bool writable = true;
    ASSERT_EQ(unit.getPropertyInfo(kPropertyParameterList, kScopeGlobal, 0, &size, &writable), kNoErr);
    EXPECT_EQ(size, sizeof(ParameterId));
    EXPECT_FALSE(writable);
    ParameterId id = 99;
    // The size from the query above is passed on as the capacity of the destination, which holds
    // exactly one id.
    ASSERT_EQ(unit.getProperty(kPropertyParameterList, kScopeGlobal, 0, &id, &size), kNoErr);
    EXPECT_EQ(id, 0u);

    ParameterInfo info;
    // For this property the element argument carries the parameter id and not a bus: 0 finds the
    // gain, while 7 below is answered with an invalid parameter and not an invalid element.
    ASSERT_EQ(unit.getPropertyValue(kPropertyParameterInfo, kScopeGlobal, 0, info), kNoErr);
    EXPECT_EQ(info.nameView(), "Gain");
    EXPECT_EQ(info.maxValue, 10);
    EXPECT_EQ(info.defaultValue, 1);
    EXPECT_EQ(info.unit, ParameterUnit::LinearGain);
    EXPECT_EQ(unit.getPropertyValue(kPropertyParameterInfo, kScopeGlobal, 7, info), kErrInvalidParameter);

    size = 0;
    ASSERT_EQ(unit.getPropertyInfo(kPropertyParameterList, kScopeInput, 0, &size, nullptr), kNoErr);
    EXPECT_EQ(size, 0u);
}

TEST_F(AudioUnitProperties, MaximumFramesBoundTheRender) {
    // The limit is changed on a unit that is already initialized and has to hold for the next
    // render. It is inclusive: 513 frames are refused and 512 pass, which also shows that the
    // refused render does not block later ones.
    ASSERT_EQ(unit.setPropertyValue(kPropertyMaximumFramesPerSlice, kScopeGlobal, 0, uint32_t{512}), kNoErr);
    OSStatus status = kNoErr;
    renderBus(unit, 0, 513, 0, &status);
    EXPECT_EQ(status, kErrTooManyFramesToProcess);
    renderBus(unit, 0, 512, 0, &status);
    EXPECT_EQ(status, kNoErr);
}

// The order of the checks matters here, because the unit never gets an input. Initialization is
// tested first, then the bus number, and a missing input is reported only for a bus that exists.
TEST(AudioUnitLifeCycle, RenderFailsWithoutInitializationOrInput) {
    Gain unit;
    OSStatus status = kNoErr;
    renderBus(unit, 0, 16, 0, &status);
    EXPECT_EQ(status, kErrUninitialized);
    ASSERT_EQ(unit.initialize(), kNoErr);
    renderBus(unit, 0, 16, 0, &status);
    EXPECT_EQ(status, kErrNoConnection);
    // There is still no input, yet the answer names the element: the bus number is checked before
    // anything is pulled.
    renderBus(unit, 1, 16, 0, &status);
    EXPECT_EQ(status, kErrInvalidElement);
}

using AudioUnitRender = Fixture;

// With gain 2, channel 1 gives 1000, 1001, 1002 doubled. With bypass on, the same frames come out
// as they went in although the parameter is still 2, so bypass skips the processing and does not
// depend on the gain being 1.
TEST_F(AudioUnitRender, BypassPassesTheInputUnchanged) {
    unit.setParameter(0, kScopeGlobal, 0, 2);
    EXPECT_EQ(renderBus(unit, 0, 3)[1], (std::vector<float>{2000, 2002, 2004}));
    ASSERT_EQ(unit.setPropertyValue(kPropertyBypassEffect, kScopeGlobal, 0, uint32_t{1}), kNoErr);
    EXPECT_EQ(renderBus(unit, 0, 3)[1], (std::vector<float>{1000, 1001, 1002}));
    uint32_t bypass = 0;
    ASSERT_EQ(unit.getPropertyValue(kPropertyBypassEffect, kScopeGlobal, 0, bypass), kNoErr);
    EXPECT_EQ(bypass, 1u);
}

TEST_F(AudioUnitRender, ScheduledEventsApplyAtTheNextRenderAndNotBefore) {
    // Both events address the same parameter in one slice, so the later entry has to win: frame 1
    // renders as 1 times 3, not 1 times 5.
    const ParameterEvent events[] = {{kScopeGlobal, 0, 0, 0, 5.0f}, {kScopeGlobal, 0, 0, 0, 3.0f}};
    ASSERT_EQ(unit.scheduleParameters(events, 2), kNoErr);
    float value = 0;
    // Before the render the getter still answers the default of 1. Scheduling only queues the
    // events; the render applies them, and the second read below sees 3.
    unit.getParameter(0, kScopeGlobal, 0, &value);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(renderBus(unit, 0, 2)[0], (std::vector<float>{0, 3}));
    unit.getParameter(0, kScopeGlobal, 0, &value);
    EXPECT_EQ(value, 3.0f);

    const ParameterEvent bad{kScopeGlobal, 0, 42, 0, 1.0f};
    EXPECT_EQ(unit.scheduleParameters(&bad, 1), kErrInvalidParameter);
}

// ---------------------------------------------------------------------------------------------------------------
// Parameter values at the boundary

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Whether the value is finite is decided independently of the range. NaN is refused even with the
// reversed bounds 10 and 0, while the finite 1e9 passes through those same bounds unchanged.
TEST(ParameterValues, AreClampedIntoTheirRangeOrRefusedWhenNotFinite) {
    // nullopt: refused.
    const struct {
        float value, minValue, maxValue;
        std::optional<float> accepted;
    } cases[] = {
        {5, 0, 10, 5},
        {0, 0, 10, 0},
        {10.5f, 0, 10, 10},
        {-3, 0, 10, 0},
        {1e9f, -120, 20, 20},
        {std::numeric_limits<float>::max(), 0, 10, 10},
        {-std::numeric_limits<float>::max(), 0, 10, 0},
        {std::numeric_limits<float>::denorm_min(), 0, 10, std::numeric_limits<float>::denorm_min()},
        {kInf, 0, 10, std::nullopt},
        {-kInf, 0, 10, std::nullopt},
        {kNaN, 0, 10, std::nullopt},
        // Bounds that are no range bound nothing; infinite bounds are a half-open range.
        {1e9f, 10, 0, 1e9f},
        {-4, kNaN, 10, -4},
        {1e9f, 0, kNaN, 1e9f},
        {kNaN, 10, 0, std::nullopt},
        {-1e9f, 0, kInf, 0},
        {1e9f, 0, kInf, 1e9f},
    };
    // Exact comparison works because no accepted value in the table is NaN, which would compare
    // unequal to itself. An empty optional equals only another empty one.
    for (const auto& c : cases) {
        const std::optional<float> accepted = acceptedParameterValue(c.value, c.minValue, c.maxValue);
        EXPECT_EQ(accepted, c.accepted) << c.value << " in [" << c.minValue << ", " << c.maxValue << "]";
    }
}

// Every way into a unit's parameters keeps a value inside the declared range of 0 to 10, or the previous one.
TEST_F(AudioUnitRender, OutOfRangeValuesAreClampedAndNonFiniteOnesLeaveThePreviousValue) {
    // The starting value 2 differs from the bounds 0 and 10 and from the default 1. A stored 2
    // therefore proves that the previous value was kept, and not that the parameter was clamped or
    // reset.
    const struct {
        float value;
        float stored; // after the value 2
        OSStatus status;
    } cases[] = {
        {7, 7, kNoErr},       {11, 10, kNoErr},      {-1, 0, kNoErr},      {1e9f, 10, kNoErr},
        {kInf, 2, kErrParam}, {-kInf, 2, kErrParam}, {kNaN, 2, kErrParam},
    };
    for (const auto& c : cases) {
        float value = 0;
        ASSERT_EQ(unit.setParameter(0, kScopeGlobal, 0, 2), kNoErr);
        EXPECT_EQ(unit.setParameter(0, kScopeGlobal, 0, c.value), c.status) << c.value;
        ASSERT_EQ(unit.getParameter(0, kScopeGlobal, 0, &value), kNoErr);
        EXPECT_EQ(value, c.stored) << "set " << c.value;
        // The rendered output is the ramp times the stored gain: channel 0 is 0, 1, 2, ...
        EXPECT_EQ(renderBus(unit, 0, 2)[0][1], c.stored) << "set " << c.value;

        // The value goes back to 2 because the immediate path above has just changed it. The
        // scheduled path then has to end with the same status, stored value and output as the
        // immediate one.
        ASSERT_EQ(unit.setParameter(0, kScopeGlobal, 0, 2), kNoErr);
        const ParameterEvent event{kScopeGlobal, 0, 0, 0, c.value};
        EXPECT_EQ(unit.scheduleParameters(&event, 1), c.status) << c.value;
        EXPECT_EQ(renderBus(unit, 0, 2)[0][1], c.stored) << "scheduled " << c.value;
        ASSERT_EQ(unit.getParameter(0, kScopeGlobal, 0, &value), kNoErr);
        EXPECT_EQ(value, c.stored) << "scheduled " << c.value;
    }
}

// One bad value in a list (a stored profile with one broken entry) keeps its own parameter and no other.
TEST(ParameterValues, ARefusedEventInAListLeavesTheOthersToApply) {
    MultiChannelMixer mixer;
    // Every input sample is 1, so an output sample is simply the sum of the input volumes times
    // the output volume.
    TestSignal ones{[](uint32_t, double) { return 1.0f; }};
    for (uint32_t bus = 0; bus < 3; ++bus) {
        ASSERT_EQ(ones.feed(mixer, bus), kNoErr);
        ASSERT_EQ(mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, bus, 0.25f), kNoErr);
    }
    ASSERT_EQ(mixer.initialize(), kNoErr);
    // The refused entries come first and last, with good ones between them, so neither stopping at
    // the first error nor dropping the whole list would pass.
    const ParameterEvent events[] = {{kScopeInput, 0, MultiChannelMixer::kParamVolume, 0, kNaN},
                                     {kScopeInput, 1, MultiChannelMixer::kParamVolume, 0, 0.5f},
                                     {kScopeInput, 2, MultiChannelMixer::kParamVolume, 0, 1e9f},
                                     {kScopeOutput, 0, MultiChannelMixer::kParamVolume, 0, -kInf}};
    // An error status does not mean that nothing was taken: the two finite entries are queued and
    // take effect in the render below.
    EXPECT_EQ(mixer.scheduleParameters(events, 4), kErrParam);
    // 0.25 (kept) + 0.5 + 1 (clamped), output volume still 1.
    EXPECT_EQ(renderBus(mixer, 0, 4)[1], (std::vector<float>(4, 1.75f)));
    const float expected[] = {0.25f, 0.5f, 1.0f};
    for (uint32_t bus = 0; bus < 3; ++bus) {
        float volume = 0;
        ASSERT_EQ(mixer.getParameter(MultiChannelMixer::kParamVolume, kScopeInput, bus, &volume), kNoErr);
        EXPECT_EQ(volume, expected[bus]) << bus;
    }
}

// Through a mixer into a feedback delay: without the check, a volume of 1e9 fills the delay line and echoes on for
// seconds after the volume is restored, and a NaN volume silences the output for good.
TEST(ParameterValues, WildValuesThroughRealUnitsLeaveTheOutputAsTheReference) {
    // One block is 240 / 48000 = 5 ms, so the run covers 0.2 s and the delay of 0.01 s spans two
    // blocks.
    constexpr double kRate = 48000;
    constexpr uint32_t kBlock = 240;
    constexpr int kBlocks = 40;
    // Each run builds its own units, so the two outputs can differ only through the parameter
    // writes. The checks inside are EXPECT because ASSERT returns without a value, which a
    // function returning a vector does not allow.
    const auto run = [&](bool wild) {
        MultiChannelMixer mixer;
        Delay delay;
        TestSignal sine{
            [&](uint32_t, double f) { return 0.5f * float(std::sin(2 * std::numbers::pi * 441 * f / kRate)); }};
        EXPECT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{1}), kNoErr);
        EXPECT_EQ(mixer.setStreamFormat(kScopeGlobal, 0, pcm(kRate, 2)), kNoErr);
        EXPECT_EQ(mixer.setStreamFormat(kScopeInput, 0, pcm(kRate, 2)), kNoErr);
        EXPECT_EQ(delay.setStreamFormat(kScopeGlobal, 0, pcm(kRate, 2)), kNoErr);
        EXPECT_EQ(sine.feed(mixer, 0), kNoErr);
        // Rendering the delay pulls bus 0 of the mixer, which in turn pulls the sine. The mixer is
        // declared before the delay and so is destroyed after it, which keeps the connection's
        // pointer valid for the delay's whole life.
        const Connection connection{&mixer, 0, 0};
        EXPECT_EQ(delay.setPropertyValue(kPropertyMakeConnection, kScopeInput, 0, connection), kNoErr);
        delay.setParameter(Delay::kParamDelayTime, kScopeGlobal, 0, 0.01f);
        delay.setParameter(Delay::kParamFeedback, kScopeGlobal, 0, 50.0f);
        EXPECT_EQ(mixer.initialize(), kNoErr);
        EXPECT_EQ(delay.initialize(), kNoErr);
        std::vector<float> out;
        for (int block = 0; block < kBlocks; ++block) {
            if (wild && block >= 4 && block < 12) {
                // The input volume walks this list forwards and the output volume backwards, over
                // blocks 4 to 11. Block 7, for example, sets -1e9 on the input and 1e30 on the
                // output. Statuses are ignored because the non-finite entries are meant to be
                // refused.
                const float values[] = {1e9f, kNaN, kInf, -1e9f, 1e30f, -kInf, kNaN, 1e9f};
                mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, 0, values[block - 4]);
                mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeOutput, 0, values[11 - block]);
                delay.setParameter(Delay::kParamWetDryMix, kScopeGlobal, 0, values[block - 4]);
            } else if (wild && block == 12) {
                // Restored.
                mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, 0, 1);
                mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeOutput, 0, 1);
                delay.setParameter(Delay::kParamWetDryMix, kScopeGlobal, 0, 50);
            }
            // The start time advances with the blocks, block 3 starting at frame 720, so the sine
            // continues without a jump at block borders.
            const auto rendered = renderBus(delay, 0, kBlock, block * double(kBlock));
            out.insert(out.end(), rendered[1].begin(), rendered[1].end());
        }
        return out;
    };
    const std::vector<float> reference = run(false);
    const std::vector<float> wild = run(true);
    ASSERT_EQ(wild.size(), reference.size());
    float peak = 0;
    // Finiteness is checked before the peak because std::max(peak, NaN) keeps the old peak, so a
    // NaN would otherwise go unnoticed in the limit below.
    for (size_t i = 0; i < wild.size(); ++i) {
        ASSERT_TRUE(std::isfinite(wild[i])) << i;
        peak = std::max(peak, std::abs(wild[i]));
    }
    // Volumes of at most 1 into a delay with 50 % feedback: twice the input's 0.5 at the very most.
    EXPECT_LE(peak, 1.0f + 1e-5f);
    // A few blocks after the restore, the echoes of the blocks with clamped values have died down: the output is
    // the reference's again.
    const size_t settled = size_t(kBlocks - 4) * kBlock;
    for (size_t i = settled; i < wild.size(); ++i) {
        ASSERT_NEAR(wild[i], reference[i], 1e-3f) << i;
    }
}

// Records what a render notification was given. The log itself is passed as the context pointer,
// so it has to outlive its registration or stay unused by further renders.
struct NotifyLog {
    struct Call {
        uint32_t flags;
        uint32_t bus;
        float firstSample;
    };
    std::vector<Call> calls;
    AudioUnit* removeFrom = nullptr;

    static OSStatus record(void* refCon, uint32_t* flags, const TimeStamp*, uint32_t bus, uint32_t, BufferList* data) {
        auto& log = *static_cast<NotifyLog*>(refCon);
        log.calls.push_back({*flags, bus, data->floats(0)[0]});
        // Removal waits for the post-render call, so the render that triggers it still logs both
        // of its notifications.
        if (log.removeFrom && (*flags & kRenderActionPostRender)) {
            log.removeFrom->removeRenderNotify(&NotifyLog::record, refCon);
        }
        return kNoErr;
    }
};

TEST_F(AudioUnitRender, NotificationsComeBeforeAndAfterEachRender) {
    NotifyLog log;
    ASSERT_EQ(unit.addRenderNotify(&NotifyLog::record, &log), kNoErr);
    ASSERT_EQ(unit.addRenderNotify(&NotifyLog::record, &log), kNoErr); // the same pair is registered once
    renderBus(unit, 0, 4, 10);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(log.calls[0].flags & kRenderActionPreRender);
    EXPECT_TRUE(log.calls[1].flags & kRenderActionPostRender);
    EXPECT_FALSE(log.calls[1].flags & kRenderActionPostRenderError);
    EXPECT_EQ(log.calls[1].firstSample, 10.0f);

    // The input source now fails with a code of its own, which has to reach the caller unchanged.
    // The post-render notification still comes, with the error flag set.
    signal.status = -1234;
    OSStatus status = kNoErr;
    renderBus(unit, 0, 4, 20, &status);
    EXPECT_EQ(status, -1234);
    EXPECT_TRUE(log.calls.back().flags & kRenderActionPostRenderError);

    // A handler may remove itself from inside the notification.
    signal.status = kNoErr;
    log.removeFrom = &unit;
    log.calls.clear();
    // The first render logs two calls and removes the handler in the second of them. The next
    // render adds none, so the total stays at 2.
    renderBus(unit, 0, 4, 30);
    renderBus(unit, 0, 4, 40);
    EXPECT_EQ(log.calls.size(), 2u);
}

// Only channel 0 is overwritten, so channel 1 acts as the control: it must still carry the ramp
// 1005, 1006, 1007. Both gains are at their default of 1, so the downstream unit passes on exactly
// what it pulled.
TEST_F(AudioUnitRender, PostRenderOverwriteReachesThePuller) {
    struct Overwrite {
        static OSStatus run(void*, uint32_t* flags, const TimeStamp*, uint32_t, uint32_t frames, BufferList* data) {
            if (*flags & kRenderActionPostRender) {
                for (uint32_t i = 0; i < frames; ++i) {
                    data->floats(0)[i] = -7.0f;
                }
            }
            return kNoErr;
        }
    };
    Gain downstream;
    Connection connection{&unit, 0, 0};
    ASSERT_EQ(downstream.setPropertyValue(kPropertyMakeConnection, kScopeInput, 0, connection), kNoErr);
    ASSERT_EQ(downstream.initialize(), kNoErr);
    ASSERT_EQ(unit.addRenderNotify(&Overwrite::run, nullptr), kNoErr);
    const auto out = renderBus(downstream, 0, 3, 5);
    EXPECT_EQ(out[0], (std::vector<float>{-7, -7, -7}));
    EXPECT_EQ(out[1], (std::vector<float>{1005, 1006, 1007}));

    Connection read;
    ASSERT_EQ(downstream.getPropertyValue(kPropertyMakeConnection, kScopeInput, 0, read), kNoErr);
    EXPECT_EQ(read.sourceAudioUnit, &unit);
}

// A removed pair keeps its slot, so the limit counts the distinct pairs ever added and not those
// registered at the moment. After 32 rounds of adding and removing nothing is registered, yet a
// 33rd pair is refused. Only the addresses of the contexts matter; their values are never read.
TEST(AudioUnitNotify, HoldsAtMostThirtyTwoDistinctPairs) {
    Gain unit;
    int contexts[33];
    auto proc = [](void*, uint32_t*, const TimeStamp*, uint32_t, uint32_t, BufferList*) -> OSStatus { return 0; };
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(unit.addRenderNotify(proc, &contexts[i]), kNoErr);
        ASSERT_EQ(unit.removeRenderNotify(proc, &contexts[i]), kNoErr);
    }
    EXPECT_EQ(unit.addRenderNotify(proc, &contexts[5]), kNoErr); // an old pair comes back to its slot
    EXPECT_EQ(unit.addRenderNotify(proc, &contexts[32]), kErrMemFull);
}

} // namespace
} // namespace au
