#include "platform/audio/dsp/GraphicEQUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

// The effect hands over one immediate event per band, possibly with a 32nd entry, in dictionary order; the list is
// applied as a whole at the next render.
TEST(GraphicEQUnit, ScheduledBandGainsShapeTheOutput) {
    dsp::test::UnitHarness h(dsp::GraphicEQUnit::kDescription, 48000, 2);
    std::vector<au::ParameterEvent> events;
    for (au::ParameterId band : {0u, 1u, 10u, 17u, 2u, 31u, 30u}) {
        events.push_back({au::kScopeGlobal, 0, band, 0, band == 17 ? 12.0f : 0.0f});
    }
    ASSERT_EQ(h.unit().scheduleParameters(events.data(), static_cast<uint32_t>(events.size())), au::kNoErr);
    const auto out = h.run(dsp::test::sine(1000, 48000, 48000, 0.1));
    EXPECT_NEAR(dsp::test::toDb(dsp::test::rms(out[0], 24000, 48000) * std::sqrt(2.0) / 0.1), 12.0, 0.5);
    const auto low = h.run(dsp::test::sine(100, 48000, 48000, 0.1));
    EXPECT_NEAR(dsp::test::toDb(dsp::test::rms(low[1], 24000, 48000) * std::sqrt(2.0) / 0.1), 0.0, 0.3);
}

} // namespace
