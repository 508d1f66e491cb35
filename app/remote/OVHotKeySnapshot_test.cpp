#include "app/remote/OVHotKeySnapshot.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kCommand = 0x100000;
constexpr uint64_t kCapsLock = 0x10000;

// The first matching entry wins, repeats are marked, and neither a keyless entry nor one past the last slot (whose
// position would run into the repeat marks of a long list) ever matches.
TEST(OVHotKeySnapshotTest, MatchingByTable) {
    std::vector<OVHotKeySnapshot::Entry> entries;
    for (int64_t position = 0; position < 12; ++position) {
        entries.push_back({position, static_cast<int64_t>(kCommand), position});
    }
    entries[2] = {-1, 0, 2};
    entries[4] = entries[3];
    const OVHotKeySnapshot snapshot(entries, nullptr);
    ASSERT_EQ(snapshot.entries().size(), OVHotKeySnapshot::kSlotCount);
    struct Case {
        const char* name;
        uint16_t key;
        uint64_t flags;
        bool repeat;
        int64_t action;
    };
    const Case cases[] = {
        {"first entry", 0, kCommand, false, 0},      {"caps lock does not count", 0, kCommand | kCapsLock, false, 0},
        {"repeat", 5, kCommand, true, 5 + 0x80},     {"the first of two equal entries", 3, kCommand, false, 3},
        {"keyless entry", 0xFFFF, 0, false, -1},     {"no modifier", 1, 0, false, -1},
        {"past the slots", 11, kCommand, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshot.actionForKey(c.key, c.flags, c.repeat), c.action);
    }
    EXPECT_FALSE(snapshot.isDesktopShortcut(0)) << "no desktop shortcuts given";
    EXPECT_FALSE(snapshot.isDesktopShortcut(42));
}

} // namespace
