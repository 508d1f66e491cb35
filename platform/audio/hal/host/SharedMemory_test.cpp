#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Each user's device writes its own object: another user's, under a name common to all, could neither be replaced nor
// trusted, and would keep this user's device from its shared mode.
TEST(SharedRingName, CarriesTheUserIdUnlessTheEnvironmentNamesAnother) {
    const char* saved = std::getenv("ORVO3D_SHM_NAME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("ORVO3D_SHM_NAME");
    const std::string mine = SharedRingReader::ringName();
    EXPECT_EQ(mine, "/shm_posix1-" + std::to_string(::geteuid()));
    EXPECT_TRUE(SharedMemory::isValidName(mine));
    EXPECT_NE(SharedRingReader::ringNameForUser(1001), SharedRingReader::ringNameForUser(1002));
    ::setenv("ORVO3D_SHM_NAME", "/orvo-side-by-side", 1);
    EXPECT_EQ(SharedRingReader::ringName(), "/orvo-side-by-side");
    ::setenv("ORVO3D_SHM_NAME", "no/slash", 1);
    EXPECT_EQ(SharedRingReader::ringName(), mine) << "a name that is no name falls back";
    previous ? ::setenv("ORVO3D_SHM_NAME", previous->c_str(), 1) : ::unsetenv("ORVO3D_SHM_NAME");
}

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
    auto writer = SharedRingReader::create(name, kFrames, kChannels);
    ASSERT_TRUE(writer.ok()) << writer.error().localizedDescription();
    EXPECT_EQ(statOf().st_mode & 0777, 0600u);
    auto* ring = static_cast<float*>(writer->data());
    for (uint32_t i = 0; i < kFrames * kChannels; ++i) {
        ring[i] = static_cast<float>(i);
    }
    std::atomic<uint64_t>* position = SharedRingReader::writePositionOf(*writer);
    ASSERT_NE(position, nullptr);
    auto reader = SharedRingReader::open(name, kChannels);
    ASSERT_TRUE(reader.ok()) << reader.error().localizedDescription();
    EXPECT_EQ(reader->frames(), kFrames);
    EXPECT_EQ(reader->writePosition(), 0u);
    // Far beyond the ring's length: the position counts frames, the index is its remainder.
    position->store(10 * kFrames + 3, std::memory_order_release);
    EXPECT_EQ(reader->writePosition(), 10 * kFrames + 3);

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

// A reader trusts the layout only when the object says it is a ring of this version, of the channels it reads,
// and exactly as large as that ring: a stranger's object, an old writer's headerless ring or a damaged trailer is
// refused before anything is read from the frames.
TEST_F(SharedMemoryTest, RingReaderRefusesObjectsOfAnotherLayout) {
    constexpr uint32_t kChannels = 6;
    constexpr uint32_t kFrames = 7;
    using Trailer = SharedRingReader::Trailer;
    // An odd number of floats: the trailer still starts 8-byte aligned.
    EXPECT_EQ(SharedRingReader::objectSize(kFrames, 1), 32 + sizeof(Trailer));
    EXPECT_EQ(SharedRingReader::objectSize(kFrames, kChannels), kFrames * kChannels * 4 + sizeof(Trailer));
    EXPECT_EQ(SharedRingReader::objectSize(UINT32_MAX, UINT32_MAX), 0u);
    EXPECT_FALSE(SharedRingReader::create(name, 0, kChannels).ok());

    struct LayoutCase {
        const char* what;
        // Applied to a ring made by create(); without it, a plain object of `size` bytes.
        std::function<void(Trailer&)> damage;
        size_t size;
        uint32_t channels;
        bool opens;
        bool writerFindsPosition;
    };
    const LayoutCase cases[] = {
        {"the ring as written", [](Trailer&) {}, 0, kChannels, true, true},
        {"another channel count asked for", [](Trailer&) {}, 0, 2, false, true},
        {"no magic", [](Trailer& t) { t.magic.store(0); }, 0, kChannels, false, false},
        {"a later version", [](Trailer& t) { t.version = SharedRingReader::kVersion + 1; }, 0, kChannels, false, false},
        {"more frames than the object holds", [](Trailer& t) { t.frames = kFrames + 1; }, 0, kChannels, false, false},
        {"no frames", [](Trailer& t) { t.frames = 0; }, 0, kChannels, false, false},
        {"channels that disagree with the size", [](Trailer& t) { t.channels = 2; }, 0, 2, false, false},
        {"a ring without trailer", nullptr, kFrames * kChannels * sizeof(float), kChannels, false, false},
        {"smaller than a trailer", nullptr, sizeof(Trailer) - 8, kChannels, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = c.damage ? SharedRingReader::create(name, kFrames, kChannels) : SharedMemory::create(name, c.size);
        ASSERT_TRUE(made.ok());
        SharedMemory& writer = made.value();
        if (c.damage) {
            auto* bytes = static_cast<char*>(writer.data());
            c.damage(*reinterpret_cast<Trailer*>(bytes + writer.size() - sizeof(Trailer)));
        }
        EXPECT_EQ(SharedRingReader::open(name, c.channels).ok(), c.opens);
        EXPECT_EQ(SharedRingReader::writePositionOf(writer) != nullptr, c.writerFindsPosition);
    }
}

// What the capture side does on its render thread once per cycle: load the position, copy the frames behind it.
// While a writer keeps publishing, none of it may lock, allocate or enter the system.
TEST_F(SharedMemoryTest, RingFillOnTheRenderThreadTakesNoLockAllocationOrSystemCall) {
    constexpr uint32_t kChannels = 6;
    constexpr uint32_t kFrames = 48000;
    constexpr uint32_t kFill = 256;
    auto writer = SharedRingReader::create(name, kFrames, kChannels);
    ASSERT_TRUE(writer.ok());
    std::atomic<uint64_t>* position = SharedRingReader::writePositionOf(*writer);
    ASSERT_NE(position, nullptr);
    auto reader = SharedRingReader::open(name, kChannels);
    ASSERT_TRUE(reader.ok());
    std::vector<float> out(size_t{kFill} * kChannels);

    // The probe sees what it claims to: a sanity check that the zeros below mean something.
    {
        au::test::AllocationCounter control;
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        auto allocated = std::make_unique<int>(1);
        EXPECT_GT(::getpid(), 0);
        EXPECT_GE(control.locks(), 1u);
        EXPECT_GE(control.count(), 1u);
        EXPECT_GE(control.systemCalls(), 1u);
    }

    position->store(kFill, std::memory_order_release);
    std::atomic<bool> done{false};
    std::thread cycles([&] {
        for (uint64_t next = 2 * kFill; !done.load(std::memory_order_relaxed); next += kFill) {
            position->store(next, std::memory_order_release);
        }
    });
    size_t copied = 0;
    {
        au::test::AllocationCounter probe;
        for (int cycle = 0; cycle < 10000; ++cycle) {
            const uint64_t written = reader->writePosition();
            const auto from = static_cast<uint32_t>((written - kFill) % reader->frames());
            copied += reader->copy(from, kFill, out.data()) ? 1 : 0;
        }
        EXPECT_EQ(probe.count(), 0u);
        EXPECT_EQ(probe.locks(), 0u);
        EXPECT_EQ(probe.systemCalls(), 0u);
    }
    done.store(true);
    cycles.join();
    EXPECT_EQ(copied, 10000u);
}

} // namespace
} // namespace hal
