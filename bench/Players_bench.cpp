// The players' costs: the player unit's own render time per 512-frame cycle at 48 kHz stereo (its mixer, the
// active file unit's copy from the file player's read-ahead, its render notifications), pulled offline through a
// generic output with no effects; and offline processing of a FLAC file through three gain effects, reported as
// seconds of audio per second of wall time ("x_real_time").

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTDestinationUnit.h"
#include "engine/players/LTAudioFileProcessor.h"
#include "engine/players/LTPlayerUnit.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/EffectUnit.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/ProcessingFormatFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Two benchmarks share a constant-gain effect and a sine file written for the run. The cycle
// benchmark joins a player to a generic output, waits for the chain to prepare, then calls the
// destination's render by hand, one cycle per iteration. The offline one builds new effects and a
// new processor in every iteration and has them write to the same output path. Units have to be
// registered before either looks them up, and a tone file has to outlive whatever reads it, since
// its destructor deletes the folder.
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;
// Both the registration and the OrvoEffect instances use this description, so the two cannot drift
// apart.
constexpr au::ComponentDescription kGainDescription{au::kTypeEffect, au::fourcc("pgan"), au::fourcc("ortb"), 0, 0};

class GainUnit : public au::EffectUnit {
public:
    GainUnit() : au::EffectUnit(kGainDescription) {}

protected:
    // Each output sample depends only on the input sample at the same position, so the result is
    // the same if both point at one buffer.
    void process(const float* const* in, uint32_t channels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * 0.9f;
            }
        }
    }
};

// Both benchmarks call this, and the library may run a benchmark function several times while it
// settles on an iteration count; the once flag keeps the registration to one per process.
void registerUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        media::registerMediaUnits();
        au::Component::registerClass(kGainDescription, "Players Bench Gain", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<GainUnit>();
                                     });
    });
}

// A stereo sine file made for the run, removed with its folder.
class ToneFile {
public:
    // When the file cannot be opened for writing, the constructor returns early and ok() stays
    // false, which callers check before using the url.
    ToneFile(const std::string& name, uint32_t fileType, uint32_t formatId, double rate, double seconds) {
        folder_ = std::filesystem::temp_directory_path() / ("orvo-players-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / name).string();
        media::AudioFileSettings settings;
        settings.fileType = fileType;
        settings.formatId = formatId;
        settings.sampleRate = rate;
        std::shared_ptr<media::ProcessingFormatFile> file;
        if (media::ProcessingFormatFile::openForWriting(url(), settings, file) != au::kNoErr) {
            return;
        }
        au::BufferListStorage storage(au::StreamDescription::float32(rate, 2), 4096);
        const auto total = static_cast<int64_t>(rate * seconds);
        for (int64_t done = 0; done < total; done += 4096) {
            // The last block is cut to what remains: 20 s at 48000 Hz is 960000 frames, so 234
            // full blocks are followed by one of 1536.
            const auto n = static_cast<uint32_t>(std::min<int64_t>(4096, total - done));
            au::BufferList& list = storage.prepare(n);
            for (uint32_t c = 0; c < 2; ++c) {
                for (uint32_t i = 0; i < n; ++i) {
                    // The phase comes from the absolute frame number, so the sine runs on without
                    // a jump between blocks. The first channel gets 440 Hz, the second 880 Hz,
                    // both at half of full scale.
                    list.floats(c)[i] = 0.5f * float(std::sin(2 * M_PI * 440 * (c + 1) * double(done + i) / rate));
                }
            }
            file->write(list, n);
        }
        file->close();
        ok_ = true;
    }
    ~ToneFile() { std::filesystem::remove_all(folder_); }
    fnd::Url url() const { return fnd::Url::fileURLWithPath(path_); }
    bool ok() const { return ok_; }

private:
    std::filesystem::path folder_;
    std::string path_;
    bool ok_ = false;
};

// Prepares with no effects and runs the main run loop until the completion has reported. If
// nothing is reported within five seconds, the empty result counts as failure.
bool prepare(LTDefaultAudioSystem& chain) {
    std::optional<bool> result;
    chain.prepareSystemWithEffects({}, [&](bool success) { result = success; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return result.value_or(false);
}

// Returns at once when there is no active unit or when its underlying unit is not a
// FilePlayerUnit.
void waitForReadAhead(const LTPlayerUnit& player) {
    if (auto unit = player.activeUnit(); unit && unit->audioUnit()) {
        if (auto* file = dynamic_cast<media::FilePlayerUnit*>(unit->audioUnit()->audioUnit())) {
            file->waitUntilBuffered();
        }
    }
}

void BM_PlayerUnitCycle(benchmark::State& state) {
    registerUnits();
    ToneFile tone("tone.wav", media::kAudioFileWAVEType, au::kFormatLinearPCM, kRate, 20);
    if (!tone.ok()) {
        state.SkipWithError("no tone file");
        return;
    }
    auto player = LTPlayerUnit::initWithFileURL(tone.url());
    auto chain = LTDefaultAudioSystem::initWithSourceUnit(
        player, std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription()));
    chain->setInputFormatDescription(au::StreamDescription::float32(kRate, 2));
    chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, 2));
    chain->setOutputDeviceChannelCount(2);
    if (!prepare(*chain)) {
        state.SkipWithError("the chain did not prepare");
        return;
    }
    au::AudioUnit* end = chain->destinationUnit()->audioUnit()->audioUnit();
    end->initialize();
    player->resumePlayer();
    au::BufferList list(2);
    double sampleTime = 0;
    int64_t cycles = 0;
    for (auto _ : state) {
        // The read-ahead is a decoder thread's work, not the render's: it is awaited outside the timing, and the
        // file starts over before it ends.
        if (cycles % 64 == 0) {
            state.PauseTiming();
            // The check comes every 64 cycles, which is 32768 frames or about 0.68 s. Playback
            // just under the 15 s mark therefore gets to about 15.7 s before the next check, well
            // short of the 20 s file's end.
            if (player->currentTime() > 15) {
                player->seekToTime(0);
            }
            // The wait follows the seek so that it covers the new position; it also runs before
            // the very first render, as the count starts at zero.
            waitForReadAhead(*player);
            state.ResumeTiming();
        }
        ++cycles;
        for (auto& b : list) {
            // Cleared every cycle, so that no render is handed the pointers the previous one left
            // in the list.
            b.data = nullptr;
        }
        uint32_t flags = 0;
        const auto stamp = au::TimeStamp::withSampleTime(sampleTime);
        benchmark::DoNotOptimize(end->render(&flags, &stamp, 0, kFrames, &list));
        // The time stamp keeps rising by one cycle even when the player has gone back to the
        // start.
        sampleTime += kFrames;
    }
    // Items are frames, so items per second divided by 48000 gives the multiple of real time.
    state.SetItemsProcessed(state.iterations() * kFrames);
    chain->destroySystem();
}
BENCHMARK(BM_PlayerUnitCycle);

void BM_OfflineFlacThroughThreeGains(benchmark::State& state) {
    registerUnits();
    constexpr double kSeconds = 10;
    ToneFile tone("in.flac", media::kAudioFileFLACType, au::fourcc("flac"), 44100, kSeconds);
    if (!tone.ok()) {
        state.SkipWithError("no FLAC file");
        return;
    }
    // The output lies outside the tone file's folder and is not deleted with it, hence the removal
    // at the end.
    const auto output = fnd::Url::fileURLWithPath(
        (std::filesystem::temp_directory_path() / ("orvo-players-bench-out-" + std::to_string(::getpid()) + ".flac"))
            .string());
    for (auto _ : state) {
        // Effects and processor are made inside the timed loop, so their creation is part of the
        // figure.
        std::vector<std::shared_ptr<OrvoEffect>> gains;
        for (int i = 0; i < 3; ++i) {
            gains.push_back(std::make_shared<OrvoEffect>(kGainDescription));
        }
        auto processor = LTAudioFileProcessor::initWithInputFile(tone.url(), output, gains, false);
        if (!processor) {
            state.SkipWithError("the processor could not be made");
            break;
        }
        int32_t result = -1;
        processor->startProcessing([&](int32_t status, const fnd::Url&) { result = status; });
        benchmark::DoNotOptimize(result);
    }
    // A rate counter is divided by the elapsed time: 20 iterations of 10 s of audio in 4 s give
    // 50.
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(output.path());
}
// UseRealTime makes the rate count against wall time; by default it would use CPU time.
BENCHMARK(BM_OfflineFlacThroughThreeGains)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
