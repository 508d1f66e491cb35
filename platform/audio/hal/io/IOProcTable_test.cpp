/*
 * Checks the table's bookkeeping through its public calls: ids, owners, started flags, capacity
 * and the order in which started entries are visited. The procedure itself is not called;
 * forEachStarted hands entries to a lambda that notes their client data.
 */
#include "platform/audio/hal/io/IOProcTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hal::IOProcTable;

hal::OSStatus proc(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                   const au::TimeStamp*, void*) {
    return 0;
}

TEST(IOProcTable, TracksStartedProceduresPerOwner) {
    IOProcTable table;
    const hal::IOProcID a = table.add(proc, nullptr, 7);
    const hal::IOProcID b = table.add(proc, nullptr, 7);
    const hal::IOProcID c = table.add(proc, nullptr, 9);
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.ownerOf(c), 9u);
    EXPECT_FALSE(table.anyStarted());
    EXPECT_TRUE(table.setStarted(a, true));
    EXPECT_TRUE(table.setStarted(c, true));
    EXPECT_EQ(table.startedOf(7), 1u);
    EXPECT_EQ(table.startedOf(9), 1u);

    // Owner 7 loses both its started and its unstarted procedure, while c of owner 9 stays started
    // and keeps anyStarted true.
    table.removeOwner(7);
    EXPECT_FALSE(table.has(a));
    EXPECT_FALSE(table.has(b));
    EXPECT_FALSE(table.setStarted(a, true));
    EXPECT_TRUE(table.anyStarted());
    table.stopAll();
    EXPECT_FALSE(table.anyStarted());
    // Unknown and zero ids are refused everywhere.
    EXPECT_FALSE(table.remove(0));
    EXPECT_FALSE(table.setStarted(0, true));
    EXPECT_EQ(table.ownerOf(12345), 0u);
}

TEST(IOProcTable, RunsOnlyStartedProceduresAndRefusesWhenFull) {
    IOProcTable table;
    std::vector<hal::IOProcID> ids;
    for (uint32_t i = 0; i < IOProcTable::kCapacity; ++i) {
        // The client data is the slot's index, which lets the check below tell by number which
        // entries were visited.
        ids.push_back(table.add(proc, reinterpret_cast<void*>(uintptr_t{i})));
        ASSERT_NE(ids.back(), 0u);
    }
    EXPECT_EQ(table.add(proc, nullptr), 0u);
    table.setStarted(ids[3], true);
    table.setStarted(ids[5], true);
    const hal::IOProcID nullProc = ids[7];
    table.remove(nullProc);
    // It lands in slot 7, the one just freed, and is started with a null procedure, so the visit
    // lists 3 and 5 but not this one.
    const hal::IOProcID placeholder = table.add(nullptr, nullptr);
    table.setStarted(placeholder, true);
    std::vector<uintptr_t> ran;
    table.forEachStarted(
        [&](const IOProcTable::Entry& e) { ran.push_back(reinterpret_cast<uintptr_t>(e.clientData)); });
    EXPECT_EQ(ran, (std::vector<uintptr_t>{3, 5}));
    // A freed slot's id is not handed out again.
    EXPECT_NE(placeholder, nullProc);
}

} // namespace
