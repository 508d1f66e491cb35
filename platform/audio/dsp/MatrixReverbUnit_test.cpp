#include "platform/audio/dsp/MatrixReverbUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::MatrixReverbUnit;

TEST(MatrixReverbUnit, RoomTypeSetsTheRoomParametersButNotTheMix) {
    dsp::test::UnitHarness h(MatrixReverbUnit::kDescription, 44100, 2);
    au::AudioUnit& unit = h.unit();
    h.setParameter(0, 35);
    const float mediumHallSize = h.parameter(3);
    ASSERT_EQ(unit.setPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0,
                                    uint32_t{MatrixReverbUnit::Cathedral}),
              au::kNoErr);
    uint32_t room = 0;
    ASSERT_EQ(unit.getPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0, room), au::kNoErr);
    EXPECT_EQ(room, MatrixReverbUnit::Cathedral);
    EXPECT_GT(h.parameter(3), mediumHallSize);
    EXPECT_EQ(h.parameter(0), 35.0f);
    EXPECT_EQ(unit.setPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0, uint32_t{13}),
              au::kErrInvalidPropertyValue);

    ASSERT_EQ(h.initialize(), au::kNoErr);
    double tail = 0;
    ASSERT_EQ(unit.getPropertyValue(au::kPropertyTailTime, au::kScopeGlobal, 0, tail), au::kNoErr);
    EXPECT_GT(tail, 1.0);
}

TEST(MatrixReverbUnit, DryOnlyMixReturnsTheInput) {
    dsp::test::UnitHarness h(MatrixReverbUnit::kDescription, 44100, 2);
    h.setParameter(0, 0);
    const auto input = dsp::test::noise(10000, 2, 0.7);
    const auto out = h.run(input);
    EXPECT_EQ(out[0], input);
}

} // namespace
