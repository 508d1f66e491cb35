/*
 * Gives chain tests a predictable signal and an audio system they step by hand. TestTone computes
 * each sample from its channel and a running frame count, so a recording can be compared with
 * valueAt. ChainHarness installs a simulated back end with a manual clock, and turns the main run
 * loop itself, because completions delivered there would otherwise never arrive. Tests add a
 * device first, then prepare a chain against it.
 */
#include "engine/chain/testsupport/ChainHarness.h"

#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <thread>

namespace enginetest {

// A sawtooth of level 0.5 is 0.125 at frame 250 and back at 0 at frame 1,000. Bursts sound in
// frames 0 to 255 and are silent in 256 to 511. A channel without a level is silent.
float TestTone::valueAt(uint32_t channel, uint64_t frame) const {
    const float level = channel < levels.size() ? levels[channel] : 0.0f;
    switch (shape) {
    case Shape::Sawtooth:
        return level * static_cast<float>(frame % 1000) / 1000.0f;
    case Shape::Bursts:
        return (frame / 256) % 2 == 0 ? level : 0.0f;
    case Shape::Constant:
        break;
    }
    return level;
}

void TestTone::feed(const OrvoEffect& source) {
    // Registers this object's address, so the tone must neither move nor be destroyed while the
    // unit can still render.
    source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                      au::RenderCallback{&TestTone::render, this});
}

// real-time
au::OSStatus TestTone::render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                              au::BufferList* data) {
    auto* tone = static_cast<TestTone*>(refCon);
    for (uint32_t c = 0; c < data->count(); ++c) {
        float* out = data->floats(c);
        for (uint32_t i = 0; i < frames; ++i) {
            out[i] = tone->valueAt(c, tone->frames + i);
        }
    }
    // Advanced once, after all channels, so that they share the same frame numbers and the next
    // call continues without a gap.
    tone->frames += frames;
    return au::kNoErr;
}

ChainHarness::ChainHarness() {
    hal::registerDeviceUnits();
    registerTestUnits();
    // Runs what is already queued on the main loop before the new back end takes over.
    drain();
    sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
}

ChainHarness::~ChainHarness() {
    sim->uninstall();
    drain();
}

hal::ObjectID ChainHarness::addDevice(uint32_t channels, double sampleRate, std::vector<uint32_t> layout,
                                      std::array<uint32_t, 2> stereoPair) {
    hal::DeviceDescription description;
    // Two channels at 48,000 Hz with the default layout and stereo pair give "device-2-48000-0-1".
    description.uid = "device-" + std::to_string(channels) + "-" + std::to_string(int(sampleRate)) + "-" +
                      std::to_string(layout.size()) + "-" + std::to_string(stereoPair[0]);
    description.outputStreams = {channels};
    description.sampleRate = sampleRate;
    description.channelLayout = std::move(layout);
    description.preferredStereoChannels = stereoPair;
    const hal::ObjectID device = sim->addDevice(description);
    sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
    drain();
    return device;
}

std::optional<bool> ChainHarness::prepare(LTDefaultAudioSystem& chain, const LTDefaultAudioSystem::Effects& effects) {
    // Stays empty until the completion runs, which keeps a chain that never answered apart from
    // one that answered false.
    std::optional<bool> result;
    chain.prepareSystemWithEffects(effects, [&](bool success) { result = success; });
    runUntil([&] { return result.has_value(); });
    return result;
}

bool ChainHarness::runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asked once more, so a condition met by the last turn before the deadline still counts.
    return done();
}

void ChainHarness::drain() {
    // More than one turn, because work run in one turn may queue more. It waits for nothing;
    // runUntil is for results that take time.
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

} // namespace enginetest
