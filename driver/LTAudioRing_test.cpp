#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/HALOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

constexpr uint32_t kChannels = 6;
constexpr double kRate = 44100;

// Captures what an input unit bound to the device delivers, channel by channel, with the input times.
struct Capture {
    au::AudioUnit* unit = nullptr;
    au::BufferList list{kChannels};
    std::vector<std::vector<float>> channels = std::vector<std::vector<float>>(kChannels);
    std::vector<double> times;
    std::vector<float> memory = std::vector<float>(kChannels * 4096);

    static au::OSStatus callback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                 uint32_t frames, au::BufferList*) {
        auto& self = *static_cast<Capture*>(refCon);
        for (uint32_t c = 0; c < kChannels; ++c) {
            self.list[c] = {1, frames * 4u, self.memory.data() + c * 4096};
        }
        const au::OSStatus status = self.unit->render(flags, timeStamp, bus, frames, &self.list);
        for (uint32_t c = 0; c < kChannels; ++c) {
            self.channels[c].insert(self.channels[c].end(), self.list.floats(c), self.list.floats(c) + frames);
        }
        self.times.push_back(timeStamp->sampleTime);
        return status;
    }
};

class LTAudioRingTest : public DriverTest {
protected:
    void TearDown() override {
        first.reset();
        second.reset();
        DriverTest::TearDown();
    }
    void startTwoApps() {
        first = makeApp(401, "org.example.low", Signal::sine(440, 0.6f));
        second = makeApp(402, "org.example.high", Signal::sine(1250, 0.5f, 0.3));
        ASSERT_EQ(first->start(), 0);
        ASSERT_EQ(second->start(), 0);
    }
    // What the device holds at a frame once both applications played it (nothing before the first write).
    float expected(int64_t frame, uint32_t channel) const {
        if (frame < kFrames) {
            return 0.0f;
        }
        return mixed(mixed(0.0f, first->valueAt(frame, channel, kRate)), second->valueAt(frame, channel, kRate));
    }
    std::vector<float> readRaw(double sampleTime) {
        std::vector<float> input(kFrames * kChannels, -9.0f);
        PlugInIOCycleInfo info;
        info.inputTime = au::TimeStamp::withSampleTime(sampleTime);
        EXPECT_EQ(
            (**driver())
                .DoIOOperation(driver(), 3, 4, 0, kPlugInIOOperationReadInput, kFrames, &info, input.data(), nullptr),
            0);
        return input;
    }

    std::unique_ptr<SimulatedApp> first;
    std::unique_ptr<SimulatedApp> second;
};

TEST_F(LTAudioRingTest, InputUnitHearsTwoApplicationsMixedInTime) {
    std::unique_ptr<au::AudioUnit> unit;
    ASSERT_EQ(au::Component::instantiate(HALOutputUnit::kDescription, unit), au::kNoErr);
    ASSERT_EQ(unit->initialize(), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t{1}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeOutput, 0, uint32_t{0}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, device()), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0}),
              au::kNoErr);
    Capture capture;
    capture.unit = unit.get();
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputSetInputCallback, au::kScopeGlobal, 0,
                                     au::RenderCallback{&Capture::callback, &capture}),
              au::kNoErr);
    ASSERT_EQ(unit->setStreamFormat(au::kScopeOutput, 1, au::StreamDescription::float32(kRate, kChannels)), au::kNoErr);
    ASSERT_EQ(unit->initialize(), au::kNoErr);

    startTwoApps();
    ASSERT_EQ(unit->start(), au::kNoErr);
    ASSERT_TRUE(host().runCycles(device(), 40));
    unit->stop();

    ASSERT_EQ(capture.times.size(), 40u);
    size_t checked = 0;
    for (size_t k = 0; k < capture.times.size(); ++k) {
        // Each cycle delivers the buffer before the cycle's own time: what was mixed two cycles earlier.
        ASSERT_EQ(capture.times[k], (static_cast<double>(k) - 1) * kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const auto frame = static_cast<int64_t>(capture.times[k]) + i;
            for (uint32_t c : {0u, 3u, 5u}) {
                ASSERT_FLOAT_EQ(capture.channels[c][k * kFrames + i], frame < 0 ? 0.0f : expected(frame, c))
                    << "cycle " << k << " frame " << i << " channel " << c;
            }
            checked += frame >= kFrames;
        }
    }
    EXPECT_GT(checked, 30u * kFrames);
}

TEST_F(LTAudioRingTest, SharedRingReaderFollowingThePositionRebuildsTheMix) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    auto reader = SharedRingReader::open(sharedRingName(), kChannels);
    ASSERT_TRUE(reader.ok()) << reader.error().localizedDescription();
    // The ring's length comes from the object: one second at the device's rate.
    EXPECT_EQ(reader->frames(), 44100u);
    EXPECT_EQ(reader->writePosition(), 0u);

    startTwoApps();
    std::vector<float> stream;
    uint64_t position = 0;
    // More than a second of cycles, so the ring wraps more than once.
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_TRUE(host().runCycles(device(), 1));
        const uint64_t next = reader->writePosition();
        // The position moves once a cycle, by one buffer (the first write also covers the silent buffer before
        // it), and 'smwi' is the same place as a ring index.
        ASSERT_EQ(next - position, cycle == 0 ? 2 * kFrames : kFrames);
        ASSERT_EQ(std::stoul(ownString(fourcc("smwi"))), (next - 1) % reader->frames() + 1);
        const auto count = static_cast<uint32_t>(next - position);
        const size_t at = stream.size();
        stream.resize(at + size_t{count} * kChannels);
        ASSERT_TRUE(reader->copy(static_cast<uint32_t>(position % reader->frames()), count, stream.data() + at));
        position = next;
    }
    const size_t frames = stream.size() / kChannels;
    EXPECT_EQ(frames, 201u * kFrames);
    for (size_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < kChannels; ++c) {
            ASSERT_FLOAT_EQ(stream[f * kChannels + c], expected(static_cast<int64_t>(f), c))
                << "frame " << f << " channel " << c;
        }
    }
    // Nothing of the device's goes to its input while the shared ring is in use.
    const auto input = readRaw(100 * kFrames);
    EXPECT_EQ(input[0], -9.0f);

    // An index beyond the ring is refused, not followed.
    EXPECT_FALSE(reader->framesBetween(0, 44101).has_value());
    EXPECT_FALSE(reader->copy(44101, 1, stream.data()));
}

// A reader behind the position must never see a region another client of the same cycle is still adding to; a
// restart of I/O goes on where the last pass stopped.
TEST_F(LTAudioRingTest, PositionMovesWhenEveryRunningClientHasMixedAndNeverGoesBack) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    auto reader = SharedRingReader::open(sharedRingName(), kChannels);
    ASSERT_TRUE(reader.ok()) << reader.error().localizedDescription();
    const PlugInDriverInterface& d = **driver();
    std::vector<float> buffer(kFrames * kChannels);
    auto mix = [&](uint32_t client, double outputTime, float value) {
        std::fill(buffer.begin(), buffer.end(), value);
        PlugInIOCycleInfo info;
        info.outputTime = au::TimeStamp::withSampleTime(outputTime);
        ASSERT_EQ(d.DoIOOperation(driver(), 3, 6, client, kPlugInIOOperationMixOutput, kFrames, &info, buffer.data(),
                                  nullptr),
                  0);
    };
    ASSERT_EQ(d.StartIO(driver(), 3, 11), 0);
    ASSERT_EQ(d.StartIO(driver(), 3, 12), 0);

    struct Step {
        const char* what;
        uint32_t client;
        double outputTime;
        uint64_t position;
    };
    const Step steps[] = {
        {"first of two", 11, 512, 0},
        {"second of two", 12, 512, 1024},
        {"one of two", 11, 1024, 1024},
        // The next cycle begins: the last one is over, whoever did not mix.
        {"next cycle begins", 11, 1536, 1536},
        {"its second", 12, 1536, 2048},
    };
    for (const auto& step : steps) {
        mix(step.client, step.outputTime, 0.25f);
        EXPECT_EQ(reader->writePosition(), step.position) << step.what;
    }
    ASSERT_EQ(d.StopIO(driver(), 3, 12), 0);
    mix(11, 2048, 0.25f);
    EXPECT_EQ(reader->writePosition(), 2560u);

    // I/O restarts from sample time 0; the ring goes on from position 2560.
    ASSERT_EQ(d.StopIO(driver(), 3, 11), 0);
    ASSERT_EQ(d.StartIO(driver(), 3, 11), 0);
    EXPECT_EQ(reader->writePosition(), 2560u);
    mix(11, 512, 0.5f);
    EXPECT_EQ(reader->writePosition(), 2560u + 2 * kFrames);
    std::vector<float> frames(2 * kFrames * kChannels, -1.0f);
    ASSERT_TRUE(reader->copy(2560, 2 * kFrames, frames.data()));
    EXPECT_EQ(frames.front(), 0.0f);
    EXPECT_EQ(frames[kFrames * kChannels - 1], 0.0f);
    EXPECT_EQ(frames[kFrames * kChannels], 0.5f);
    EXPECT_EQ(frames.back(), 0.5f);
    EXPECT_EQ(ownString(fourcc("smwi")), std::to_string(2560 + 2 * kFrames));
    ASSERT_EQ(d.StopIO(driver(), 3, 11), 0);
}

// Clients starting and stopping on the server's threads while another client plays: every cycle of the playing
// client lands in the ring.
TEST_F(LTAudioRingTest, ClientsComingAndGoingNeverCostARunningClientItsBuffer) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    auto reader = SharedRingReader::open(sharedRingName(), kChannels);
    ASSERT_TRUE(reader.ok()) << reader.error().localizedDescription();
    const PlugInDriverInterface& d = **driver();
    constexpr uint32_t kPlaying = 21;
    ASSERT_EQ(d.StartIO(driver(), 3, kPlaying), 0);

    std::atomic<bool> done{false};
    std::atomic<uint64_t> changes{0};
    std::thread churn([&] {
        for (uint32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            const uint32_t client = 100 + i % 4;
            EXPECT_EQ(d.StartIO(driver(), 3, client), 0);
            EXPECT_EQ(d.StopIO(driver(), 3, client), 0);
            changes.fetch_add(2, std::memory_order_relaxed);
        }
    });

    std::vector<float> buffer(kFrames * kChannels);
    std::vector<float> back(kFrames * kChannels);
    uint64_t lastPosition = 0;
    uint32_t lost = 0;
    constexpr int kCycles = 4000;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // A value of the cycle's own, so that an older turn of the ring cannot pass for this one.
        const float value = static_cast<float>(cycle % 97 + 1) / 128.0f;
        std::fill(buffer.begin(), buffer.end(), value);
        const double outputTime = static_cast<double>(cycle + 1) * kFrames;
        PlugInIOCycleInfo info;
        info.outputTime = au::TimeStamp::withSampleTime(outputTime);
        ASSERT_EQ(d.DoIOOperation(driver(), 3, 6, kPlaying, kPlugInIOOperationMixOutput, kFrames, &info, buffer.data(),
                                  nullptr),
                  0);
        const auto at = static_cast<uint32_t>(static_cast<uint64_t>(outputTime) % reader->frames());
        ASSERT_TRUE(reader->copy(at, kFrames, back.data()));
        lost += back.front() != value || back.back() != value;
        const uint64_t position = reader->writePosition();
        ASSERT_GE(position, lastPosition);
        // Never ahead of what was written.
        ASSERT_LE(position, static_cast<uint64_t>(outputTime) + kFrames);
        lastPosition = position;
    }
    done.store(true);
    churn.join();
    EXPECT_EQ(lost, 0u) << "of " << kCycles << " cycles, with " << changes.load() << " starts and stops beside them";
    ASSERT_EQ(d.StopIO(driver(), 3, kPlaying), 0);
}

// The programs set the device's ring to what it is (the player asks for the private ring at each start) and read its
// properties while applications play: the cycle never waits for them nor gives way, so every cycle's mix lands in the
// ring and reads back, from the input stream or the shared ring alike.
TEST_F(LTAudioRingTest, AClientsMixIsNeverDroppedWhileTheRingIsReconfiguredOrRead) {
    struct Case {
        const char* mode;
        const char* shms;
    };
    for (const Case& c : {Case{"private ring", "0"}, Case{"shared ring", "1"}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(setOwn(fourcc("shms"), c.shms), 0);
        const bool shared = std::string(c.shms) == "1";
        std::optional<SharedRingReader> reader;
        if (shared) {
            auto opened = SharedRingReader::open(sharedRingName(), kChannels);
            ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
            reader.emplace(std::move(opened.value()));
        }
        const PlugInDriverInterface& d = **driver();
        constexpr uint32_t kPlaying = 31;
        ASSERT_EQ(d.StartIO(driver(), 3, kPlaying), 0);

        std::atomic<bool> done{false};
        std::atomic<uint64_t> calls{0};
        std::thread control([&] {
            const PropertySelector reads[] = {fourcc("smwi"), fourcc("acls"), fourcc("clst"), fourcc("gavc")};
            for (uint32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
                if (i % 3 == 0) {
                    EXPECT_EQ(setOwn(fourcc("shms"), c.shms), 0);
                } else {
                    own(reads[i % 4]);
                }
                calls.fetch_add(1, std::memory_order_relaxed);
            }
        });

        std::vector<float> buffer(kFrames * kChannels);
        std::vector<float> back(kFrames * kChannels);
        uint32_t lost = 0;
        int cycle = 0;
        // Cycles go on until the programs have asked a good many times beside them.
        for (; cycle < 2000 || calls.load(std::memory_order_relaxed) < 300; ++cycle) {
            const float value = static_cast<float>(cycle % 97 + 1) / 128.0f;
            std::fill(buffer.begin(), buffer.end(), value);
            const double time = static_cast<double>(cycle + 1) * kFrames;
            PlugInIOCycleInfo info;
            info.outputTime = au::TimeStamp::withSampleTime(time);
            info.inputTime = info.outputTime;
            ASSERT_EQ(d.DoIOOperation(driver(), 3, 6, kPlaying, kPlugInIOOperationMixOutput, kFrames, &info,
                                      buffer.data(), nullptr),
                      0);
            if (shared) {
                ASSERT_TRUE(reader->copy(static_cast<uint32_t>(static_cast<uint64_t>(time) % reader->frames()), kFrames,
                                         back.data()));
            } else {
                std::fill(back.begin(), back.end(), -9.0f);
                ASSERT_EQ(d.DoIOOperation(driver(), 3, 4, kPlaying, kPlugInIOOperationReadInput, kFrames, &info,
                                          back.data(), nullptr),
                          0);
            }
            lost += back.front() != value || back.back() != value;
        }
        done.store(true);
        control.join();
        EXPECT_EQ(lost, 0u) << "of " << cycle << " cycles, with " << calls.load() << " calls beside them";
        ASSERT_EQ(d.StopIO(driver(), 3, kPlaying), 0);
    }
}

// Replacing the ring (the shared one and the private one in turn) while cycles run: a cycle keeps the ring it began
// an operation on until it is done with it, and each operation between two replacements lands in the ring of its
// time. A replacement waits for a few cycles after the last, so that there are such operations.
TEST_F(LTAudioRingTest, ARingReplacedWhileCyclesRunIsNeverPulledFromUnderThem) {
    const PlugInDriverInterface& d = **driver();
    constexpr uint32_t kPlaying = 32;
    constexpr uint64_t kCyclesBetween = 8;
    ASSERT_EQ(d.StartIO(driver(), 3, kPlaying), 0);
    // Odd while a replacement is under way; the last finished one says which ring the device has.
    std::atomic<uint64_t> changes{0};
    std::atomic<uint64_t> cyclesRun{0};
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (uint32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            changes.fetch_add(1, std::memory_order_seq_cst);
            EXPECT_EQ(setOwn(fourcc("shms"), i % 2 == 0 ? "1" : "0"), 0);
            changes.fetch_add(1, std::memory_order_seq_cst);
            const uint64_t mark = cyclesRun.load(std::memory_order_seq_cst);
            while (!done.load(std::memory_order_relaxed) &&
                   cyclesRun.load(std::memory_order_seq_cst) < mark + kCyclesBetween) {
                std::this_thread::yield();
            }
        }
    });
    std::vector<float> buffer(kFrames * kChannels);
    std::vector<float> back(kFrames * kChannels);
    uint32_t checked = 0;
    uint32_t lost = 0;
    for (int cycle = 0; cycle < 2000 || changes.load() < 100; ++cycle) {
        const float value = static_cast<float>(cycle % 97 + 1) / 128.0f;
        std::fill(buffer.begin(), buffer.end(), value);
        std::fill(back.begin(), back.end(), -9.0f);
        PlugInIOCycleInfo info;
        info.outputTime = au::TimeStamp::withSampleTime(static_cast<double>(cycle + 1) * kFrames);
        info.inputTime = info.outputTime;
        const uint64_t before = changes.load(std::memory_order_seq_cst);
        ASSERT_EQ(d.DoIOOperation(driver(), 3, 6, kPlaying, kPlugInIOOperationMixOutput, kFrames, &info, buffer.data(),
                                  nullptr),
                  0);
        ASSERT_EQ(d.DoIOOperation(driver(), 3, 4, kPlaying, kPlugInIOOperationReadInput, kFrames, &info, back.data(),
                                  nullptr),
                  0);
        const uint64_t after = changes.load(std::memory_order_seq_cst);
        cyclesRun.fetch_add(1, std::memory_order_seq_cst);
        // After 2k changes the k-th replacement is the last: an odd k left the shared ring, an even one the private.
        const bool privateRing = before % 4 == 0;
        if (before == after && privateRing) {
            ++checked;
            lost += back.front() != value || back.back() != value;
        }
    }
    done.store(true);
    control.join();
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(lost, 0u) << "of " << checked << " cycles between replacements, " << changes.load() / 2
                        << " replacements";
    ASSERT_EQ(d.StopIO(driver(), 3, kPlaying), 0);
}

TEST_F(LTAudioRingTest, ReadsLeaveTheRingAndOnlyTheFirstStartClearsIt) {
    auto app = makeApp(401, "org.example.tone", Signal::constant(0.5f));
    ASSERT_EQ(app->start(), 0);
    ASSERT_TRUE(host().runCycles(device(), 3));
    // Any number of readers see the same frames.
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);
    // Frames no cycle wrote yet read as silence, not as what the ring held a turn ago.
    EXPECT_EQ(readRaw(10 * kFrames)[0], 0.0f);

    // A second client joining does not clear what is playing.
    auto late = makeApp(402, "org.example.late", Signal());
    ASSERT_EQ(late->start(), 0);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);

    // A client's clear does.
    ASSERT_EQ(setOwn(fourcc("dbcl"), "1"), 0);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.0f);
}

TEST_F(LTAudioRingTest, RateChangeWithTheSharedRingMakesANewObject) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    struct stat before {};
    ASSERT_EQ(::stat(("/dev/shm" + sharedRingName()).c_str(), &before), 0);
    ASSERT_EQ((**driver()).PerformDeviceConfigurationChange(driver(), 3, 48000, nullptr), 0);
    struct stat after {};
    ASSERT_EQ(::stat(("/dev/shm" + sharedRingName()).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(static_cast<size_t>(after.st_size), SharedRingReader::objectSize(48000, kChannels));
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(ownString(fourcc("smwi")), "0");
    EXPECT_EQ(ownString(fourcc("shms")), "1");
}

} // namespace
} // namespace drivertest
