#include "engine/capture/OrvoDeviceSharedMemoryReader.h"
#include "platform/audio/hal/host/SharedRingReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kRingFrames = 48000;
constexpr uint32_t kChannels = 2;

float ringSample(uint32_t frame, uint32_t channel) {
    return float(frame * kChannels + channel + 1);
}

// A device stand-in: the ring is a real shared-memory object, the two properties are scripted.
class ScriptedReader : public OrvoDeviceSharedMemoryReader {
public:
    using OrvoDeviceSharedMemoryReader::OrvoDeviceSharedMemoryReader;
    ~ScriptedReader() override { destroy(); }

    int32_t getDriverWriteIndex() const noexcept override { return writeIndex; }
    int32_t setSharedMemoryMode(bool on) override {
        modes.push_back(on);
        return on ? refuseSharedMode : 0;
    }

    int32_t writeIndex = 0;
    int32_t refuseSharedMode = 0;
    std::vector<bool> modes;
};

class SharedMemoryReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = "/orvo-test-ring-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", name_.c_str(), 1);
        auto memory = hal::SharedRingReader::create(name_, kRingFrames, kChannels);
        ASSERT_TRUE(memory) << memory.error().localizedDescription();
        auto* ring = static_cast<float*>(memory->data());
        for (uint32_t f = 0; f < kRingFrames; ++f) {
            for (uint32_t c = 0; c < kChannels; ++c) {
                ring[f * kChannels + c] = ringSample(f, c);
            }
        }
        memory_.emplace(std::move(memory.value()));
        reader_.setChannelMode(kChannels);
        ASSERT_EQ(reader_.prepareWithOutputSampleRate(44100), 0); // the ring's length is the device's, not this
        reader_.startAudio({});
    }
    void TearDown() override {
        reader_.destroy();
        hal::SharedMemory::unlink(name_);
        ::unsetenv("ORVO3D_SHM_NAME");
    }

    std::string name_;
    std::optional<hal::SharedMemory> memory_;
    ScriptedReader reader_{3};
};

struct Output {
    std::vector<std::vector<float>> data;
    au::BufferList list;
    explicit Output(uint32_t frames) : data(kChannels, std::vector<float>(frames, -7.0f)), list(kChannels) {
        for (uint32_t c = 0; c < kChannels; ++c) {
            list[c] = {1, frames * 4, data[c].data()};
        }
    }
};

TEST_F(SharedMemoryReaderTest, ReadsAFixedLagBehindTheWriter) {
    ASSERT_TRUE(reader_.isMapped());
    EXPECT_EQ(reader_.ringFrames(), kRingFrames);
    EXPECT_EQ(reader_.modes, std::vector<bool>{true});
    struct Case {
        int32_t writeIndex;
        uint32_t firstFrame;
    } cases[] = {{5000, 2952}, {1000, 46952}, {2100, 52}, {1800, 47752}, {0, 0}, {2047, 47999}, {48000, 45952}};
    for (const Case& c : cases) {
        reader_.writeIndex = c.writeIndex;
        Output out(512);
        reader_.fillAudioBuffer(out.list, 123456, 512);
        for (uint32_t i = 0; i < 512; ++i) {
            const uint32_t frame = (c.firstFrame + i) % kRingFrames;
            ASSERT_EQ(out.data[0][i], ringSample(frame, 0)) << c.writeIndex << " frame " << i;
            ASSERT_EQ(out.data[1][i], ringSample(frame, 1)) << c.writeIndex << " frame " << i;
        }
    }
}

TEST_F(SharedMemoryReaderTest, BadWriteIndexLeavesBuffersAlone) {
    for (int32_t index : {-1, int32_t(kRingFrames) + 1, 1 << 30}) {
        reader_.writeIndex = index;
        Output out(512);
        reader_.fillAudioBuffer(out.list, 0, 512);
        EXPECT_EQ(out.data[0][0], -7.0f) << index;
        EXPECT_EQ(out.data[1][511], -7.0f) << index;
    }
}

TEST_F(SharedMemoryReaderTest, RequestsLongerThanTheLagEndInSilence) {
    reader_.writeIndex = 10000;
    Output out(4096);
    reader_.fillAudioBuffer(out.list, 0, 4096);
    EXPECT_EQ(out.data[0][0], ringSample(10000 - 2048, 0));
    EXPECT_EQ(out.data[0][2047], ringSample(9999, 0));
    EXPECT_EQ(out.data[0][2048], 0.0f);
    EXPECT_EQ(out.data[1][4095], 0.0f);
}

TEST_F(SharedMemoryReaderTest, StopUnmapsAndSwitchesTheDeviceBack) {
    reader_.stopAudio();
    EXPECT_FALSE(reader_.isMapped());
    EXPECT_EQ(reader_.modes, (std::vector<bool>{true, false}));
    reader_.writeIndex = 5000;
    Output out(512);
    reader_.fillAudioBuffer(out.list, 0, 512);
    EXPECT_EQ(out.data[0][0], -7.0f);
}

// The device re-creates its object under the same name on a rate change or a new 'shms' set: the reader maps the new
// one, while a render thread keeps filling, and every fill reads one object whole.
TEST_F(SharedMemoryReaderTest, ARecreatedObjectIsMappedAgainWhileFillsGoOn) {
    EXPECT_FALSE(reader_.refreshMapping()) << "the same object stays mapped";
    constexpr uint32_t kGenerations = 30;
    const auto recreate = [&](uint32_t generation, uint32_t frames) {
        memory_.reset();
        hal::SharedMemory::unlink(name_);
        auto memory = hal::SharedRingReader::create(name_, frames, kChannels);
        ASSERT_TRUE(memory);
        auto* ring = static_cast<float*>(memory->data());
        for (size_t i = 0; i < size_t(frames) * kChannels; ++i) {
            ring[i] = float(generation * 200000 + 1);
        }
        memory_.emplace(std::move(memory.value()));
    };
    std::atomic<bool> done{false};
    std::atomic<uint32_t> mixed{0};
    reader_.writeIndex = 4000;
    std::thread render([&] {
        Output out(512);
        while (!done.load()) {
            out.data[0].assign(512, -7.0f);
            reader_.fillAudioBuffer(out.list, 0, 512);
            for (uint32_t i = 1; i < 512; ++i) {
                if (out.data[0][i] != out.data[0][0] && out.data[0][0] >= 200000.0f) {
                    mixed.fetch_add(1);
                    break;
                }
            }
        }
    });
    for (uint32_t g = 1; g <= kGenerations; ++g) {
        recreate(g, g % 2 ? 44100 : 48000);
        EXPECT_TRUE(reader_.refreshMapping()) << g;
        EXPECT_EQ(reader_.ringFrames(), g % 2 ? 44100u : 48000u);
    }
    done.store(true);
    render.join();
    EXPECT_EQ(mixed.load(), 0u);
    Output out(512);
    reader_.fillAudioBuffer(out.list, 0, 512);
    EXPECT_EQ(out.data[1][100], float(kGenerations * 200000 + 1)) << "the newest object is read";

    memory_.reset();
    hal::SharedMemory::unlink(name_);
    EXPECT_TRUE(reader_.refreshMapping()) << "a gone object is let go";
    EXPECT_FALSE(reader_.isMapped());
}

TEST_F(SharedMemoryReaderTest, RefusedModeOrMissingRingLeavesItUnmapped) {
    reader_.stopAudio();
    reader_.refuseSharedMode = -1;
    reader_.startAudio({});
    EXPECT_FALSE(reader_.isMapped());

    reader_.refuseSharedMode = 0;
    hal::SharedMemory::unlink(name_);
    memory_.reset();
    reader_.startAudio({});
    EXPECT_FALSE(reader_.isMapped());
}

TEST(OrvoDeviceSharedMemoryReader, DescribesNonInterleavedFloat) {
    OrvoDeviceSharedMemoryReader reader(3);
    reader.setChannelMode(2);
    reader.prepareWithOutputSampleRate(48000);
    const au::StreamDescription d = reader.deviceStreamDescription();
    EXPECT_EQ(d.sampleRate, 48000);
    EXPECT_EQ(d.formatFlags, 41u);
    EXPECT_EQ(d.bytesPerFrame, 4u);
    EXPECT_EQ(d.channelsPerFrame, 2u);
    EXPECT_EQ(reader.bufferframeSize(), 512u);
}

} // namespace
