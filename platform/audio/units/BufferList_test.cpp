#include "platform/audio/units/BufferList.h"

#include "platform/foundation/Precondition.h"

#include <gtest/gtest.h>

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
