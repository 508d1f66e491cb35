/*
 * Renders short, known signals through the polarity-flip unit and compares the output with
 * differences worked out by hand. The tests reach the unit through one shared component
 * description, which a harness turns into a fresh instance, so no gain or channel choice carries
 * over from one harness to the next. The table test goes through a helper that sets parameters,
 * initializes, renders and keeps one sample per channel. The other tests drive the harness
 * themselves, because they need varying samples, several renders on one instance or direct calls
 * to the unit.
 */
#include "plugins/PolarityFlip/PolarityFlip.h"

#include "platform/audio/dsp/testsupport/UnitHarness.h"
#include "platform/audio/units/Component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using dsp::test::UnitHarness;

const au::ComponentDescription& description() {
    // The function-local static registers the class on the first call only; later calls reuse that
    // component.
    static const au::Component* component = au::Component::registerClass(
        PolarityFlip::kDescription, "PolarityFlip", PolarityFlip::kVersion,
        [](const au::ComponentDescription& d) { return std::make_unique<PolarityFlip>(d); });
    return component->description();
}

// Channel c carries the constant c + 1 scaled, so each output names its inputs.
std::vector<std::vector<float>> levels(int channels) {
    std::vector<std::vector<float>> input;
    for (int c = 0; c < channels; ++c) {
        input.push_back(std::vector<float>(32, 0.1f * float(c + 1)));
    }
    return input;
}

// Parameters go in before initialization, and an empty input stands for the constant levels. As
// those levels hold for all 32 frames, the last sample of a channel speaks for the whole channel.
std::vector<float> render(int channels, const std::map<au::ParameterId, float>& parameters,
                          std::vector<std::vector<float>> input = {}) {
    UnitHarness harness(description(), 48000, channels);
    for (const auto& [id, value] : parameters) {
        harness.setParameter(id, value);
    }
    // EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(harness.initialize(), au::kNoErr);
    const auto out = harness.run(input.empty() ? levels(channels) : input, 32);
    std::vector<float> last;
    for (const auto& channel : out) {
        last.push_back(channel.back());
    }
    return last;
}

float diff(int a, int b, float k) {
    return k * (0.1f * float(a + 1) - 0.1f * float(b + 1));
}

TEST(PolarityFlip, WritesTheScaledDifferenceOfEachChosenPair) {
    using P = PolarityFlip;
    // The scale at the default gain of 1: (1 + 1) × 0.3.
    const float k1 = 0.6f;
    const struct {
        const char* name;
        int channels;
        // Parameters left out of a row keep their declared initial values.
        std::map<au::ParameterId, float> parameters;
        // One value per output channel; a channel outside the processed pairs keeps its input
        // level, such as 0.3 for channel 2.
        std::vector<float> expected;
    } table[] = {
        {"stereo defaults", 2, {}, {diff(0, 1, k1), diff(1, 0, k1)}},
        {"gain 5", 2, {{P::kParamGain, 5}}, {diff(0, 1, 1.8f), diff(1, 0, 1.8f)}},
        // Ambience's lowest amount.
        {"gain 0", 2, {{P::kParamGain, 0}}, {diff(0, 1, 0.3f), diff(1, 0, 0.3f)}},
        {"gain beyond the maximum", 2, {{P::kParamGain, 1e9f}}, {diff(0, 1, 1.8f), diff(1, 0, 1.8f)}},
        {"left unassigned", 2, {{P::kParamLeft, -1}}, {0.1f, 0.2f}},
        {"six-channel mode on stereo", 2, {{P::kParamMode, 1}}, {diff(0, 1, k1), diff(1, 0, k1)}},
        {"5.1, front and rear",
         6,
         {{P::kParamMode, 1}, {P::kParamLeftRear, 4}, {P::kParamRightRear, 5}},
         {diff(0, 1, k1), diff(1, 0, k1), 0.3f, 0.4f, diff(4, 5, k1), diff(5, 4, k1)}},
        // Fresh extra pairs are unassigned: the front pair alone, channel 0 not cancelled.
        {"5.1, extra pairs unassigned",
         6,
         {{P::kParamMode, 1}},
         {diff(0, 1, k1), diff(1, 0, k1), 0.3f, 0.4f, 0.5f, 0.6f}},
        {"5.1, a pair naming one channel twice is skipped",
         6,
         {{P::kParamMode, 1}, {P::kParamLeftRear, 0}, {P::kParamRightRear, 0}},
         {diff(0, 1, k1), diff(1, 0, k1), 0.3f, 0.4f, 0.5f, 0.6f}},
        {"5.1 in stereo mode",
         6,
         {{P::kParamLeftRear, 4}, {P::kParamRightRear, 5}},
         {diff(0, 1, k1), diff(1, 0, k1), 0.3f, 0.4f, 0.5f, 0.6f}},
        {"ids beyond the stream", 2, {{P::kParamLeft, 0}, {P::kParamRight, 7}}, {0.1f, 0.2f}},
    };
    for (const auto& row : table) {
        const std::vector<float> out = render(row.channels, row.parameters);
        // A size mismatch ends the test here, before the loop below could index past the expected
        // values.
        ASSERT_EQ(out.size(), row.expected.size()) << row.name;
        for (size_t c = 0; c < out.size(); ++c) {
            EXPECT_FLOAT_EQ(out[c], row.expected[c]) << row.name << ", channel " << c;
        }
    }
}

TEST(PolarityFlip, AMonoCompatibleSignalBecomesSilence) {
    const std::vector<std::vector<float>> same{{0.3f, -0.2f, 0.7f}, {0.3f, -0.2f, 0.7f}};
    UnitHarness harness(description(), 48000, 2);
    ASSERT_EQ(harness.initialize(), au::kNoErr);
    const auto out = harness.run(same, 3);
    for (const auto& channel : out) {
        for (float sample : channel) {
            // One side comes out as negative zero, since the unit negates a zero difference; it
            // still compares equal to 0.
            EXPECT_EQ(sample, 0.0f);
        }
    }
}

TEST(PolarityFlip, ANonFiniteSampleStaysOutOfTheOtherChannel) {
    const float kBad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float bad : kBad) {
        UnitHarness harness(description(), 48000, 2);
        ASSERT_EQ(harness.initialize(), au::kNoErr);
        std::vector<std::vector<float>> in(2, std::vector<float>(256));
        for (size_t i = 0; i < 256; ++i) {
            in[0][i] = 0.5f * float(std::sin(0.03 * double(i)));
            in[1][i] = 0.25f * float(std::cos(0.07 * double(i)));
        }
        in[0][40] = bad;
        const auto out = harness.run(in, 64);
        for (size_t i = 0; i < 256; ++i) {
            // The clean channel hears the bad sample as silence; the bad one is finite too.
            const float left = i == 40 ? 0.0f : in[0][i];
            // At frame 40 this expects 0.6 × in[1][40], the other channel's own sample alone. A
            // NaN output would fail too, as it equals nothing.
            ASSERT_FLOAT_EQ(out[1][i], 0.6f * (in[1][i] - left)) << bad << " " << i;
            ASSERT_FLOAT_EQ(out[0][i], 0.6f * (left - in[1][i])) << bad << " " << i;
        }
    }
}

TEST(PolarityFlip, AGainThatIsNotANumberKeepsTheLastOne) {
    UnitHarness harness(description(), 48000, 2);
    harness.setParameter(PolarityFlip::kParamGain, 5.0f);
    ASSERT_EQ(harness.initialize(), au::kNoErr);
    // This render is what stores gain 5 as the last usable one, since the unit updates it only
    // while processing. Without it the fallback would be the initial 1, giving a scale of 0.6
    // instead of 1.8.
    harness.run(levels(2), 32);
    for (float bad : {std::nanf(""), INFINITY}) {
        harness.setParameter(PolarityFlip::kParamGain, bad);
        const auto out = harness.run(levels(2), 32);
        EXPECT_FLOAT_EQ(out[0].back(), diff(0, 1, 1.8f)) << bad;
    }
}

TEST(PolarityFlip, TakesImmediateEventsAndPublishesItsParameters) {
    UnitHarness harness(description(), 48000, 2);
    ASSERT_EQ(harness.initialize(), au::kNoErr);
    const au::ParameterEvent event{au::kScopeGlobal, 0, PolarityFlip::kParamGain, 0, 5.0f};
    ASSERT_EQ(harness.unit().scheduleParameters(&event, 1), au::kNoErr);
    // With a single frame, the event has to act on the very first sample: 0.5 × 1.8 = 0.9, where
    // the default gain would give 0.3.
    const auto out = harness.run(std::vector<std::vector<float>>{{0.5f}, {0.0f}}, 1);
    EXPECT_FLOAT_EQ(out[0][0], 0.9f);

    const char* names[] = {"Parameter One",
                           "Parameter Two",
                           "Left Channel Id",
                           "Right Channel Id",
                           "Left-Rear Channel Id",
                           "Right-Rear Channel Id",
                           "Left-Side-Surround Channel Id",
                           "Right-Side-Surround Channel Id"};
    au::ParameterInfo info;
    for (au::ParameterId id = 0; id < 8; ++id) {
        ASSERT_EQ(harness.unit().getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, id, info), au::kNoErr);
        EXPECT_EQ(info.nameView(), names[id]);
        if (id >= PolarityFlip::kParamLeft) {
            // The published range has to reach down to −1, or a channel id could not be set back
            // to unassigned.
            EXPECT_LE(info.minValue, PolarityFlip::kUnassigned) << id;
        }
    }
    // Ids run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(harness.unit().getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, 8, info),
              au::kErrInvalidParameter);
    // Id 0 exists, but only in the global scope, so the scope alone causes this error.
    EXPECT_EQ(harness.unit().getPropertyValue(au::kPropertyParameterInfo, au::Scope{3}, 0, info),
              au::kErrInvalidParameter);
}

} // namespace
