#include "platform/audio/dsp/MatrixReverbUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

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

constexpr double kChangeRate = 48000;
constexpr uint32_t kChangeBlock = 240;

// Renders stereo `input` at room type `from`, switching to `to` at frame `at` (a block boundary).
std::vector<std::vector<float>> renderRooms(const std::vector<std::vector<float>>& input, uint32_t from, uint32_t to,
                                            std::size_t at) {
    dsp::test::UnitHarness h(MatrixReverbUnit::kDescription, kChangeRate, 2, kChangeBlock);
    EXPECT_EQ(h.unit().setPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0, from), au::kNoErr);
    h.setInput(input);
    const std::size_t length = input[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(length));
    for (std::size_t position = 0; position < length; position += kChangeBlock) {
        if (position == at) {
            h.unit().setPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0, to);
        }
        const auto frames = static_cast<uint32_t>(std::min<std::size_t>(kChangeBlock, length - position));
        EXPECT_EQ(h.renderBlock(frames), au::kNoErr);
        for (int c = 0; c < 2; ++c) {
            std::copy(h.rendered(c), h.rendered(c) + frames, out[static_cast<std::size_t>(c)].begin() + position);
        }
    }
    return out;
}

// Every room type changed mid-stream to the next and to the one half-way round the list, fully wet. A linear cross-fade
// of the unchanged old room into the new one can never be louder than the louder of the two, so:
// - on steady noise, no 5 ms window of the cross-fade and the 50 ms after it is more than 1 dB above both rooms
//   played alone (later, the new room differs from the same room played throughout only as two noises do);
// - once the input has stopped (longer ago than any pre-delay, so the new room hears nothing), the change only
//   fades the old tail out: no sample is larger than the same tail left alone.
TEST(MatrixReverbUnit, RoomChangeNeverRisesAboveEitherRoom) {
    const auto change = static_cast<std::size_t>(0.5 * kChangeRate);
    const std::size_t length = change + static_cast<std::size_t>(0.2 * kChangeRate);
    const std::vector<std::vector<float>> noise{dsp::test::noise(length, 1, 0.5), dsp::test::noise(length, 2, 0.5)};
    auto afterSound = noise;
    for (auto& channel : afterSound) {
        std::fill(channel.begin() + static_cast<long>(change - static_cast<std::size_t>(0.3 * kChangeRate)),
                  channel.end(), 0.0f);
    }
    std::map<uint32_t, std::vector<std::vector<float>>> steady, tail;
    for (uint32_t room = 0; room < MatrixReverbUnit::kRoomTypeCount; ++room) {
        steady[room] = renderRooms(noise, room, room, length);
        tail[room] = renderRooms(afterSound, room, room, length);
    }
    const double allowed = std::pow(10.0, 1 / 20.0);
    const auto settled = static_cast<std::size_t>((dsp::MatrixReverbKernel::kCrossfadeSeconds + 0.05) * kChangeRate);
    for (uint32_t from = 0; from < MatrixReverbUnit::kRoomTypeCount; ++from) {
        for (uint32_t step : {1u, MatrixReverbUnit::kRoomTypeCount / 2}) {
            const uint32_t to = (from + step) % MatrixReverbUnit::kRoomTypeCount;
            const std::string pair = std::to_string(from) + " to " + std::to_string(to);
            const auto changed = renderRooms(noise, from, to, change);
            double worst = 0;
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t at = change; at < change + settled; at += kChangeBlock) {
                    const double louder = std::max(dsp::test::rms(steady[from][c], at, at + kChangeBlock),
                                                   dsp::test::rms(steady[to][c], at, at + kChangeBlock));
                    worst = std::max(worst, dsp::test::rms(changed[c], at, at + kChangeBlock) / louder);
                }
            }
            EXPECT_LE(worst, allowed) << "steady noise, room " << pair << ": " << dsp::test::toDb(worst) << " dB";

            const auto faded = renderRooms(afterSound, from, to, change);
            double excess = 0;
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t n = change; n < length; ++n) {
                    excess = std::max(excess, std::abs(faded[c][n]) - std::abs(static_cast<double>(tail[from][c][n])));
                }
            }
            EXPECT_LE(excess, 1e-6) << "tail after sound, room " << pair << ": " << dsp::test::toDb(excess)
                                    << " dBFS above the tail";
        }
    }
}

} // namespace
