/*
 * Checks IndexSet through its public calls: ranges that merge when a gap is filled and split when
 * a member goes, neighbour lookups, large ranges, and index shifts after rows are inserted or
 * removed. Results are read back mostly as sorted vectors.
 */
#include "platform/ui/IndexSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

TEST(IndexSetTest, RangesMergeAndSplit) {
    IndexSet set;
    set.addRange(10, 5); // 10-14
    set.add(16);
    set.add(15); // joins both
    EXPECT_EQ(set.toVector(), (std::vector<size_t>{10, 11, 12, 13, 14, 15, 16}));
    set.remove(12);
    EXPECT_EQ(set.count(), 6u);
    EXPECT_FALSE(set.contains(12));
    EXPECT_TRUE(set.contains(13));
    EXPECT_EQ(set.firstIndex(), 10u);
    EXPECT_EQ(set.lastIndex(), 16u);
    // Lookups jump the hole left by 12 and exclude the index asked about; past the last member
    // they give kNotFound.
    EXPECT_EQ(set.indexGreaterThan(11), 13u);
    EXPECT_EQ(set.indexLessThan(13), 11u);
    EXPECT_EQ(set.indexGreaterThan(16), IndexSet::kNotFound);
    EXPECT_TRUE(set.containsAll(IndexSet{13, 14}));
    EXPECT_FALSE(set.containsAll(IndexSet{11, 12}));
    EXPECT_EQ(IndexSet().firstIndex(), IndexSet::kNotFound);
}

TEST(IndexSetTest, HugeRangesStayCheap) {
    IndexSet all = IndexSet::withRange(0, 100000);
    EXPECT_EQ(all.count(), 100000u);
    // Everything from 50000 to the last member, 99999, goes.
    all.removeRange(50000, 100000);
    EXPECT_EQ(all.lastIndex(), 49999u);
}

TEST(IndexSetTest, ShiftingFollowsInsertedAndRemovedRows) {
    struct Case {
        IndexSet start;
        size_t at;
        std::ptrdiff_t delta;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {IndexSet{1, 5, 6}, 5, 2, {1, 7, 8}},       // two rows inserted at 5
        {IndexSet{1, 5, 6}, 2, -1, {5 - 1, 6 - 1}}, // row 1 removed
        {IndexSet{1, 5, 6}, 6, -1, {1, 5}},         // row 5 removed: 6 takes its place
        {IndexSet{0, 1, 2}, 3, -3, {}},
    };
    for (const Case& c : cases) {
        IndexSet set = c.start;
        // A negative delta also drops the indexes just below `at`: at 2 with -1, 1 goes and 5, 6
        // become 4, 5.
        set.shiftIndexesStartingAtIndex(c.at, c.delta);
        EXPECT_EQ(set.toVector(), c.expected);
    }
}

} // namespace
} // namespace ui
