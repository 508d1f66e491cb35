/*
 * Checks that a parameter list longer than the unit's own set is accepted as a whole and that the
 * known ids in it still take effect. The events are scheduled, one block of silence is run, and
 * the post-gain is read back.
 */
#include "platform/audio/dsp/MultibandCompressorUnit.h"

#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dsp::MultibandCompressorUnit;

TEST(MultibandCompressorUnit, PresetListsLongerThanTheParameterSetApplyTheKnownIds) {
    dsp::test::UnitHarness h(MultibandCompressorUnit::kDescription, 48000, 2);
    ASSERT_EQ(h.initialize(), au::kNoErr);
    std::vector<au::ParameterEvent> events;
    // Ids 0 to 24: the 19 declared ones, then six the unit does not declare.
    for (au::ParameterId id = 0; id < MultibandCompressorUnit::kParameterCount + 6; ++id) {
        events.push_back({au::kScopeGlobal, 0, id, 0, id == MultibandCompressorUnit::kParamPostGain ? 3.0f : 0.0f});
    }
    ASSERT_EQ(h.unit().scheduleParameters(events.data(), static_cast<uint32_t>(events.size())), au::kNoErr);
    h.run(std::vector<std::vector<float>>(2, std::vector<float>(512, 0.0f)));
    float postGain = 0;
    ASSERT_EQ(h.unit().getParameter(MultibandCompressorUnit::kParamPostGain, au::kScopeGlobal, 0, &postGain),
              au::kNoErr);
    EXPECT_FLOAT_EQ(postGain, 3.0f);
}

} // namespace
