#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/BufferListStorage.h"

#include "platform/foundation/Precondition.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace au {
namespace {

int brokenRules = 0;

void countBrokenRule(const fnd::PreconditionFailure&) {
    ++brokenRules;
}

// An index past the count read and wrote beside the list's storage; now it is reported, and a handler that lets the
// program go on gets an empty buffer that nothing can be read from or written into.
TEST(BufferList, AnIndexPastTheCountIsReportedAndYieldsAnEmptyBuffer) {
    float samples[4] = {1, 2, 3, 4};
    BufferList list(1);
    list[0] = AudioBuffer{2, sizeof(samples), samples};
    EXPECT_EQ(list.frames(0), 2u);

    brokenRules = 0;
    const fnd::PreconditionHandler previous = fnd::setPreconditionHandler(&countBrokenRule);
    const BufferList& readOnly = list;
    EXPECT_EQ(readOnly[1].data, nullptr);
    EXPECT_EQ(list[5].dataByteSize, 0u);
    EXPECT_EQ(list.floats(1), nullptr);
    EXPECT_EQ(list.frames(2), 0u);
    BufferList none;
    EXPECT_EQ(none[0].numberChannels, 0u);
    fnd::setPreconditionHandler(previous);
    EXPECT_EQ(brokenRules, 5);
    EXPECT_EQ(list[0].floats()[3], 4.0f);
}

} // namespace
} // namespace au

namespace au {
namespace {

// Kernels read one channel while writing the next; buffers a whole number of pages apart make them stall on false
// address conflicts, so each buffer starts on its own cache line and neighbours are never 4 KiB multiples apart.
TEST(BufferListStorage, BuffersStartOnCacheLinesAndAreNotPageMultiplesApart) {
    for (const uint32_t frames : {240u, 1024u, 4096u}) {
        BufferListStorage storage(StreamDescription::float32(48000, 4), frames);
        BufferList& list = storage.prepare(frames);
        for (uint32_t i = 0; i < list.count(); ++i) {
            const auto at = reinterpret_cast<std::uintptr_t>(list[i].data);
            EXPECT_EQ(at % 64, 0u) << frames << " frames, buffer " << i;
            EXPECT_EQ(list[i].dataByteSize, frames * sizeof(float));
            if (i > 0) {
                EXPECT_NE((at - reinterpret_cast<std::uintptr_t>(list[i - 1].data)) % 4096, 0u) << frames;
            }
        }
    }
}

} // namespace
} // namespace au
