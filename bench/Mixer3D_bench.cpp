/*
 * Builds small graphs of audio units, feeds them looping noise and pulls their output cycle after
 * cycle inside the timed loop of Google Benchmark. Units come out of make() with a shared frame
 * limit, and mixer() goes on to configure and initialize a 3D mixer. A Puller then drives the last
 * unit of the graph, whose inputs draw on the Noise callback either directly or through connected
 * units. The sample time kept by the Puller moves the noise forward, and count() turns the
 * iterations into cost per frame. Setup errors checked here are thrown as exceptions, so such a
 * case ends without figures.
 */
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/PassFilterUnit.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/dsp/spatial/SpatialUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/StereoMixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

// The 3D mixer at 48 kHz: alone with 5 and 7 mono speakers placed with HRTF (still, and moving every cycle, which
// crossfades every filter) in cycles of 128 frames (the smallest buffer the engine runs), 240 and 480 (the desktop
// device's cycles at 48 kHz) and 512; three mixers of 4, 5 and 7 speakers rendering at once, and the two-channel
// speaker network of the 3D surround effect, in 128-frame cycles. The "ns_per_frame" counter is the cost of one
// output frame, "ns_per_speaker_frame" that cost over the speakers placed; real time at 48 kHz is 20833 ns per
// frame.
namespace {

using dsp::Mixer3DUnit;

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 128;
constexpr int64_t kBlocks[] = {128, 240, 480, 512};

// Registration runs on every call, so it has to tolerate repetition: the speaker network comes
// through here 15 times, once of them by way of mixer(). The unit is returned uninitialized, which
// leaves the caller free to set formats, element counts and connections first.
std::unique_ptr<au::AudioUnit> make(const au::ComponentDescription& description) {
    dsp::registerProcessingUnits();
    dsp::registerSpatialUnits();
    std::unique_ptr<au::AudioUnit> unit;
    if (au::Component::instantiate(description, unit) != au::kNoErr) {
        throw std::runtime_error("unit missing: " + description.toString());
    }
    // The limit equals the capacity Puller allocates, 4096 frames, and leaves room above the
    // longest cycle measured, 512. A longer cycle would need both numbers raised together.
    unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, uint32_t{4096});
    return unit;
}

// The connection is set as a property on the receiving unit, under the input bus it feeds. It
// carries the source as a plain pointer and takes no ownership, so the caller keeps both units
// alive while the graph renders.
void connect(au::AudioUnit& from, uint32_t output, au::AudioUnit& to, uint32_t input) {
    const au::Connection c{&from, output, input};
    if (to.setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, input, c) != au::kNoErr) {
        throw std::runtime_error("connection refused");
    }
}

// Speakers where the surround effect puts them: front, surround, sides and centre.
constexpr float kAzimuths[] = {-30, -110, 30, 110, -90, 90, 0};

// Looping noise on every channel of every bus it feeds.
class Noise {
public:
    // The fixed seed gives the same sequence in each run, so that timings are compared over equal
    // input. At most 0.3 in magnitude, the samples leave headroom where several buses are summed.
    Noise() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-0.3f, 0.3f);
        samples_.resize(8192);
        for (float& v : samples_) {
            v = u(rng);
        }
    }
    // The callback holds this object's address, so the Noise must neither move nor go away while a
    // unit can still render. The cases declare it before their units, and locals are destroyed in
    // reverse order, so it outlives them.
    au::RenderCallback callback() { return {&feed, this}; }

private:
    static au::OSStatus feed(void* refCon, uint32_t*, const au::TimeStamp* stamp, uint32_t bus, uint32_t frames,
                             au::BufferList* data) {
        const auto& samples = static_cast<Noise*>(refCon)->samples_;
        // The position follows the sample time alone, with no state kept between calls, so several
        // units can share one Noise. The offset of 977 samples per bus, and 331 per channel below,
        // gives the speakers different signals at the same moment.
        const auto from = static_cast<std::size_t>(stamp->sampleTime) + bus * 977;
        // Whole runs up to the loop's end, so that feeding costs next to nothing beside the units measured.
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t n = 0; n < frames;) {
                const std::size_t at = (from + n + c * 331) % samples.size();
                // A run stops at the frames still wanted or at the loop's end, whichever comes
                // first. With cycles of 240 frames at sample time 8160, bus 0 and channel 0, the
                // first run copies 32 samples up to 8192, and the second starts again at 0 and
                // copies the other 208.
                const auto run = static_cast<uint32_t>(std::min<std::size_t>(frames - n, samples.size() - at));
                std::copy_n(samples.data() + at, run, out + n);
                n += run;
            }
        }
        return au::kNoErr;
    }
    std::vector<float> samples_;
};

// Renders a unit's output 0, stereo, cycle after cycle.
class Puller {
public:
    // Keeps a reference to the unit, which must therefore outlive the Puller. The block must not
    // exceed the 4096 frames allocated here.
    explicit Puller(au::AudioUnit& unit, uint32_t block = kBlock) : unit_(unit), block_(block) {
        storage_.allocate(au::StreamDescription::float32(kRate, 2), 4096);
    }
    void render() {
        au::BufferList& list = storage_.prepare(block_);
        const auto stamp = au::TimeStamp::withSampleTime(time_);
        uint32_t flags = 0;
        if (unit_.render(&flags, &stamp, 0, block_, &list) != au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        // Advancing by exactly one block keeps successive cycles contiguous, so the noise
        // continues where the last cycle ended. A failed render throws before this and leaves the
        // time unchanged.
        time_ += block_;
    }

private:
    au::AudioUnit& unit_;
    uint32_t block_;
    au::BufferListStorage storage_;
    double time_ = 0;
};

// Returns an initialized mixer with one mono input bus per speaker and a stereo output. A null
// noise leaves the inputs without a source, for the caller to connect afterwards, as the speaker
// network does. With room false, both the reverb blend of each bus and the internal reverb are
// switched to zero.
std::unique_ptr<au::AudioUnit> mixer(uint32_t speakers, Noise* noise, bool room = true) {
    auto unit = make(Mixer3DUnit::kDescription);
    // The bus count comes before the loop, which addresses buses 0 to speakers - 1 one by one.
    unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, speakers);
    for (uint32_t bus = 0; bus < speakers; ++bus) {
        unit->setStreamFormat(au::kScopeInput, bus, au::StreamDescription::float32(kRate, 1));
        unit->setPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, bus,
                               Mixer3DUnit::kAlgorithmHrtf);
        // The first four azimuths are front and surround on one side, then the same on the other.
        // The speaker network relies on this order when it wires its equalizers to buses 0 to 3.
        unit->setParameter(Mixer3DUnit::kParamAzimuth, au::kScopeInput, bus, kAzimuths[bus % 7]);
        unit->setParameter(Mixer3DUnit::kParamDistance, au::kScopeInput, bus, 1.5f);
        unit->setParameter(Mixer3DUnit::kParamReverbBlend, au::kScopeInput, bus, room ? 20.0f : 0.0f);
        if (noise) {
            unit->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, bus, noise->callback());
        }
    }
    unit->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(kRate, 2));
    if (!room) {
        unit->setPropertyValue(Mixer3DUnit::kPropertyUsesInternalReverb, au::kScopeGlobal, 0, uint32_t{0});
    }
    if (unit->initialize() != au::kNoErr) {
        throw std::runtime_error("3D mixer did not initialize");
    }
    return unit;
}

// Expects each iteration to have rendered one block. Leaving speakers at 0 omits the per-speaker
// counter, as the network case does.
void count(benchmark::State& state, uint32_t block = kBlock, uint32_t speakers = 0) {
    const double frames = static_cast<double>(state.iterations()) * block;
    // The rate divides frames by elapsed time and the inversion makes it time per frame, in
    // seconds, which the console prints with a suffix such as n. For example, 1000 iterations of
    // 128 frames in 12.8 ms come to 100n.
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (speakers > 0) {
        state.counters["ns_per_speaker_frame"] =
            benchmark::Counter(frames * speakers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// Arguments: speakers, then frames per cycle.
void speakersAndBlocks(benchmark::internal::Benchmark* b) {
    b->ArgNames({"speakers", "block"});
    for (const int64_t speakers : {5, 7}) {
        for (const int64_t block : kBlocks) {
            b->Args({speakers, block});
        }
    }
}

void BM_Mixer3D(benchmark::State& state) {
    Noise noise;
    const auto speakers = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    auto unit = mixer(speakers, &noise);
    Puller puller(*unit, block);
    // One cycle before the loop keeps the work of the very first render out of the timing.
    puller.render();
    for (auto _ : state) {
        puller.render();
    }
    count(state, block, speakers);
}
BENCHMARK(BM_Mixer3D)->Apply(speakersAndBlocks);

// The head-related placement alone, without the shared room: what an HRTF filter without a reverb does per speaker.
void BM_Mixer3D_WithoutRoom(benchmark::State& state) {
    Noise noise;
    const auto speakers = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    auto unit = mixer(speakers, &noise, false);
    Puller puller(*unit, block);
    puller.render();
    for (auto _ : state) {
        puller.render();
    }
    count(state, block, speakers);
}
BENCHMARK(BM_Mixer3D_WithoutRoom)->Apply(speakersAndBlocks);

void BM_Mixer3D_MovingEveryCycle(benchmark::State& state) {
    Noise noise;
    const auto speakers = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    auto unit = mixer(speakers, &noise);
    Puller puller(*unit, block);
    float turn = 0;
    for (auto _ : state) {
        turn += 0.5f;
        for (uint32_t bus = 0; bus < speakers; ++bus) {
            // Shifting by 180 before the remainder and back after it wraps the angle into -180 up
            // to, but not including, 180. Azimuth 110 with a turn of 80 gives 370, then 10, then
            // -170. The sum stays positive even for -110, so fmod never returns a negative
            // remainder.
            unit->setParameter(Mixer3DUnit::kParamAzimuth, au::kScopeInput, bus,
                               std::fmod(kAzimuths[bus % 7] + turn + 180.0f, 360.0f) - 180.0f);
        }
        puller.render();
    }
    count(state, block, speakers);
}
BENCHMARK(BM_Mixer3D_MovingEveryCycle)->Apply(speakersAndBlocks);

// The three mixers of the surround effect (4, 5 and 7 speakers) all rendering: more than any layout pulls.
void BM_Mixer3D_ThreeMixers(benchmark::State& state) {
    Noise noise;
    std::vector<std::unique_ptr<au::AudioUnit>> units;
    std::vector<std::unique_ptr<Puller>> pullers;
    for (const uint32_t speakers : {4u, 5u, 7u}) {
        units.push_back(mixer(speakers, &noise));
        // The Puller refers to the unit itself, not to the vector's slot, so later growth of the
        // vector does not invalidate it.
        pullers.push_back(std::make_unique<Puller>(*units.back()));
    }
    for (auto _ : state) {
        for (auto& puller : pullers) {
            puller->render();
        }
    }
    // An iteration counts as 128 frames although three mixers each render that many, so
    // ns_per_frame is the cost of all three together. The per-speaker figure divides it by 16.
    count(state, kBlock, 4 + 5 + 7);
}
BENCHMARK(BM_Mixer3D_ThreeMixers);

// The surround effect's two-channel network: stereo input split into the speaker path (converters to the 3D
// mixer's mono format, splitters, four five-band equalizers, four HRTF speakers) and the crossover path (82 Hz
// low-pass woofer, 8.2 kHz high-pass tweeter), summed by a stereo mixer.
void BM_StereoSpeakerNetwork(benchmark::State& state) {
    Noise noise;
    const auto F = au::StreamDescription::float32(kRate, 2);
    const auto M = au::StreamDescription::float32(kRate, 1);
    auto finalMixer = make(au::StereoMixer::kDescription);
    auto surround = mixer(4, nullptr);
    auto rootSplitter = make(au::Splitter::kDescription);
    auto filterSplitter = make(au::Splitter::kDescription);
    auto woofer = make(dsp::PassFilterUnit::kLowPassDescription);
    auto tweeter = make(dsp::PassFilterUnit::kHighPassDescription);
    auto surroundRootSplitter = make(au::Splitter::kDescription);
    auto leftSplitter = make(au::Splitter::kDescription);
    auto rightSplitter = make(au::Splitter::kDescription);
    auto rightConverter = make(au::FormatConverter::kDescription);
    auto leftConverter = make(au::FormatConverter::kDescription);
    std::vector<std::unique_ptr<au::AudioUnit>> bands;
    for (int i = 0; i < 4; ++i) {
        bands.push_back(make(dsp::NBandEQUnit::kDescription));
    }

    // Sets input 0 and then every output the unit reports, since a splitter has more than one to
    // format.
    auto formats = [](au::AudioUnit& unit, const au::StreamDescription& in, const au::StreamDescription& out) {
        unit.setStreamFormat(au::kScopeInput, 0, in);
        for (uint32_t o = 0; o < unit.elementCount(au::kScopeOutput); ++o) {
            unit.setStreamFormat(au::kScopeOutput, o, out);
        }
    };
    for (auto* unit :
         {rootSplitter.get(), filterSplitter.get(), woofer.get(), tweeter.get(), surroundRootSplitter.get()}) {
        formats(*unit, F, F);
    }
    formats(*leftConverter, F, M);
    formats(*rightConverter, F, M);
    for (auto* unit : {leftSplitter.get(), rightSplitter.get()}) {
        formats(*unit, M, M);
    }
    finalMixer->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t{3});
    for (uint32_t bus = 0; bus < 3; ++bus) {
        finalMixer->setStreamFormat(au::kScopeInput, bus, F);
    }
    finalMixer->setStreamFormat(au::kScopeOutput, 0, F);
    woofer->setParameter(dsp::PassFilterUnit::kParamCutoff, au::kScopeGlobal, 0, 82);
    tweeter->setParameter(dsp::PassFilterUnit::kParamCutoff, au::kScopeGlobal, 0, 8200);
    for (auto& band : bands) {
        formats(*band, M, M);
        band->setPropertyValue(dsp::NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, uint32_t{5});
        for (uint32_t k = 0; k < 5; ++k) {
            band->setParameter(dsp::NBandEQUnit::kParamBypassBand + k, au::kScopeGlobal, 0, 0);
            // The five bands are set to 60, 240, 960, 3840 and 15360, the last still below half
            // the sample rate. Gains alternate between 4 and -3, so no band is left flat.
            band->setParameter(dsp::NBandEQUnit::kParamFrequency + k, au::kScopeGlobal, 0, 60.0f * std::pow(4.0f, k));
            band->setParameter(dsp::NBandEQUnit::kParamGain + k, au::kScopeGlobal, 0, k % 2 ? -3.0f : 4.0f);
            band->setParameter(dsp::NBandEQUnit::kParamBandwidth + k, au::kScopeGlobal, 0, 1.0f);
        }
    }

    rootSplitter->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, noise.callback());
    connect(*rootSplitter, 0, *surroundRootSplitter, 0);
    connect(*rootSplitter, 1, *filterSplitter, 0);
    connect(*filterSplitter, 0, *woofer, 0);
    connect(*filterSplitter, 1, *tweeter, 0);
    connect(*surroundRootSplitter, 0, *leftConverter, 0);
    connect(*surroundRootSplitter, 1, *rightConverter, 0);
    connect(*leftConverter, 0, *leftSplitter, 0);
    connect(*rightConverter, 0, *rightSplitter, 0);
    // The left pair feeds mixer buses 0 and 1, at -30 and -110 degrees, and the right pair feeds
    // buses 2 and 3, at 30 and 110.
    connect(*leftSplitter, 0, *bands[0], 0);
    connect(*leftSplitter, 1, *bands[1], 0);
    connect(*rightSplitter, 0, *bands[2], 0);
    connect(*rightSplitter, 1, *bands[3], 0);
    for (uint32_t i = 0; i < 4; ++i) {
        connect(*bands[i], 0, *surround, i);
    }
    connect(*surround, 0, *finalMixer, 0);
    connect(*woofer, 0, *finalMixer, 1);
    connect(*tweeter, 0, *finalMixer, 2);
    // Initialization waits until formats, band counts and connections are in place. The 3D mixer
    // is absent from this list because mixer() has already initialized it.
    for (auto* unit : {finalMixer.get(), rootSplitter.get(), filterSplitter.get(), woofer.get(), tweeter.get(),
                       surroundRootSplitter.get(), leftSplitter.get(), rightSplitter.get(), leftConverter.get(),
                       rightConverter.get(), bands[0].get(), bands[1].get(), bands[2].get(), bands[3].get()}) {
        if (unit->initialize() != au::kNoErr) {
            throw std::runtime_error("unit did not initialize: " + unit->componentDescription().toString());
        }
    }
    Puller puller(*finalMixer);
    puller.render();
    for (auto _ : state) {
        puller.render();
    }
    count(state);
}
BENCHMARK(BM_StereoSpeakerNetwork);

} // namespace
