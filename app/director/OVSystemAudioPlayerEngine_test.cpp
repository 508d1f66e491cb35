#include "app/director/OVSystemAudioPlayerEngine.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/director/OVSystemPlayer.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using devicestest::SimulatedDevices;

// The player with the engine's own system audio player, on simulated devices: what the virtual device receives
// comes out of the active device.
TEST(SystemAudioPlayerEngineTest, ThePlayerSoundsTheVirtualDeviceOnTheActiveDevice) {
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    hal::registerDeviceUnits();
    dsp::registerProcessingUnits();
    auto capture = SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
    capture.uid = OrvoDeviceManager::kVirtualDeviceUID;
    capture.inputStreams = {2};
    const hal::ObjectID virtualDevice = devices.sim->addDevice(capture);
    devices.sim->setInputSignal(virtualDevice, hal::Signal::constant(0.25f));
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

    player->endSystemwidePlayback();
    EXPECT_EQ(defaultOutputDevice(), speakers);
    player.reset();
    SimulatedDevices::settle();
}

} // namespace
