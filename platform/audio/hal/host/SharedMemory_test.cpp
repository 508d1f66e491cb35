#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/host/SharedRingReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hal {
namespace {

class SharedMemoryTest : public ::testing::Test {
protected:
    void TearDown() override { SharedMemory::unlink(name); }
    struct stat statOf() {
        struct stat st {};
        EXPECT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
        return st;
    }
    const std::string name = "/orvo-shm-test-" + std::to_string(::getpid());
};

TEST_F(SharedMemoryTest, WriterMakesAFreshObjectOnlyTheUserCanOpen) {
    // Somebody left an object open to everyone under the name: it is never reused.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    const ino_t old = statOf().st_ino;
    EXPECT_FALSE(SharedMemory::openReadOnly(name).ok());

    auto writer = SharedMemory::create(name, 1000);
    ASSERT_TRUE(writer.ok()) << writer.error().localizedDescription();
    const struct stat st = statOf();
    EXPECT_NE(st.st_ino, old);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1000);
    EXPECT_TRUE(writer->isWritable());
    static_cast<uint8_t*>(writer->data())[999] = 7;
    ::close(fd);

    auto reader = SharedMemory::openReadOnly(name);
    ASSERT_TRUE(reader.ok());
    EXPECT_FALSE(reader->isWritable());
    EXPECT_EQ(reader->data(), nullptr);
    EXPECT_EQ(reader->size(), 1000u);
    EXPECT_EQ(static_cast<const uint8_t*>(std::as_const(*reader).data())[999], 7);

    EXPECT_TRUE(SharedMemory::unlink(name));
    EXPECT_FALSE(SharedMemory::unlink(name));
    for (const char* bad : {"", "/", "no-slash", "/a/b"}) {
        EXPECT_FALSE(SharedMemory::create(bad, 10).ok()) << bad;
    }
}

TEST_F(SharedMemoryTest, RingReaderSizesFromTheObjectAndFollowsIndicesRoundTheEnd) {
    constexpr uint32_t kChannels = 2;
    constexpr uint32_t kFrames = 10;
    auto writer = SharedMemory::create(name, kFrames * kChannels * sizeof(float));
    ASSERT_TRUE(writer.ok());
    auto* ring = static_cast<float*>(writer->data());
    for (uint32_t i = 0; i < kFrames * kChannels; ++i) {
        ring[i] = static_cast<float>(i);
    }
    auto reader = SharedRingReader::open(name, kChannels);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->frames(), kFrames);

    struct BetweenCase {
        uint32_t from, to;
        std::optional<uint32_t> frames;
    };
    for (const auto& c : {BetweenCase{2, 5, 3}, BetweenCase{8, 2, 4}, BetweenCase{10, 3, 3}, BetweenCase{4, 10, 6},
                          BetweenCase{0, 11, std::nullopt}, BetweenCase{11, 0, std::nullopt}}) {
        EXPECT_EQ(reader->framesBetween(c.from, c.to), c.frames) << c.from << "->" << c.to;
    }
    float out[8] = {};
    ASSERT_TRUE(reader->copy(8, 4, out));
    const float expected[8] = {16, 17, 18, 19, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
    EXPECT_FALSE(reader->copy(11, 1, out));
    EXPECT_FALSE(reader->copy(0, 11, out));
    EXPECT_FALSE(SharedRingReader::open(name, 0).ok());
    EXPECT_FALSE(SharedRingReader::open("/orvo-shm-test-missing", kChannels).ok());
}

} // namespace
} // namespace hal
