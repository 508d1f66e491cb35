#include "app/volume/OVNotificationSoundPlayer.h"

#include "app/volume/OVSoundPlayer.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr hal::ObjectID kVirtualDevice = 99;

// Sounds report their end on the main queue once the device has played them.
void drainUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200000 && !done(); ++i) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::yield();
    }
}

// Separate clicks in a recording: loud stretches with at least 2000 quiet frames between them.
int clicksIn(const hal::Recording& recording) {
    int clicks = 0;
    size_t quiet = 2000;
    for (size_t frame = 0; frame < recording.frames(); ++frame) {
        if (std::fabs(recording.sample(frame, 0)) > 0.02f) {
            clicks += quiet >= 2000 ? 1 : 0;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return clicks;
}

// The program's own click from its resources (the main bundle of the build tree), played on a simulated default
// output.
class OVNotificationSoundPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
        hal::DeviceDescription speakers;
        speakers.uid = "speakers";
        speakers.bufferFrameSize = 512;
        speakers.availableSampleRates = {44100};
        device = sim->addDevice(speakers);
        OVSoundPlayer::Services services;
        services.isSystemwideEnabled = [this] { return accessState; };
        services.orvoDeviceId = [] { return kVirtualDevice; };
        services.updateHostPlayerActiveState = [this](bool active, hal::ObjectID id) {
            EXPECT_EQ(id, kVirtualDevice);
            hostPlayerStates.push_back(active);
        };
        player = std::make_shared<OVSoundPlayer>(services);
    }
    void TearDown() override {
        player.reset();
        sim->uninstall();
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // As the sliders and hotkeys do: a click player made on the spot and dropped after the call.
    void click() {
        OVNotificationSoundPlayer::Services services;
        services.playFeedbackState = [this] { return feedback; };
        services.soundPlayer = player;
        OVNotificationSoundPlayer(services).playVolumeChangeSound();
    }
    void playOut() {
        ASSERT_TRUE(sim->runCycles(device, 40));
        drainUntil([&] { return player->soundObjects().empty(); });
    }

    std::shared_ptr<hal::SimulatedBackend> sim;
    hal::ObjectID device = 0;
    std::shared_ptr<OVSoundPlayer> player;
    OVDeviceAccessState accessState = OVDeviceAccessState::enabled;
    bool feedback = true;
    std::vector<bool> hostPlayerStates;
};

TEST_F(OVNotificationSoundPlayerTest, EachCallPlaysTheClickOnceAndTellsTheVirtualDevice) {
    auto recording = sim->startRecording(device, 44100 * 8);
    feedback = false;
    click();
    EXPECT_TRUE(player->soundObjects().empty());

    feedback = true;
    click();
    EXPECT_EQ(player->soundObjects().size(), 1u); // held while it plays, though its caller is gone
    playOut();
    EXPECT_TRUE(player->soundObjects().empty());
    EXPECT_EQ(clicksIn(*recording), 1);
    EXPECT_EQ(hostPlayerStates, (std::vector<bool>{true, false}));

    click();
    playOut();
    EXPECT_EQ(clicksIn(*recording), 2);

    // Without system-wide access the virtual device is not told.
    hostPlayerStates.clear();
    accessState = OVDeviceAccessState::microphoneDenied;
    click();
    playOut();
    EXPECT_EQ(clicksIn(*recording), 3);
    EXPECT_TRUE(hostPlayerStates.empty());
}

TEST_F(OVNotificationSoundPlayerTest, AClickThatInterruptsItselfStartsAgainAndPlaysToTheEnd) {
    auto recording = sim->startRecording(device, 44100 * 8);
    click();
    ASSERT_TRUE(sim->runCycles(device, 1)); // the first click has begun
    click();
    // The interrupted play ended; the new one is held and plays on.
    EXPECT_EQ(hostPlayerStates, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(player->soundObjects().size(), 1u);
    EXPECT_TRUE(player->soundObjects()[0]->isPlaying());
    playOut();
    EXPECT_EQ(hostPlayerStates, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(clicksIn(*recording), 1); // heard as one click, restarted
}

} // namespace
