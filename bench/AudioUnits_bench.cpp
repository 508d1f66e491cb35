// Rendering cost of a chain of 20 plain units, per 512-frame cycle.

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Delay.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/StereoMixer.h"
#include "platform/audio/units/Varispeed.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// One render cycle requests this many frames, and the sample time advances by the same amount
// between cycles, so the source sees an unbroken timeline.
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;

// The phase comes from the absolute sample time, so the sine runs on smoothly from one call to the
// next. At 0.05 radians per frame it is about 382 Hz at 48 kHz. It is computed per sample and
// channel inside the pull, so its cost is part of the measured time.
au::OSStatus tone(void*, uint32_t*, const au::TimeStamp* time, uint32_t, uint32_t frames, au::BufferList* data) {
    for (uint32_t c = 0; c < data->count(); ++c) {
        for (uint32_t i = 0; i < frames; ++i) {
            data->floats(c)[i] = float(0.5 * std::sin(0.05 * (time->sampleTime + i)));
        }
    }
    return au::kNoErr;
}

// Nineteen processing units in a line, closed by a generic output: delays, mixers, converters and splitters over
// stereo at 48 kHz. With `resampling`, the line starts with a 44.1 to 48 kHz converter and a varispeed.
struct Chain {
    std::vector<std::unique_ptr<au::AudioUnit>> units;

    explicit Chain(bool resampling) {
        const au::StreamDescription stereo = au::StreamDescription::float32(kRate, 2);
        if (resampling) {
            auto converter = std::make_unique<au::FormatConverter>();
            converter->setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(44100, 2));
            converter->setStreamFormat(au::kScopeOutput, 0, stereo);
            units.push_back(std::move(converter));
            units.push_back(std::make_unique<au::Varispeed>());
        }
        // The kind follows from the position in the line, so both variants end up with 19 units
        // here. The plain line starts at 0 with a delay; the resampling one already holds two and
        // goes on at 2 with a format converter.
        while (units.size() < 19) {
            switch (units.size() % 5) {
            case 0:
                units.push_back(std::make_unique<au::Delay>());
                break;
            case 1:
                units.push_back(std::make_unique<au::MultiChannelMixer>());
                break;
            case 2:
                units.push_back(std::make_unique<au::FormatConverter>());
                break;
            case 3:
                units.push_back(std::make_unique<au::Splitter>());
                break;
            default:
                units.push_back(std::make_unique<au::StereoMixer>());
                break;
            }
        }
        units.push_back(std::make_unique<au::GenericOutput>());
        for (size_t i = 0; i < units.size(); ++i) {
            au::AudioUnit& unit = *units[i];
            // The leading converter keeps its 44.1 kHz input. Setting the stereo format here too
            // would overwrite it with 48 kHz and leave that converter nothing to resample.
            if (i >= (resampling ? 1u : 0u)) {
                unit.setStreamFormat(au::kScopeInput, 0, stereo);
            }
            unit.setStreamFormat(au::kScopeOutput, 0, stereo);
            unit.setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, uint32_t{4096});
            if (i == 0) {
                unit.setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&tone});
            } else {
                // Units are set up from source to output, so the one before is already initialized
                // when this one connects to it. The connection holds a raw pointer into `units`,
                // which must therefore outlive the rendering.
                unit.setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0,
                                      au::Connection{units[i - 1].get(), 0, 0});
            }
            unit.initialize();
        }
        units.back()->start();
    }

    au::OSStatus cycle(double sampleTime, au::BufferList& out) {
        // Null data asks the chain to supply its own buffers. Rendering fills in the pointers, so
        // they are cleared again before each cycle.
        for (au::AudioBuffer& b : out) {
            b.data = nullptr;
        }
        uint32_t flags = 0;
        const au::TimeStamp time = au::TimeStamp::withSampleTime(sampleTime);
        // Only the last unit is called; it pulls the rest through the connections, back to the
        // tone callback.
        return units.back()->render(&flags, &time, 0, kFrames, &out);
    }
};

void renderChain(benchmark::State& state, bool resampling) {
    Chain chain(resampling);
    au::BufferList out(2);
    double sampleTime = 0;
    for (auto _ : state) {
        if (chain.cycle(sampleTime, out) != au::kNoErr) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(out.floats(0)[0]);
        sampleTime += kFrames;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    // Seconds of audio rendered per second of run time: a cycle holds 512 / 48000 s, about 10.7
    // ms, so one that takes 0.1 ms counts as roughly 107.
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void BM_TwentyPlainUnits512(benchmark::State& state) {
    renderChain(state, false);
}
void BM_TwentyPlainUnitsWithResampling512(benchmark::State& state) {
    renderChain(state, true);
}

} // namespace

BENCHMARK(BM_TwentyPlainUnits512);
BENCHMARK(BM_TwentyPlainUnitsWithResampling512);
