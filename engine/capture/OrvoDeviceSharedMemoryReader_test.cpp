#include "engine/capture/OrvoDeviceSharedMemoryReader.h"
#include "platform/audio/hal/host/SharedRingReader.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A device stand-in: the ring is a real shared-memory object, the mode and the period are scripted.
class ScriptedReader : public OrvoDeviceSharedMemoryReader {
public:
    using OrvoDeviceSharedMemoryReader::OrvoDeviceSharedMemoryReader;
    ~ScriptedReader() override { destroy(); }

    int32_t setSharedMemoryMode(bool on) override {
        modes.push_back(on);
        return on ? refuseSharedMode : 0;
    }
    uint32_t readDevicePeriod() const override { return kPeriod; }
    double readDeviceSampleRate() const override { return deviceRate; }

    static constexpr uint32_t kPeriod = 256;
    double deviceRate = 0; // cannot say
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
    // What the device publishes after writing: frames written since it made the object.
    void setWritten(uint64_t frames) {
        hal::SharedRingReader::writePositionOf(*memory_)->store(frames, std::memory_order_release);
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
    // The ring frame the output's frame i holds; the ring's frame numbers encode their place.
    bool holdsRingFrames(uint64_t first, uint32_t count) const {
        for (uint32_t i = 0; i < count; ++i) {
            const auto frame = uint32_t((first + i) % kRingFrames);
            if (data[0][i] != ringSample(frame, 0) || data[1][i] != ringSample(frame, 1)) {
                return false;
            }
        }
        return true;
    }
};

// Each cycle's frames end one device period behind the newest written frame; from there the reading runs on with
// the requests, whatever the writer publishes, as long as the frames it asks for are written and not yet overwritten.
TEST_F(SharedMemoryReaderTest, ReadsOnePeriodBehindTheWriterAndRunsOnWithTheRequests) {
    ASSERT_TRUE(reader_.isMapped());
    EXPECT_EQ(reader_.ringFrames(), kRingFrames);
    EXPECT_EQ(reader_.modes, std::vector<bool>{true});
    constexpr uint32_t kPeriod = ScriptedReader::kPeriod;
    constexpr uint64_t kStart = 3 * uint64_t(kRingFrames) - 300; // the reading goes round the ring's end
    constexpr uint64_t kSilence = ~uint64_t(0);
    struct Cycle {
        uint64_t written;
        uint32_t frames;
        uint64_t firstFrame;
    } cycles[] = {
        {kStart, 512, kStart - kPeriod - 512},                 // placed
        {kStart + 512, 512, kStart - kPeriod},                 // the writer kept pace
        {kStart + 512, 256, kStart - kPeriod + 512},           // the writer was late: the period covers it
        {kStart + 2048, 300, kStart - kPeriod + 768},          // the writer was early: nothing skipped
        {kStart + 2048, 2000, kSilence},                       // not yet written, and placing would play frames again
        {kStart + 5048, 2000, kStart + 5048 - kPeriod - 2000}, // placed again, past what was played
    };
    for (const Cycle& c : cycles) {
        setWritten(c.written);
        Output out(c.frames);
        reader_.fillAudioBuffer(out.list, 0, c.frames);
        if (c.firstFrame == kSilence) {
            EXPECT_TRUE(std::all_of(out.data[0].begin(), out.data[0].end(), [](float v) { return v == 0.0f; }));
            continue;
        }
        EXPECT_TRUE(out.holdsRingFrames(c.firstFrame, c.frames)) << c.written << " / " << c.frames;
        const auto distance = reader_.readDistance();
        ASSERT_TRUE(distance);
        EXPECT_EQ(distance->frames, int64_t(c.written - c.firstFrame));
        EXPECT_EQ(distance->target, int64_t(kPeriod + c.frames));
    }
}

TEST_F(SharedMemoryReaderTest, StartsReadingOnlyOnceAPeriodIsWrittenAndFollowsAWriterThatRanAhead) {
    setWritten(700); // less than a period and the request
    Output early(512);
    reader_.fillAudioBuffer(early.list, 0, 512);
    EXPECT_EQ(early.data[0][0], 0.0f);
    EXPECT_EQ(early.data[1][511], 0.0f);
    EXPECT_FALSE(reader_.readDistance()) << "nothing read, nothing for the drift controller";

    setWritten(768);
    Output first(512);
    reader_.fillAudioBuffer(first.list, 0, 512);
    EXPECT_TRUE(first.holdsRingFrames(0, 512));

    setWritten(768 + kRingFrames); // the reader stalled for a whole ring: its next frames are overwritten
    Output later(512);
    reader_.fillAudioBuffer(later.list, 0, 512);
    EXPECT_TRUE(later.holdsRingFrames(768 + kRingFrames - ScriptedReader::kPeriod - 512, 512));
}

TEST_F(SharedMemoryReaderTest, RequestsLongerThanAFillEndInSilence) {
    constexpr uint32_t kLong = OrvoDeviceSharedMemoryReader::kMaximumFillFrames + 100;
    setWritten(20000);
    Output out(kLong);
    reader_.fillAudioBuffer(out.list, 0, kLong);
    EXPECT_TRUE(
        out.holdsRingFrames(20000 - ScriptedReader::kPeriod - kLong, OrvoDeviceSharedMemoryReader::kMaximumFillFrames));
    EXPECT_EQ(out.data[0][kLong - 100], 0.0f);
    EXPECT_EQ(out.data[1][kLong - 1], 0.0f);
}

TEST_F(SharedMemoryReaderTest, StopUnmapsAndSwitchesTheDeviceBack) {
    reader_.stopAudio();
    EXPECT_FALSE(reader_.isMapped());
    EXPECT_EQ(reader_.modes, (std::vector<bool>{true, false}));
    setWritten(5000);
    Output out(512);
    reader_.fillAudioBuffer(out.list, 0, 512);
    EXPECT_EQ(out.data[0][0], 0.0f) << "unmapped fills are silent, not what the buffers held";
    EXPECT_EQ(out.data[1][511], 0.0f);
}

// What the reader played of a script of writer cycles: each ring frame at most once and in order; silence while the
// writer has stopped, however long, and when the object under the name goes away.
TEST_F(SharedMemoryReaderTest, AWriterThatStopsLeavesSilenceAndNoFrameIsPlayedTwice) {
    // Frames the writer publishes before each fill of 512: keeping pace, late by a period, stopped for a long while,
    // back, early, stopped again.
    std::vector<uint32_t> script(8, 512);
    script.insert(script.end(), {256, 768});
    script.insert(script.end(), 200, 0);
    script.insert(script.end(), 8, 512);
    script.insert(script.end(), {2048, 512});
    script.insert(script.end(), 20, 0);
    uint64_t written = 1000;
    int64_t lastPlayed = -1;
    size_t stopped = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        written += script[i];
        setWritten(written);
        stopped = script[i] == 0 ? stopped + 1 : 0;
        Output out(512);
        reader_.fillAudioBuffer(out.list, 0, 512);
        const bool silent = std::all_of(out.data[0].begin(), out.data[0].end(), [](float v) { return v == 0.0f; });
        // What was written and not yet played may still play; a few fills later nothing is left.
        if (stopped > 8) {
            EXPECT_TRUE(silent) << "fill " << i << ", " << stopped << " fills after the writer stopped";
        }
        for (uint32_t f = 0; f < 512 && !silent; ++f) {
            const auto frame = int64_t((out.data[0][f] - 1) / kChannels);
            ASSERT_GT(frame, lastPlayed) << "fill " << i << " frame " << f << ": played again or out of order";
            ASSERT_LT(frame, int64_t(written)) << "not written yet";
            lastPlayed = frame;
        }
    }
    EXPECT_GT(lastPlayed, int64_t(written) - 2048) << "the reader took up the writer again";

    // The object goes (the device left shared mode): the mapping goes with it, and so does the sound.
    memory_.reset();
    hal::SharedMemory::unlink(name_);
    EXPECT_TRUE(reader_.refreshMapping());
    Output out(512);
    reader_.fillAudioBuffer(out.list, 0, 512);
    EXPECT_EQ(out.data[0][0], 0.0f);
    EXPECT_EQ(out.data[1][511], 0.0f);
}

// The ring's frames are at the device's rate and the chain is told the prepared one: while they differ, nothing is
// read, and once they agree again the ring is read.
TEST_F(SharedMemoryReaderTest, ReadsNothingWhileTheDeviceRunsAtAnotherRateThanPrepared) {
    reader_.stopAudio();
    reader_.deviceRate = 44100;
    ASSERT_EQ(reader_.prepareWithOutputSampleRate(48000), 0);
    EXPECT_EQ(reader_.deviceStreamDescription().sampleRate, 48000);
    reader_.startAudio({});
    EXPECT_TRUE(reader_.deviceRateDiffers());
    EXPECT_FALSE(reader_.isMapped()) << "a change of rate the device has not made yet";
    setWritten(20000);
    Output silent(512);
    reader_.fillAudioBuffer(silent.list, 0, 512);
    EXPECT_EQ(silent.data[0][0], 0.0f);
    EXPECT_EQ(silent.data[1][511], 0.0f);

    reader_.deviceRate = 48000;
    EXPECT_TRUE(reader_.refreshMapping());
    Output out(512);
    reader_.fillAudioBuffer(out.list, 0, 512);
    EXPECT_TRUE(out.holdsRingFrames(20000 - ScriptedReader::kPeriod - 512, 512));

    reader_.deviceRate = 96000;
    EXPECT_TRUE(reader_.refreshMapping());
    EXPECT_FALSE(reader_.isMapped());
    EXPECT_FALSE(reader_.refreshMapping()) << "still at another rate";
    Output again(512);
    reader_.fillAudioBuffer(again.list, 0, 512);
    EXPECT_EQ(again.data[0][0], 0.0f);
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
        hal::SharedRingReader::writePositionOf(*memory)->store(4000, std::memory_order_release);
        memory_.emplace(std::move(memory.value()));
    };
    std::atomic<bool> done{false};
    std::atomic<uint32_t> mixed{0};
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
    hal::SharedRingReader::writePositionOf(*memory_)->store(12000, std::memory_order_release);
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
