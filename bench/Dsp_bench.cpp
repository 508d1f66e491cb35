#include "platform/audio/dsp/GraphicEQUnit.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

// Every built-in processing unit rendering stereo 44.1 kHz noise in 512-frame blocks, through the units layer as
// the engine drives it. The "ns_per_frame" counter is the cost of one stereo frame.
namespace {

constexpr double kRate = 44100;
constexpr uint32_t kBlock = 512;

class Rig {
public:
    explicit Rig(uint32_t subtype, uint32_t channels = 2) {
        dsp::registerProcessingUnits();
        const au::ComponentDescription d{au::kTypeEffect, subtype, au::kManufacturerApple, 0, 0};
        if (au::Component::instantiate(d, unit_) != au::kNoErr) {
            throw std::runtime_error("unit missing");
        }
        const auto format = au::StreamDescription::float32(kRate, channels);
        unit_->setStreamFormat(au::kScopeInput, 0, format);
        unit_->setStreamFormat(au::kScopeOutput, 0, format);
        unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&feed, this});
        storage_.allocate(format, 4096);
        if (unit_->initialize() != au::kNoErr) {
            throw std::runtime_error("unit did not initialize");
        }
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        std::vector<float> noise(4096);
        for (float& v : noise) {
            v = u(rng);
        }
        // The channels take alternate values of the noise; laid out channel by channel once, so that feeding a
        // block costs a copy and not the benchmark's time.
        for (uint32_t c = 0; c < channels; ++c) {
            noise_.emplace_back(4096);
            for (std::size_t n = 0; n < 4096; ++n) {
                noise_.back()[n] = noise[(n * 2 + c) % noise.size()];
            }
        }
    }
    au::AudioUnit& unit() { return *unit_; }
    void set(au::ParameterId id, float value) { unit_->setParameter(id, au::kScopeGlobal, 0, value); }
    void render(uint32_t frames = kBlock) {
        au::BufferList& list = storage_.prepare(frames);
        const au::TimeStamp stamp = au::TimeStamp::withSampleTime(time_);
        uint32_t flags = 0;
        if (unit_->render(&flags, &stamp, 0, frames, &list) != au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        time_ += frames;
    }
    // Input comes from `planar` when set (one array per channel, `sourceFrames` long), else from looping noise.
    const float* const* planar = nullptr;
    std::size_t sourceFrames = 0;

private:
    static au::OSStatus feed(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                             au::BufferList* data) {
        auto* self = static_cast<Rig*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            if (self->planar) {
                const std::size_t given = std::min<std::size_t>(frames, self->sourceFrames);
                std::copy(self->planar[c], self->planar[c] + given, out);
                std::fill(out + given, out + frames, 0.0f);
                continue;
            }
            const std::vector<float>& noise = self->noise_[c % self->noise_.size()];
            std::copy(noise.begin(), noise.begin() + std::min<std::size_t>(frames, noise.size()), out);
        }
        return au::kNoErr;
    }

    std::unique_ptr<au::AudioUnit> unit_;
    au::BufferListStorage storage_;
    std::vector<std::vector<float>> noise_; // per channel
    double time_ = 0;
};

// A smile curve within +-8 dB over the 31 bands, the same one the sox comparison uses.
float smile(int band) {
    return static_cast<float>(8.0 * std::cos(band * 3.14159265358979 / 30.0));
}

void renderLoop(benchmark::State& state, Rig& rig, uint32_t block = kBlock) {
    rig.render(block);
    for (auto _ : state) {
        rig.render(block);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The argument is the block: 512, and 240 and 480, the desktop device's cycles at 48 kHz.
void BM_GraphicEQ(benchmark::State& state) {
    Rig rig(au::fourcc("greq"));
    for (int b = 0; b < 31; ++b) {
        rig.set(static_cast<au::ParameterId>(b), smile(b));
    }
    renderLoop(state, rig, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_GraphicEQ)->Arg(512)->Arg(240)->Arg(480);

// The preset ramp of the equalizer effect changes every band on every render cycle: the fit runs each block.
void BM_GraphicEQ_GainsChangeEveryBlock(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    Rig rig(au::fourcc("greq"));
    rig.render(block);
    int step = 0;
    for (auto _ : state) {
        for (int b = 0; b < 31; ++b) {
            rig.set(static_cast<au::ParameterId>(b), smile(b) * static_cast<float>((step % 86) / 86.0));
        }
        rig.render(block);
        ++step;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GraphicEQ_GainsChangeEveryBlock)->Arg(512)->Arg(240);

void BM_NBandEQ_FiveBands(benchmark::State& state) {
    Rig rig(au::fourcc("nbeq"));
    rig.unit().setPropertyValue(2200, au::kScopeGlobal, 0, uint32_t{5});
    for (uint32_t k = 0; k < 5; ++k) {
        rig.set(1000 + k, 0);
        rig.set(3000 + k, 100.0f * static_cast<float>(1 << (2 * k)));
        rig.set(4000 + k, k % 2 ? -4.0f : 5.0f);
        rig.set(5000 + k, 1.0f);
    }
    renderLoop(state, rig, static_cast<uint32_t>(state.range(0)));
}
// The short cascades also run at the desktop's 240-frame cycle, where their set-up weighs most.
BENCHMARK(BM_NBandEQ_FiveBands)->Arg(512)->Arg(240);

void BM_LowPass(benchmark::State& state) {
    Rig rig(au::fourcc("lpas"));
    rig.set(0, 82);
    renderLoop(state, rig, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_LowPass)->Arg(512)->Arg(240);

void BM_HighPass(benchmark::State& state) {
    Rig rig(au::fourcc("hpas"));
    rig.set(0, 8200);
    renderLoop(state, rig, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_HighPass)->Arg(512)->Arg(240);

void BM_DynamicsProcessor(benchmark::State& state) {
    Rig rig(au::fourcc("dcmp"));
    rig.set(0, -30);
    renderLoop(state, rig);
}
BENCHMARK(BM_DynamicsProcessor);

void BM_MultibandCompressor(benchmark::State& state) {
    Rig rig(au::fourcc("mcmp"));
    renderLoop(state, rig);
}
BENCHMARK(BM_MultibandCompressor);

void BM_PeakLimiter(benchmark::State& state) {
    Rig rig(au::fourcc("lmtr"));
    rig.set(2, 12);
    renderLoop(state, rig);
}
BENCHMARK(BM_PeakLimiter);

// The limiter's usual case: music below the ceiling, nothing to reduce.
void BM_PeakLimiter_BelowCeiling(benchmark::State& state) {
    Rig rig(au::fourcc("lmtr"));
    renderLoop(state, rig);
}
BENCHMARK(BM_PeakLimiter_BelowCeiling);

void BM_MatrixReverb(benchmark::State& state) {
    Rig rig(au::fourcc("mrev"));
    renderLoop(state, rig);
}
BENCHMARK(BM_MatrixReverb);

// The argument is the pitch in cents: at 0 the unit has nothing to shift.
void BM_TimePitch(benchmark::State& state) {
    Rig rig(au::fourcc("tmpt"));
    rig.set(1, static_cast<float>(state.range(0)));
    renderLoop(state, rig);
}
BENCHMARK(BM_TimePitch)->Arg(0)->Arg(100);

// For bench/eq_vs_sox.sh: the smile curve over a whole raw file (32-bit float, interleaved stereo, 44.1 kHz) named
// by ORVO_EQ_IN, written to ORVO_EQ_OUT, reading and writing included, once; with ORVO_EQ_FLAT set, every band at
// 0 dB instead (the unit passes the file through: what is not filtering). Skipped without the file names. The
// file streams through in large chunks with every buffer made before the first read, as sox streams it, so that
// the comparison weighs the filtering and not system calls or the growing of a whole-file vector; the unit renders
// its largest slice at a time.
void BM_GraphicEQFile(benchmark::State& state) {
    const char* in = std::getenv("ORVO_EQ_IN");
    const char* out = std::getenv("ORVO_EQ_OUT");
    if (!in || !out) {
        state.SkipWithError("ORVO_EQ_IN and ORVO_EQ_OUT name the files");
        for (auto _ : state) {
        }
        return;
    }
    constexpr uint32_t kSlice = 4096;
    constexpr std::size_t kChunk = 16 * kSlice; // frames per read and write
    const bool flat = std::getenv("ORVO_EQ_FLAT") != nullptr;
    for (auto _ : state) {
        Rig rig(au::fourcc("greq"));
        for (int b = 0; b < 31; ++b) {
            rig.set(static_cast<au::ParameterId>(b), flat ? 0.0f : smile(b));
        }
        au::BufferListStorage storage(au::StreamDescription::float32(kRate, 2), kSlice);
        std::vector<float> interleaved(kChunk * 2), left(kSlice), right(kSlice);
        const float* planar[2] = {left.data(), right.data()};
        rig.planar = planar;
        std::FILE* f = std::fopen(in, "rb");
        std::FILE* o = std::fopen(out, "wb");
        if (!f || !o) {
            state.SkipWithError("cannot open the files");
            if (f) {
                std::fclose(f);
            }
            if (o) {
                std::fclose(o);
            }
            break;
        }
        std::setvbuf(f, nullptr, _IONBF, 0);
        std::setvbuf(o, nullptr, _IONBF, 0);
        double time = 0;
        for (std::size_t got; (got = std::fread(interleaved.data(), 2 * sizeof(float), kChunk, f)) > 0;) {
            for (std::size_t at = 0; at < got; at += kSlice) {
                const auto n = static_cast<uint32_t>(std::min<std::size_t>(kSlice, got - at));
                float* frames = interleaved.data() + 2 * at;
                for (uint32_t i = 0; i < n; ++i) {
                    left[i] = frames[2 * i];
                    right[i] = frames[2 * i + 1];
                }
                rig.sourceFrames = n;
                au::BufferList& list = storage.prepare(n);
                const au::TimeStamp stamp = au::TimeStamp::withSampleTime(time);
                uint32_t flags = 0;
                rig.unit().render(&flags, &stamp, 0, n, &list);
                const float* l = list.floats(0);
                const float* r = list.floats(1);
                for (uint32_t i = 0; i < n; ++i) {
                    frames[2 * i] = l[i];
                    frames[2 * i + 1] = r[i];
                }
                time += n;
            }
            std::fwrite(interleaved.data(), 2 * sizeof(float), got, o);
        }
        std::fclose(f);
        std::fclose(o);
    }
}
BENCHMARK(BM_GraphicEQFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
