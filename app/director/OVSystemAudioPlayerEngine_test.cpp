#include "app/director/OVSystemAudioPlayerEngine.h"

#include "app/core/OVAudioLevelMeter.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/director/OVSilenceMonitor.h"
#include "app/director/OVSystemPlayer.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVAudioDataAnalyzer.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using devicestest::SimulatedDevices;

// The virtual device, with an input stream that carries `signal`, at its rate, and the units the chain loads.
hal::ObjectID addVirtualDevice(SimulatedDevices& devices, hal::Signal signal, double sampleRate = 48000) {
    hal::registerDeviceUnits();
    dsp::registerProcessingUnits();
    auto capture = SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
    capture.uid = OrvoDeviceManager::kVirtualDeviceUID;
    capture.inputStreams = {2};
    capture.sampleRate = sampleRate;
    const hal::ObjectID device = devices.sim->addDevice(capture);
    devices.sim->setInputSignal(device, std::move(signal));
    return device;
}

// The player with the engine's own system audio player, on simulated devices: what the virtual device receives
// comes out of the active device.
TEST(SystemAudioPlayerEngineTest, ThePlayerSoundsTheVirtualDeviceOnTheActiveDevice) {
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    const hal::ObjectID virtualDevice = addVirtualDevice(devices, hal::Signal::constant(0.25f));
    const hal::ObjectID speakers = devices.builtIn();
    devices.setDefaultOutput(speakers);
    auto manager = OrvoDeviceManager::create();
    manager->setOrvoDeviceId(virtualDevice);
    manager->setDriverBundlePath(home.path() + "/driver");
    auto player = OVSystemPlayer::create(manager, {});

    auto recording = devices.sim->startRecording(speakers, 48000 * 10);
    player->startWithEffects({});
    const auto sounding = [&] {
        const size_t frames = recording->frames();
        return frames > 0 && std::fabs(recording->sample(frames - 1, 0) - 0.25f) < 1e-3f;
    };
    // The chain prepares on threads of its own.
    ASSERT_TRUE(enginetest::ChainHarness::runUntil([&] {
        return player->systemPlayer() && player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
    }));
    bool sounded = false;
    for (int cycle = 0; cycle < 200 && !sounded; ++cycle) {
        fnd::RunLoop::main().runOnce();
        devices.sim->advance(512.0 / 48000.0);
        sounded = sounding();
    }
    EXPECT_TRUE(sounded);
    EXPECT_NE(dynamic_cast<OVSystemAudioPlayerEngine*>(player->systemPlayer().get()), nullptr);
    EXPECT_EQ(defaultOutputDevice(), virtualDevice);
    // Without links the player still keeps the capture device running and hands what it plays to a level analyser.
    EXPECT_NE(player->silenceObserver(), nullptr);
    ASSERT_NE(player->audioDataAnalyzer(), nullptr);
    // The engine hands what it played to the main thread on its restart watch's ticks, which run in real time.
    EXPECT_TRUE(enginetest::ChainHarness::runUntil([&] {
        devices.sim->advance(512.0 / 48000.0);
        return player->audioDataAnalyzer()->callbackCount() > 0;
    }));

    player->endSystemwidePlayback();
    EXPECT_EQ(defaultOutputDevice(), speakers);
    player.reset();
    SimulatedDevices::settle();
}

// What the player plays reaches the level meters, each channel on its own meter at that channel's output volume.
TEST(SystemAudioPlayerEngineTest, WhatThePlayerPlaysReachesTheLevelMetersChannelByChannel) {
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    const hal::ObjectID virtualDevice = addVirtualDevice(devices, hal::Signal::constant(0.25f));
    const hal::ObjectID speakers = devices.builtIn();
    devices.setDefaultOutput(speakers);
    auto manager = OrvoDeviceManager::create();
    manager->setOrvoDeviceId(virtualDevice);
    manager->setDriverBundlePath(home.path() + "/driver");
    std::vector<std::shared_ptr<OVAudioLevelMeter>> meters{std::make_shared<OVAudioLevelMeter>(0),
                                                           std::make_shared<OVAudioLevelMeter>(1)};
    for (const auto& meter : meters) {
        meter->setPause(false);
    }
    OVAudioDataAnalyzer::Services services;
    services.isLevelIndicatorRunning = [] { return true; };
    services.hasActiveRemoteConnection = [] { return false; };
    services.audioLevelMeters = [meters] { return meters; };
    // The right channel a quarter as loud as the left, so each meter shows its own channel.
    services.channelVolume = [](uint32_t element) { return element == 1 ? 1.0f : 0.25f; };
    OVSystemPlayer::Links links;
    links.analyzer = std::make_shared<OVAudioDataAnalyzer>(services);
    auto player = OVSystemPlayer::create(manager, links);

    player->startWithEffects({});
    ASSERT_TRUE(enginetest::ChainHarness::runUntil([&] {
        return player->systemPlayer() && player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
    }));
    // 100·√rms: 0.25 on the left shows 50, a quarter of it on the right 25.
    const auto settled = [&] {
        return std::fabs(meters[0]->averageLevel() - 50.0f) < 0.5f &&
               std::fabs(meters[1]->averageLevel() - 25.0f) < 0.5f;
    };
    // The engine hands what it played to the main thread on its restart watch's ticks, which run in real time.
    const bool metered = enginetest::ChainHarness::runUntil([&] {
        devices.sim->advance(512.0 / 48000.0);
        links.analyzer->deliverPendingBuffers();
        return settled();
    });
    EXPECT_TRUE(metered) << "left " << meters[0]->averageLevel() << ", right " << meters[1]->averageLevel();

    player->endSystemwidePlayback();
    player.reset();
    SimulatedDevices::settle();
}

// The virtual device at 48 kHz, the active device at 44.1 kHz: the virtual device keeps its rate (its sink paces it
// at that one, whatever rate it is asked for), and the tone played into it comes out at its own pitch.
TEST(SystemAudioPlayerEngineTest, AnOutputAtAnotherRateHearsTheToneAtItsPitchAndTheVirtualDeviceKeepsItsRate) {
    constexpr double kCaptureRate = 48000;
    constexpr double kOutputRate = 44100;
    constexpr double kTone = 1000;
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    const hal::ObjectID virtualDevice = addVirtualDevice(devices, hal::Signal::sine(kTone, 0.25f), kCaptureRate);
    auto output = SimulatedDevices::output("Speakers", hal::kAudioDeviceTransportTypeBuiltIn);
    output.sampleRate = kOutputRate;
    const hal::ObjectID speakers = devices.sim->addDevice(output);
    devices.setDefaultOutput(speakers);
    auto manager = OrvoDeviceManager::create();
    manager->setOrvoDeviceId(virtualDevice);
    manager->setDriverBundlePath(home.path() + "/driver");
    auto player = OVSystemPlayer::create(manager, {});

    auto recording = devices.sim->startRecording(speakers, size_t(kOutputRate * 10));
    player->startWithEffects({});
    ASSERT_TRUE(enginetest::ChainHarness::runUntil([&] {
        return player->systemPlayer() && player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
    }));
    // Two seconds: the output's fade-in, then one second heard.
    for (int cycle = 0; cycle < 200; ++cycle) {
        fnd::RunLoop::main().runOnce();
        devices.sim->advance(512.0 / kCaptureRate);
    }
    const size_t frames = recording->frames();
    ASSERT_GT(frames, size_t(kOutputRate));
    // The pitch from the sign changes of the last second: 44.1 frames a period; the capture's frames played at the
    // output's rate would make 48.
    size_t changes = 0;
    float peak = 0;
    for (size_t i = frames - size_t(kOutputRate) + 1; i < frames; ++i) {
        changes += (recording->sample(i - 1, 0) < 0) != (recording->sample(i, 0) < 0) ? 1 : 0;
        peak = std::max(peak, std::fabs(recording->sample(i, 0)));
    }
    EXPECT_GT(peak, 0.2f) << "the tone is heard";
    EXPECT_NEAR(double(changes) / 2.0, kTone, 5.0);
    double rate = 0;
    ASSERT_EQ(hal::System::shared().getProperty(virtualDevice, {hal::kAudioDevicePropertyNominalSampleRate}, rate), 0);
    EXPECT_EQ(rate, kCaptureRate);

    player->endSystemwidePlayback();
    player.reset();
    SimulatedDevices::settle();
}

} // namespace
