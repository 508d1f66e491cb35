/*
 * Renders generated signals through converters and compares the output with values worked out in
 * advance. Each test sets the stream formats, attaches a source and only then initializes and
 * renders. Where both rates are equal, samples are compared exactly, so the generators encode the
 * channel, and where it matters the frame, in the value. Where the rates differ, a sine is judged
 * by its measured frequency and amplitude and by the number of input frames pulled.
 */
#include "platform/audio/units/FormatConverter.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

TEST(FormatConverter, ChangesChannelCountsByDefaultRulesOrByChannelMap) {
    struct Case {
        uint32_t in;
        uint32_t out;
        std::vector<int32_t> map;
        std::vector<float> expected; // output channel values for input channel c carrying c + 1
    };
    // With c + 1 on input channel c, going from 2 channels to 1 gives (1 + 2) / 2 = 1.5, while the
    // map {2, 4} picks the third and fifth inputs, hence 3 and 5. The last map repeats inputs 0
    // and 1 and silences outputs 2 and 3.
    const std::vector<Case> cases = {
        {1, 2, {}, {1, 1}}, {2, 1, {}, {1.5f}},     {2, 6, {}, {1, 2, 0, 0, 0, 0}},
        {6, 2, {}, {1, 2}}, {6, 2, {2, 4}, {3, 5}}, {2, 6, {0, 1, -1, -1, 0, 1}, {1, 2, 0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        FormatConverter converter;
        ASSERT_EQ(converter.setStreamFormat(kScopeInput, 0, pcm(48000, c.in)), kNoErr);
        ASSERT_EQ(converter.setStreamFormat(kScopeOutput, 0, pcm(48000, c.out)), kNoErr);
        // An empty map stands for leaving the property unset, which is what brings the default
        // rules into play.
        if (!c.map.empty()) {
            ASSERT_EQ(converter.setProperty(kPropertyOutputChannelMap, kScopeOutput, 0, c.map.data(),
                                            uint32_t(c.map.size() * sizeof(int32_t))),
                      kNoErr);
        }
        TestSignal signal([](uint32_t ch, double) { return float(ch + 1); });
        signal.feed(converter);
        ASSERT_EQ(converter.initialize(), kNoErr);
        const auto out = renderBus(converter, 0, 2);
        ASSERT_EQ(out.size(), c.out);
        for (uint32_t ch = 0; ch < c.out; ++ch) {
            EXPECT_EQ(out[ch], (std::vector<float>{c.expected[ch], c.expected[ch]}))
                << c.in << " -> " << c.out << ", channel " << ch;
        }
    }
}

TEST(FormatConverter, InterleavesAndDeinterleaves) {
    // Channel and frame can both be read from a value: 12 is channel 1, frame 2.
    TestSignal signal([](uint32_t ch, double f) { return float(ch * 10 + f); });
    FormatConverter toPlanar;
    ASSERT_EQ(toPlanar.setStreamFormat(kScopeInput, 0, pcm(44100, 2, true)), kNoErr);
    signal.feed(toPlanar);
    ASSERT_EQ(toPlanar.initialize(), kNoErr);
    const auto planar = renderBus(toPlanar, 0, 3);
    EXPECT_EQ(planar[0], (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(planar[1], (std::vector<float>{10, 11, 12}));

    FormatConverter toInterleaved;
    ASSERT_EQ(toInterleaved.setStreamFormat(kScopeOutput, 0, pcm(44100, 2, true)), kNoErr);
    ASSERT_EQ(toInterleaved.setPropertyValue(kPropertyMakeConnection, kScopeInput, 0, Connection{&toPlanar, 0, 0}),
              kNoErr);
    ASSERT_EQ(toInterleaved.initialize(), kNoErr);
    // Sample time 5 has to travel back through both converters to the signal, so frames 5 to 7
    // arrive as channel 0 and channel 1 pairs in a single buffer.
    const auto interleaved = renderBus(toInterleaved, 0, 3, 5);
    ASSERT_EQ(interleaved.size(), 1u);
    EXPECT_EQ(interleaved[0], (std::vector<float>{5, 15, 6, 16, 7, 17}));
}

// Renders `cycles` slices of 512 frames and returns channel 0.
std::vector<float> renderChannel0(AudioUnit& unit, int cycles) {
    std::vector<float> all;
    for (int i = 0; i < cycles; ++i) {
        // Slice i starts at 512 * i, so the slices form one unbroken run of sample time.
        const auto out = renderBus(unit, 0, 512, 512.0 * i);
        all.insert(all.end(), out[0].begin(), out[0].end());
    }
    return all;
}

TEST(FormatConverter, SampleRateConversionKeepsFrequencyAndLevel) {
    TestSignal sine([](uint32_t, double f) { return float(0.5 * std::sin(2 * std::numbers::pi * 1000 * f / 44100)); });
    FormatConverter converter;
    ASSERT_EQ(converter.setStreamFormat(kScopeInput, 0, pcm(44100, 2)), kNoErr);
    ASSERT_EQ(converter.setStreamFormat(kScopeOutput, 0, pcm(48000, 2)), kNoErr);
    sine.feed(converter);
    ASSERT_EQ(converter.initialize(), kNoErr);
    double latency = -1;
    ASSERT_EQ(converter.getPropertyValue(kPropertyLatency, kScopeGlobal, 0, latency), kNoErr);
    EXPECT_GE(latency, 0.0);
    EXPECT_LT(latency, 0.05);

    // 100 slices are 51200 output frames, which call for about 51200 * 44100 / 48000 = 47040 input
    // frames.
    std::vector<float> out = renderChannel0(converter, 100);
    out.erase(out.begin(), out.begin() + 4096); // past the filter's start-up
    EXPECT_NEAR(test::measureFrequency(out, 48000), 1000.0, 0.5);
    EXPECT_NEAR(test::measureSineAmplitude(out), 0.5, 0.005);
    // The input is pulled in step with the output: 44.1 frames for every 48 produced.
    EXPECT_NEAR(double(sine.totalFrames), 100 * 512 * 44100.0 / 48000.0, 2.0);

    // After the reset, sample time starts again from 0 and the start-up has to be skipped once
    // more. Only 15360 - 4096 = 11264 frames remain to measure, and the frequency tolerance is
    // wider.
    ASSERT_EQ(converter.reset(), kNoErr);
    out = renderChannel0(converter, 30);
    out.erase(out.begin(), out.begin() + 4096);
    EXPECT_NEAR(test::measureFrequency(out, 48000), 1000.0, 1.0);
}

} // namespace
} // namespace au
