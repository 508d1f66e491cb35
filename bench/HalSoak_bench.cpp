// The real-time soak of the device layer: a simulated device played by the default output unit on its own I/O
// thread for a while, reported rather than asserted (a loaded machine makes late cycles, which tests cannot rule
// out). Counters: cycles run, overloads (cycles begun more than a period late), cycles skipped, and frames that
// differ from the same chain rendered offline. ORVO_HAL_SOAK_SECONDS sets the run (3 by default; 60 for the full
// check).

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/MultiChannelMixer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Plays a sine chain through a simulated device in real time while recording what the device
// receives, then renders an identical chain offline and compares the two sample by sample. Both
// chains draw on one source that depends on nothing but the sample time, so equal time stamps
// should give equal samples. The offline pass runs after playback has stopped, one block of this
// size at a time.
constexpr uint32_t kFrames = 1024;

// Keeps no state between calls, which lets both chains share it and lets a block be rendered again
// from its time stamp alone. Channel c advances 0.01 * (c + 1) radians a frame, about 76 Hz on the
// left and 153 Hz on the right at 48 kHz.
au::OSStatus source(void*, uint32_t*, const au::TimeStamp* timeStamp, uint32_t, uint32_t frames,
                    au::BufferList* ioData) {
    for (uint32_t c = 0; c < ioData->count(); ++c) {
        float* out = ioData->floats(c);
        for (uint32_t i = 0; i < frames; ++i) {
            out[i] = 0.5f * static_cast<float>(std::sin((timeStamp->sampleTime + i) * 0.01 * (c + 1)));
        }
    }
    return au::kNoErr;
}

// source -> mixer -> end unit, at 48 kHz stereo.
struct Chain {
    // Declared before the end unit, so destroyed after it: the end's connection holds a plain
    // pointer to this mixer.
    std::unique_ptr<au::AudioUnit> mixer;
    std::unique_ptr<au::AudioUnit> end;

    explicit Chain(const au::ComponentDescription& endDescription, bool offline) {
        const auto format = au::StreamDescription::float32(48000, 2);
        au::Component::instantiate(au::MultiChannelMixer::kDescription, mixer);
        au::Component::instantiate(endDescription, end);
        mixer->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t{1});
        mixer->setStreamFormat(au::kScopeInput, 0, format);
        mixer->setStreamFormat(au::kScopeOutput, 0, format);
        mixer->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&source});
        end->setStreamFormat(au::kScopeInput, 0, format);
        if (offline) {
            end->setStreamFormat(au::kScopeOutput, 0, format);
        }
        end->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0, au::Connection{mixer.get(), 0, 0});
        mixer->initialize();
        end->initialize();
    }
};

} // namespace

static void BM_RealTimeSoak(benchmark::State& state) {
    const char* env = std::getenv("ORVO_HAL_SOAK_SECONDS");
    const double seconds = env ? std::atof(env) : 3.0;
    for (auto _ : state) {
        auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::RealTime);
        hal::DeviceDescription speakers;
        speakers.uid = "soak-speakers";
        speakers.bufferFrameSize = kFrames;
        const hal::ObjectID device = sim->addDevice(speakers);
        Chain played(hal::DefaultOutputUnit::kDescription, false);
        Chain offline(au::GenericOutput::kDescription, true);
        // Started before playback so that the first cycle is captured, with two seconds to spare:
        // a 3 s run asks for 240000 frames.
        auto recording = sim->startRecording(device, static_cast<size_t>((seconds + 2) * 48000));
        played.end->start();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        played.end->stop();

        // Whole blocks only; 144000 recorded frames would give 140 blocks and leave the last 640
        // frames uncompared.
        const size_t blocks = recording->frames() / kFrames;
        size_t mismatches = 0;
        size_t silentBlocks = 0;
        au::BufferList list(2);
        for (size_t b = 0; b < blocks; ++b) {
            for (auto& buffer : list) {
                // Reset for every block, since the samples are read back through whatever pointers
                // the render leaves in the list.
                buffer = {1, kFrames * 4u, nullptr};
            }
            uint32_t flags = 0;
            // Block 3 is rendered from sample time 3072, which lines up with the recording as long
            // as its frame 0 was played at sample time 0.
            const auto stamp = au::TimeStamp::withSampleTime(double(b) * kFrames);
            offline.end->render(&flags, &stamp, 0, kFrames, &list);
            bool silent = true;
            for (uint32_t i = 0; i < kFrames; ++i) {
                const size_t frame = b * kFrames + i;
                for (uint32_t c = 0; c < 2; ++c) {
                    silent = silent && recording->sample(frame, c) == 0.0f;
                    // Exact comparison, counted per channel: a frame wrong on both sides adds two,
                    // and a skipped block adds its differences here as well.
                    mismatches += recording->sample(frame, c) != list.floats(c)[i] ? 1 : 0;
                }
            }
            silentBlocks += silent ? 1 : 0;
        }
        state.counters["cycles"] = static_cast<double>(sim->cycleCount(device));
        state.counters["overloads"] = static_cast<double>(sim->overloadCount(device));
        state.counters["skipped_blocks"] = static_cast<double>(silentBlocks);
        state.counters["mismatched_samples"] = static_cast<double>(mismatches);
        state.counters["frames"] = static_cast<double>(recording->frames());
        sim->uninstall();
    }
}
// One iteration is a whole soak, so the library must not repeat it to fill its usual measuring
// time.
BENCHMARK(BM_RealTimeSoak)->Iterations(1)->Unit(benchmark::kSecond);
