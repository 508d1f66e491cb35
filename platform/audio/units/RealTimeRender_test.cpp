// Rendering allocates nothing once units are initialized: a chain of every plain unit, with render notifications,
// bypass switching, parameter changes and scheduled events in between, renders under a counting operator new.

#include "platform/audio/units/Delay.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/Merger.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/StereoMixer.h"
#include "platform/audio/units/Varispeed.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace au {
namespace {

using test::pcm;

// The destination owns the link: the property is set on its input scope, and the destination bus
// is given twice, as the element and inside the Connection, so the two have to agree.
OSStatus connect(AudioUnit& from, uint32_t fromBus, AudioUnit& to, uint32_t toBus) {
    return to.setPropertyValue(kPropertyMakeConnection, kScopeInput, toBus, Connection{&from, fromBus, toBus});
}

// A notification is called both before and after a unit renders. This one acts on the post-render
// call alone and halves channel 0 in place, so units downstream receive the altered samples.
OSStatus postRenderTouch(void*, uint32_t* flags, const TimeStamp*, uint32_t, uint32_t frames, BufferList* data) {
    if (*flags & kRenderActionPostRender) {
        for (uint32_t i = 0; i < frames; ++i) {
            data->floats(0)[i] *= 0.5f;
        }
    }
    return kNoErr;
}

// Proves that the counter works, since a count of zero in the chain test would mean nothing if
// allocations went unseen.
TEST(RealTimeRender, TheCounterSeesAllocations) {
    // Storing through a volatile pointer is an observable effect, so the compiler has to keep the
    // allocation's result.
    static void* volatile sink;
    test::AllocationCounter counter;
    sink = ::operator new(16);
    ::operator delete(sink);
    EXPECT_EQ(counter.count(), 1u);
}

TEST(RealTimeRender, AChainOfEveryPlainUnitRendersWithoutAllocating) {
    // A sine of amplitude 1 that advances 0.01 radian per frame, with channel c shifted by c
    // radians so that the channels differ.
    test::TestSignal signal([](uint32_t c, double f) { return float(std::sin(0.01 * f + c)); });
    FormatConverter converter;
    Varispeed varispeed;
    Splitter splitter;
    Delay delay;
    StereoMixer stereoMixer;
    Merger merger;
    MultiChannelMixer mixer;
    GenericOutput output;

    const StreamDescription stereo = pcm(48000, 2);
    // Input and output rates differ so that the converter has to resample: 512 frames at 48000
    // correspond to about 470.4 frames at 44100.
    ASSERT_EQ(converter.setStreamFormat(kScopeInput, 0, pcm(44100, 2)), kNoErr);
    ASSERT_EQ(converter.setStreamFormat(kScopeOutput, 0, stereo), kNoErr);
    for (AudioUnit* unit : std::initializer_list<AudioUnit*>{&varispeed, &splitter, &delay, &output}) {
        ASSERT_EQ(unit->setStreamFormat(kScopeGlobal, 0, stereo), kNoErr);
    }
    ASSERT_EQ(splitter.setStreamFormat(kScopeOutput, 1, stereo), kNoErr);
    ASSERT_EQ(stereoMixer.setStreamFormat(kScopeInput, 0, stereo), kNoErr);
    ASSERT_EQ(stereoMixer.setStreamFormat(kScopeOutput, 0, stereo), kNoErr);
    ASSERT_EQ(merger.setStreamFormat(kScopeInput, 0, stereo), kNoErr);
    // The merger's output has three channels, two from bus 0 and one from bus 1. Bus 1 gets a
    // format but is never connected below, so the chain also covers a merger with an unfed input.
    ASSERT_EQ(merger.setStreamFormat(kScopeInput, 1, pcm(48000, 1)), kNoErr);
    ASSERT_EQ(merger.setStreamFormat(kScopeOutput, 0, pcm(48000, 3)), kNoErr);
    // The element count comes first so that input 1 exists when its format is set.
    ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{2}), kNoErr);
    ASSERT_EQ(mixer.setStreamFormat(kScopeInput, 0, stereo), kNoErr);
    ASSERT_EQ(mixer.setStreamFormat(kScopeInput, 1, pcm(48000, 3)), kNoErr);
    ASSERT_EQ(mixer.setStreamFormat(kScopeOutput, 0, stereo), kNoErr);

    signal.feed(converter);
    ASSERT_EQ(connect(converter, 0, varispeed, 0), kNoErr);
    ASSERT_EQ(connect(varispeed, 0, splitter, 0), kNoErr);
    // The chain forks here: output 0 runs through the delay and the stereo mixer to mixer input 0,
    // output 1 through the merger to mixer input 1. Both branches meet again within one render
    // cycle.
    ASSERT_EQ(connect(splitter, 0, delay, 0), kNoErr);
    ASSERT_EQ(connect(delay, 0, stereoMixer, 0), kNoErr);
    ASSERT_EQ(connect(splitter, 1, merger, 0), kNoErr);
    ASSERT_EQ(connect(stereoMixer, 0, mixer, 0), kNoErr);
    ASSERT_EQ(connect(merger, 0, mixer, 1), kNoErr);
    ASSERT_EQ(connect(mixer, 0, output, 0), kNoErr);
    for (AudioUnit* unit : std::initializer_list<AudioUnit*>{&converter, &varispeed, &splitter, &delay, &stereoMixer,
                                                             &merger, &mixer, &output}) {
        // The limit is set before initialize() and lies well above the 512 frames rendered,
        // because a playback rate above 1 calls for somewhat more than 512 frames from upstream.
        ASSERT_EQ(unit->setPropertyValue(kPropertyMaximumFramesPerSlice, kScopeGlobal, 0, uint32_t{4096}), kNoErr);
        ASSERT_EQ(unit->initialize(), kNoErr);
    }
    ASSERT_EQ(splitter.addRenderNotify(&postRenderTouch, nullptr), kNoErr);
    ASSERT_EQ(output.start(), kNoErr);

    BufferList list(2);
    auto cycle = [&](int i, size_t& allocations) {
        for (AudioBuffer& b : list) {
            // Null data pointers ask the unit to supply its own buffers. They are reset each time
            // because the list is reused and would otherwise still hold the previous cycle's
            // pointers.
            b.data = nullptr;
        }
        uint32_t flags = 0;
        // Sample time moves on by 512 per cycle, so cycle 20 starts at 10240. With a repeated time
        // the splitter would take the call for the same cycle and reuse its old input.
        const TimeStamp time = TimeStamp::withSampleTime(512.0 * i);
        // The counter is created just before render() and read right after it, so allocations made
        // by the assertions or by the parameter, scheduling and property calls between cycles are
        // not included.
        test::AllocationCounter counter;
        const OSStatus status = output.render(&flags, &time, 0, 512, &list);
        allocations += counter.count();
        return status;
    };
    // Allocations in the first 20 cycles are collected separately and not checked; the requirement
    // applies to the 100 cycles that follow.
    size_t warmUp = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(cycle(i, warmUp), kNoErr);
    }
    size_t allocations = 0;
    for (int i = 20; i < 120; ++i) {
        // Odd cycles run at 1.002 and even ones at 0.998, so the rate changes before every render.
        varispeed.setParameter(Varispeed::kParamPlaybackRate, kScopeGlobal, 0, i % 2 ? 1.002f : 0.998f);
        // The scheduled volume for mixer input 1 climbs from 0.52 at cycle 20 to 0.619 at cycle
        // 119, giving each render a new event to apply.
        const ParameterEvent event{kScopeInput, 1, MultiChannelMixer::kParamVolume, 0, 0.5f + 0.001f * i};
        ASSERT_EQ(mixer.scheduleParameters(&event, 1), kNoErr);
        // Bypass is on when i is divisible by 3: off at 20, on at 21, off at 22 and 23, on at 24.
        // The delay is thus switched in both directions.
        ASSERT_EQ(delay.setPropertyValue(kPropertyBypassEffect, kScopeGlobal, 0, uint32_t(i % 3 == 0)), kNoErr);
        ASSERT_EQ(cycle(i, allocations), kNoErr);
    }
    EXPECT_EQ(allocations, 0u);
    // Guards against passing on a silent chain: the left channel of the last cycle, still
    // reachable through the list, has to carry a clear signal.
    EXPECT_GT(test::measureSineAmplitude({list.floats(0), list.floats(0) + 512}), 0.1);
}

} // namespace
} // namespace au
