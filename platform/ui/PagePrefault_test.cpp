/*
 * Checks PagePrefault by asking the kernel, through mincore, how many pages of a fresh mapping are
 * in memory before and after each call.
 */
#include "platform/ui/PagePrefault.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Pages of [data, data + bytes) the kernel holds in memory.
size_t residentPages(uint8_t* data, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore writes one byte per page, a partial last page included, so the size is rounded up.
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(data, bytes, resident.data()) != 0) {
        return 0;
    }
    size_t count = 0;
    for (unsigned char flags : resident) {
        // Only the lowest bit tells residency; the others are reserved.
        count += flags & 1;
    }
    return count;
}

TEST(PagePrefaultTest, ALargeBufferBecomesResidentWithItsContentsKeptAndASmallOneIsLeftAlone) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = ui::PagePrefault::kMinimumBytes + 64 * page;
    auto* mapping =
        static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapping, MAP_FAILED);
    // Written bytes in the first and last pages, which a buffer starting and ending mid-page shares with others.
    std::memcpy(mapping + 10, "first", 5);
    std::memcpy(mapping + bytes - 10, "last", 4);
    // An anonymous mapping gets memory on first touch, so just the two written pages count.
    EXPECT_EQ(residentPages(mapping, bytes), 2u);

    EXPECT_FALSE(ui::PagePrefault::makeWritable(mapping + 10, ui::PagePrefault::kMinimumBytes - 1));
    EXPECT_EQ(residentPages(mapping, bytes), 2u);

    if (!ui::PagePrefault::makeWritable(mapping + 10, bytes - 20)) {
        munmap(mapping, bytes);
        GTEST_SKIP() << "this kernel cannot populate pages on request";
    }
    // The call covers the inner pages and the writes above brought in the outer two: with
    // 4096-byte pages, 126 + 2 = 128.
    EXPECT_EQ(residentPages(mapping, bytes), bytes / page);
    EXPECT_EQ(std::memcmp(mapping + 10, "first", 5), 0);
    EXPECT_EQ(std::memcmp(mapping + bytes - 10, "last", 4), 0);
    EXPECT_FALSE(ui::PagePrefault::makeWritable(nullptr, bytes));
    munmap(mapping, bytes);
}

} // namespace
