#include "app/volume/OVAudioDataAnalyzer.h"

#include "app/core/OVAudioLevelMeter.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVRemotePacket.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Interleaved float frames and the one-buffer list over them, made before the I/O thread sees them.
struct Buffer {
    Buffer(uint32_t channels, std::vector<float> interleaved) : samples(std::move(interleaved)), list(1) {
        list[0].numberChannels = channels;
        list[0].dataByteSize = static_cast<uint32_t>(samples.size() * sizeof(float));
        list[0].data = samples.data();
    }
    std::vector<float> samples;
    au::BufferList list;
};

class OVAudioDataAnalyzerTest : public testing::Test {
protected:
    OVAudioDataAnalyzer::Services services() {
        OVAudioDataAnalyzer::Services s;
        s.isLevelIndicatorRunning = [this] { return metersRunning.load(); };
        s.hasActiveRemoteConnection = [this] {
            ++remoteChecks;
            return phoneConnected;
        };
        s.sendAudioPowerLevel = [this](float level) { levels.push_back(level); };
        s.audioLevelMeters = [this] { return meters; };
        s.channelVolume = [this](uint32_t element) {
            elements.push_back(element);
            return volume;
        };
        return s;
    }
    void startMeters(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            meters.push_back(std::make_shared<OVAudioLevelMeter>(static_cast<uint32_t>(i)));
            meters.back()->setPause(false);
        }
        metersRunning = true;
    }

    std::atomic<bool> metersRunning{false};
    bool phoneConnected = false;
    int remoteChecks = 0;
    float volume = 1.0f;
    std::vector<float> levels;
    std::vector<uint32_t> elements;
    std::vector<std::shared_ptr<OVAudioLevelMeter>> meters;
};

TEST_F(OVAudioDataAnalyzerTest, EveryTenthBufferFeedsTheMetersAtTheChannelVolume) {
    startMeters(2);
    OVAudioDataAnalyzer analyzer(services());
    // Left: one full-scale sample in 512 frames (only a meter fed all 512 frames shows 100·(1/512)^¼); right: 0.1.
    std::vector<float> stereo(2 * 512, 0.1f);
    for (uint32_t frame = 0; frame < 512; ++frame) {
        stereo[2 * frame] = frame == 511 ? 1.0f : 0.0f;
    }
    Buffer buffer(2, stereo);
    for (int i = 0; i < 9; ++i) {
        analyzer.analyze(buffer.list);
    }
    analyzer.deliverPendingBuffers();
    EXPECT_EQ(meters[0]->averageLevel(), 0.0f);
    EXPECT_TRUE(elements.empty());

    analyzer.analyze(buffer.list); // the tenth
    analyzer.deliverPendingBuffers();
    EXPECT_NEAR(meters[0]->averageLevel(), 100.0f * std::pow(1.0f / 512.0f, 0.25f), 0.01f);
    EXPECT_NEAR(meters[1]->averageLevel(), 31.623f, 0.01f);
    EXPECT_EQ(elements, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(levels.empty()); // no phone

    // At channel volume 0.5 the meters show the level of half-amplitude samples.
    volume = 0.5f;
    Buffer loud(2, std::vector<float>(2 * 512, 1.0f));
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(loud.list);
    }
    analyzer.deliverPendingBuffers();
    EXPECT_NEAR(meters[0]->averageLevel(), 70.711f, 0.01f);
    EXPECT_NEAR(meters[1]->averageLevel(), 70.711f, 0.01f);
    EXPECT_EQ(analyzer.callbackCount(), 20);
}

TEST_F(OVAudioDataAnalyzerTest, ChannelLayoutsDecideWhichMetersAreFedAndThePhoneGetsTheSignedPeak) {
    startMeters(2);
    phoneConnected = true;
    OVAudioDataAnalyzer analyzer(services());
    auto tenth = [&](const Buffer& buffer) {
        for (int i = 0; i < 10; ++i) {
            analyzer.analyze(buffer.list);
        }
        analyzer.deliverPendingBuffers();
    };

    tenth(Buffer(1, std::vector<float>(512, 0.5f))); // mono feeds meter 0 only
    EXPECT_NEAR(meters[0]->averageLevel(), 70.711f, 0.01f);
    EXPECT_EQ(meters[1]->averageLevel(), 0.0f);
    EXPECT_EQ(levels, std::vector<float>{0.5f});

    std::vector<float> negative(2 * 256, -0.8f);
    negative[3] = -0.1f;
    tenth(Buffer(2, negative)); // the signed maximum is below 0: the phone hears 0
    EXPECT_EQ(levels.back(), 0.0f);

    meters[0]->updateDBLevel(std::vector<float>(4, 0.0f).data(), 4);
    tenth(Buffer(3, std::vector<float>(3 * 256, 0.25f))); // three channels: no meter, but the peak
    EXPECT_EQ(meters[0]->averageLevel(), 0.0f);
    EXPECT_EQ(levels.back(), 0.25f);
    EXPECT_EQ(levels.size(), 3u);
}

TEST_F(OVAudioDataAnalyzerTest, ThePhoneHearsTheLevelAsAnAudioPowerLevelNotice) {
    OVEffectsEnvironment::reset();
    std::vector<std::string> sent;
    OVEffectsEnvironment::setHasActiveRemoteConnection([] { return true; });
    OVEffectsEnvironment::setSendRemotePacket([&](const OVRemotePacket& packet) {
        EXPECT_EQ(packet.packetType, 16);
        sent.emplace_back(packet.packetInformation.begin(), packet.packetInformation.end());
    });
    OVAudioDataAnalyzer::Services s = services();
    s.hasActiveRemoteConnection = nullptr;
    s.sendAudioPowerLevel = nullptr;
    OVAudioDataAnalyzer analyzer(s);
    Buffer buffer(1, std::vector<float>(256, 0.25f));
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(buffer.list);
    }
    analyzer.deliverPendingBuffers();
    OVEffectsEnvironment::reset();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("\"AudioPowerLevel\": 0.25"), std::string::npos) << sent[0];
}

TEST_F(OVAudioDataAnalyzerTest, NothingIsCopiedWithoutMetersOrPhoneAndEmptyBuffersAreSkipped) {
    OVAudioDataAnalyzer analyzer(services());
    Buffer buffer(2, std::vector<float>(2 * 512, 0.5f));
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(buffer.list);
    }
    phoneConnected = true; // connected after the tenth buffer passed: that one stays unsent
    analyzer.deliverPendingBuffers();
    EXPECT_TRUE(levels.empty());

    Buffer empty(2, {});
    au::BufferList none;
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(i == 9 ? none : empty.list);
    }
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(empty.list);
    }
    analyzer.deliverPendingBuffers();
    EXPECT_TRUE(levels.empty());

    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(buffer.list);
    }
    analyzer.deliverPendingBuffers();
    EXPECT_EQ(levels, std::vector<float>{0.5f});
}

TEST_F(OVAudioDataAnalyzerTest, TheIOThreadNeitherAllocatesNorWaitsForTheMainThread) {
    startMeters(2);
    phoneConnected = true;
    OVAudioDataAnalyzer analyzer(services());
    Buffer buffer(2, std::vector<float>(2 * 4096, 0.5f));
    // More analysed buffers than there are slots, with the main thread delivering none of them meanwhile: the
    // thread skips what it cannot hand over instead of waiting or allocating.
    size_t allocations = 0;
    size_t locks = 0;
    std::thread io([&] {
        au::test::AllocationCounter counter;
        for (int i = 0; i < 100; ++i) {
            analyzer.analyze(buffer.list);
        }
        allocations = counter.count();
        locks = counter.locks();
    });
    io.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    analyzer.deliverPendingBuffers();
    EXPECT_GE(levels.size(), 1u);
    EXPECT_LE(levels.size(), 10u);
    EXPECT_NEAR(meters[0]->averageLevel(), 70.711f, 0.01f);

    // Slots come back after delivery.
    levels.clear();
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(buffer.list);
    }
    analyzer.deliverPendingBuffers();
    EXPECT_EQ(levels.size(), 1u);
}

TEST_F(OVAudioDataAnalyzerTest, TheDeliveryTimerRunsFastOnlyWhileSomeoneWantsLevels) {
    fnd::ScopedManualClock clock;
    OVAudioDataAnalyzer analyzer(services());
    // Each delivery asks the remote service once; count deliveries over a span of manual time.
    auto deliveriesOver = [&](double seconds) {
        const int before = remoteChecks;
        for (double t = 0; t < seconds; t += 0.05) {
            clock->advance(0.05);
        }
        return remoteChecks - before;
    };

    clock->advance(0.05); // the first tick finds nobody and slows down
    EXPECT_LE(deliveriesOver(5), 6);

    startMeters(1);
    deliveriesOver(1); // noticed within the next slow tick
    EXPECT_GE(deliveriesOver(1), 15);

    metersRunning = false;
    phoneConnected = true;
    EXPECT_GE(deliveriesOver(1), 15);

    phoneConnected = false;
    deliveriesOver(0.1);
    EXPECT_LE(deliveriesOver(5), 6);

    // A buffer the I/O thread handed over while the timer was slow is still delivered, and the timer stays fast
    // while buffers keep coming.
    metersRunning = true;
    Buffer buffer(1, std::vector<float>(256, 0.5f));
    for (int i = 0; i < 10; ++i) {
        analyzer.analyze(buffer.list);
    }
    metersRunning = false;
    deliveriesOver(1);
    EXPECT_NEAR(meters[0]->averageLevel(), 70.711f, 0.01f);
}

} // namespace
