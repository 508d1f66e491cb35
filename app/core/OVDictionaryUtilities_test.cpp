/*
 * Checks that a refused write leaves the dictionary unchanged and logs one line, and that a
 * complete one is stored.
 */
#include "app/core/OVDictionaryUtilities.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

namespace {

TEST(OVDictionaryUtilitiesTest, AMissingObjectOrKeyLeavesTheDictionaryAndLogsOnce) {
    fnd::Value dictionary{{"kept", fnd::Value(1)}};
    fnd::LogCapture log;
    EXPECT_FALSE(OVDictionaryUtilities::setObjectNew(dictionary, std::nullopt, "x"));
    EXPECT_FALSE(OVDictionaryUtilities::setObjectNew(dictionary, fnd::Value(2), std::nullopt));
    EXPECT_EQ(dictionary, (fnd::Value{{"kept", fnd::Value(1)}}));
    // Two refused calls, two entries.
    ASSERT_EQ(log.entries().size(), 2u);
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(log.entries()[0].message.rfind("call logs ", 0), 0u);

    EXPECT_TRUE(OVDictionaryUtilities::setObjectNew(dictionary, fnd::Value("v"), "x"));
    EXPECT_EQ(dictionary["x"].stringValue(), "v");
}

} // namespace
