/*
 * Puts two players through one shared table of rules, so that they answer alike before, during and
 * after the life of their chain. Each row supplies a factory, a way to prepare the player, a way
 * to wait, and a way to stop it; runPlayerRow does the checking. The fixture provides the
 * simulated devices and the provider the factories use.
 */
#include "engine/chain/OrvoPlayerBase.h"

#include "engine/capture/OrvoBufferPlayer.h"
#include "engine/capture/OrvoSystemAudioPlayer.h"
#include "engine/capture/testsupport/PlaythroughDevices.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/PlayerRuleTable.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using enginetest::ChainHarness;
using playerrule::PlayerRow;

// Reports success without writing to the buffers, which is enough because the rules concern the
// players' answers and not their sound.
class SilentProvider : public OrvoAudioProvider {
public:
    au::StreamDescription audiodataFormat() const override { return au::StreamDescription::float32(48000, 2); }
    int32_t fillAudioData(au::BufferList&, uint32_t) noexcept override { return 0; }
};

// The capture folder's players on their real chains: the system-wide player between the virtual device and the
// speakers, the buffer player on a provider, both on simulated devices. Both drop their chain when stopped.
class OrvoPlayerBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsp::registerProcessingUnits();
        const capturetest::PlaythroughDevices devices = capturetest::addPlaythroughDevices(*harness_.sim);
        virtualDevice_ = devices.virtualDevice;
        speakers_ = devices.speakers;
        // Lets work queued by adding the devices finish, so that it does not run into the test;
        // TearDown does the same for the next one.
        ChainHarness::drain();
    }
    void TearDown() override { ChainHarness::drain(); }

    static bool prepared(OrvoPlayer& player) {
        std::optional<int32_t> result;
        player.prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
        // Preparing answers through a callback, so this waits for it and reads the status only
        // once there is one. Zero counts as success.
        return ChainHarness::runUntil([&] { return result.has_value(); }) && *result == 0;
    }

    // The factories capture the fixture, so a row must not outlive it. Device ids are read when a
    // factory runs, after SetUp has filled them in.
    std::vector<PlayerRow> rows() {
        const auto stop = [](OrvoPlayer& player) { player.stop(); };
        return {
            {"OrvoSystemAudioPlayer",
             [this] { return OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice_, speakers_, false, false); },
             prepared, ChainHarness::runUntil, true, true, stop},
            // Its chain takes no reload with a completion: that answers false, chain or not.
            {"OrvoBufferPlayer", [this] { return OrvoBufferPlayer::initWithAudioProvider(provider_); }, prepared,
             ChainHarness::runUntil, true, false, stop},
        };
    }

    ChainHarness harness_;
    hal::ObjectID virtualDevice_ = 0;
    hal::ObjectID speakers_ = 0;
    std::shared_ptr<SilentProvider> provider_ = std::make_shared<SilentProvider>();
};

TEST_F(OrvoPlayerBaseTest, EveryPlayerAnswersTheSameBeforeAndAfterItsChain) {
    for (const auto& row : rows()) {
        playerrule::runPlayerRow(row);
    }
}

} // namespace
