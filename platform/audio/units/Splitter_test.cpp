/*
 * Checks that a splitter gives both outputs the same samples from a single pull per sample time,
 * that its outputs take over the input format, and that a post-render change to one output reaches
 * the unit connected to it. The fixture feeds and initializes the splitter before each test.
 */
#include "platform/audio/units/Splitter.h"

#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace au {
namespace {

using test::renderBus;
using test::TestSignal;

// Records the bus of each notification, passed in through refCon. A call without the pre-render
// flag is logged as post-render.
struct BusLog {
    std::vector<uint32_t> preBuses;
    std::vector<uint32_t> postBuses;
    static OSStatus record(void* refCon, uint32_t* flags, const TimeStamp*, uint32_t bus, uint32_t, BufferList*) {
        auto& log = *static_cast<BusLog*>(refCon);
        (*flags & kRenderActionPreRender ? log.preBuses : log.postBuses).push_back(bus);
        return kNoErr;
    }
};

struct SplitterTest : ::testing::Test {
    Splitter splitter;
    // Each sample encodes its origin as channel x 100 + frame: channel 1 at frame 8 is 108, so a
    // swapped channel or a wrong position shows in the value.
    TestSignal signal{[](uint32_t c, double f) { return float(c * 100 + f); }};
    void SetUp() override {
        ASSERT_EQ(signal.feed(splitter), kNoErr);
        ASSERT_EQ(splitter.initialize(), kNoErr);
    }
};

TEST_F(SplitterTest, BothOutputsCarryTheInputWhichIsPulledOncePerCycle) {
    BusLog log;
    splitter.addRenderNotify(&BusLog::record, &log);
    const auto first = renderBus(splitter, 0, 4, 8);
    // Same sample time, 8, on the other bus: the samples must match without a second pull, yet the
    // notifications run for each bus.
    const auto second = renderBus(splitter, 1, 4, 8);
    EXPECT_EQ(first[0], (std::vector<float>{8, 9, 10, 11}));
    EXPECT_EQ(first[1], (std::vector<float>{108, 109, 110, 111}));
    EXPECT_EQ(first, second);
    EXPECT_EQ(signal.pulls, 1u);
    EXPECT_EQ(log.preBuses, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(log.postBuses, (std::vector<uint32_t>{0, 1}));

    // Sample time 12 begins a new cycle, so the input is pulled again even though bus 1 comes
    // first this time.
    renderBus(splitter, 1, 4, 12);
    EXPECT_EQ(signal.pulls, 2u);
}

TEST_F(SplitterTest, OutputsFollowTheInputFormat) {
    // Only the input format is set; output 1 has to pick it up through streamFormatChanged().
    ASSERT_EQ(splitter.setStreamFormat(kScopeInput, 0, test::pcm(48000, 6)), kNoErr);
    EXPECT_EQ(splitter.streamFormat(kScopeOutput, 1), test::pcm(48000, 6));
    EXPECT_EQ(renderBus(splitter, 1, 2).size(), 6u);
}

// The handlers of a channel-pair network rewrite one output of a splitter after it rendered; the unit behind that
// output must get exactly what they wrote, and the other output must keep the original.
TEST_F(SplitterTest, PostRenderOverwriteOfOneBusReachesOnlyItsConsumer) {
    struct ZeroBusOne {
        static OSStatus run(void*, uint32_t* flags, const TimeStamp*, uint32_t bus, uint32_t frames, BufferList* data) {
            // Writing during the pre-render call would be lost, because the splitter fills the
            // buffers afterwards.
            if ((*flags & kRenderActionPostRender) && bus == 1) {
                for (uint32_t i = 0; i < frames; ++i) {
                    data->floats(0)[i] = 0.5f;
                    data->floats(1)[i] = -0.5f;
                }
            }
            return kNoErr;
        }
    };
    splitter.addRenderNotify(&ZeroBusOne::run, nullptr);
    MultiChannelMixer mixer;
    ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{2}), kNoErr);
    // Mutes the untouched output 0, so the mix consists of bus 1 alone and must equal the
    // handler's 0.5 and -0.5 exactly.
    mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, 0, 0.0f);
    ASSERT_EQ(mixer.setPropertyValue(kPropertyMakeConnection, kScopeInput, 0, Connection{&splitter, 0, 0}), kNoErr);
    ASSERT_EQ(mixer.setPropertyValue(kPropertyMakeConnection, kScopeInput, 1, Connection{&splitter, 1, 1}), kNoErr);
    ASSERT_EQ(mixer.initialize(), kNoErr);
    const auto out = renderBus(mixer, 0, 3, 0);
    EXPECT_EQ(out[0], (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(out[1], (std::vector<float>{-0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(signal.pulls, 1u);
}

} // namespace
} // namespace au
