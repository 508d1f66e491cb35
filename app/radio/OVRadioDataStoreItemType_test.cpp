/*
 * Checks that raw values and list kinds convert both ways, and that values outside the range give
 * none.
 */
#include "app/radio/OVRadioDataStoreItemType.h"

#include <gtest/gtest.h>

namespace {

TEST(OVRadioDataStoreItemTypeTest, OnlyRawValuesZeroToSixAreKinds) {
    for (int64_t raw = 0; raw <= 6; ++raw) {
        auto kind = radioDataStoreItemTypeFromRaw(raw);
        ASSERT_TRUE(kind.has_value()) << raw;
        EXPECT_EQ(rawValue(*kind), raw);
    }
    // 65536 would become 0 if narrowed to 16 bits before the range check.
    for (int64_t raw : {7, 8, 32767, -1, 65536}) {
        EXPECT_FALSE(radioDataStoreItemTypeFromRaw(raw).has_value()) << raw;
    }
    EXPECT_EQ(radioDataStoreItemTypeFromRaw(5), OVRadioDataStoreItemType::OVRadioDataStoreItemTypeExplore);
}

} // namespace
