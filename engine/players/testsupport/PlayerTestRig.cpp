/*
 * Drives file players against a simulated output device and examines what the device recorded.
 * Each step of a run waits for the decoders, renders one cycle, moves the manual clock by the same
 * length and turns the run loop, so sound, time and callbacks stay in step. The remaining
 * functions search the recorded samples for sound and estimate its frequency.
 */
#include "engine/players/testsupport/PlayerTestRig.h"

#include "engine/players/LTFileUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/PlayerNode.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <cmath>

namespace playertest {

namespace {

constexpr uint32_t kCycleFrames = 512;

// A unit plays either through a player node or through an audio unit, and the node is tried first.
// A unit with neither, or with an audio unit of another type, is not waited for.
void waitForReadAhead(const LTFileUnit& unit) {
    if (auto node = unit.audioPlayer()) {
        node->waitUntilBuffered();
        return;
    }
    if (const auto& node = unit.audioUnit()) {
        if (auto* player = dynamic_cast<media::FilePlayerUnit*>(node->audioUnit())) {
            player->waitUntilBuffered();
        }
    }
}

} // namespace

PlayerTestRig::PlayerTestRig(uint32_t channels, double rate, const std::string& uid) : deviceRate(rate) {
    media::registerMediaUnits();
    if (uid.empty()) {
        device = harness.addDevice(channels, rate);
    } else {
        hal::DeviceDescription description;
        description.uid = uid;
        description.outputStreams = {channels};
        description.sampleRate = rate;
        device = harness.sim->addDevice(description);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
        // Lets the work queued by the change of default device finish before a test starts.
        enginetest::ChainHarness::drain();
    }
    // Room for thirty seconds at the device's rate: 1,440,000 frames at 48000.
    recording = harness.sim->startRecording(device, size_t(rate * 30));
}

PlayerTestRig::~PlayerTestRig() {
    harness.sim->stopRecording(device);
    enginetest::ChainHarness::drain();
}

void PlayerTestRig::run(double seconds, const std::vector<std::shared_ptr<LTFileUnit>>& units) {
    // Rounded up to whole cycles: one second at 48000 is 93.75 cycles, so 94 run and 48128 frames
    // are rendered.
    const auto cycles = static_cast<uint32_t>(std::ceil(seconds * deviceRate / kCycleFrames));
    for (uint32_t i = 0; i < cycles; ++i) {
        for (const auto& unit : units) {
            if (unit) {
                waitForReadAhead(*unit);
            }
        }
        harness.sim->runCycles(device, 1);
        // One cycle at 48000 is 512 / 48000, about 10.7 ms.
        clock->advance(kCycleFrames / deviceRate);
        fnd::RunLoop::main().runOnce();
    }
}

void PlayerTestRig::advance(double seconds) {
    clock->advance(seconds);
    enginetest::ChainHarness::drain();
}

std::vector<float> PlayerTestRig::recorded(uint32_t channel) const {
    return recording->channel(channel);
}

int64_t PlayerTestRig::firstSound(const std::vector<float>& samples, size_t from) {
    for (size_t i = from; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.01f) {
            return int64_t(i);
        }
    }
    return -1;
}

int64_t PlayerTestRig::lastSound(const std::vector<float>& samples) {
    // The index is tested before it is lowered, so the body sees size - 1 down to 0 and an empty
    // recording skips it without the unsigned index wrapping.
    for (size_t i = samples.size(); i-- > 0;) {
        if (std::fabs(samples[i]) > 0.01f) {
            return int64_t(i);
        }
    }
    return -1;
}

double PlayerTestRig::frequency(size_t from, size_t frames, uint32_t channel) const {
    const auto samples = recorded(channel);
    // A stretch that reaches past the recording answers 0 instead of reading beyond the samples.
    if (from + frames > samples.size()) {
        return 0;
    }
    return media::test::estimateFrequency(samples.data() + from, frames, deviceRate);
}

} // namespace playertest
