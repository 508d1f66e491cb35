// Internet radio's start-up: the wall time from `play` on the stream player to the first frame with sound that
// leaves its effect chain, for a radio stream (AAC in ADTS, and MP3) served by a loopback HTTP server and played
// through one gain effect to a simulated output device running on the real clock (512 frames at 44.1 kHz). The
// figure holds the connection, the download and parsing of the pre-buffer, the conversion, the start of the graph
// and the first cycles; the device's own output latency comes on top. Reported per iteration in milliseconds
// (manual time) as the mean of ten plays, each on a fresh player and connection, with the slowest as worst_ms.

#include "engine/streaming/OrvoStreamPlayer.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/EffectUnit.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr au::ComponentDescription kStampDescription{au::kTypeEffect, au::fourcc("sfst"), au::fourcc("ortb"), 0, 0};
constexpr double kGain = 0.8;
constexpr float kSoundLevel = 0.01f;
// An iteration that hears nothing in this long has failed.
constexpr auto kGiveUp = std::chrono::seconds(10);

// When the stamping gain's output first held sound since it was armed; 0 while it has not.
std::atomic<int64_t> firstSoundNanos{0};
std::atomic<bool> armed{false};

// A gain that notes the moment its output first carries sound: the end of the chain's processing, before the
// device's buffering.
class StampingGain : public au::EffectUnit {
public:
    StampingGain() : au::EffectUnit(kStampDescription) {}

protected:
    // real-time
    void process(const float* const* in, uint32_t channels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        bool sound = false;
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * float(kGain);
                sound |= std::fabs(out[c][i]) > kSoundLevel;
            }
        }
        if (sound && armed.load(std::memory_order_acquire) && firstSoundNanos.load(std::memory_order_relaxed) == 0) {
            firstSoundNanos.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        }
    }
};

void registerUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        hal::registerDeviceUnits();
        media::registerMediaUnits();
        au::Component::registerClass(kStampDescription, "Streaming Bench Gain", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<StampingGain>();
                                     });
    });
}

// Turns the main run loop until `done` holds or the time is up.
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kGiveUp;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::yield();
    }
    return true;
}

// A radio station's bytes: a 30 s tone encoded for the run.
std::string encodedTone(const std::string& container) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvo-streaming-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / ("radio." + container)).string();
    media::test::ToneRecipe recipe;
    recipe.container = container;
    recipe.sampleRate = 44100;
    recipe.seconds = 30;
    recipe.frequencies = {440, 660};
    std::string bytes;
    if (media::test::writeTone(path, recipe).empty()) {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    std::filesystem::remove_all(folder);
    return bytes;
}

void timeToFirstSound(benchmark::State& state, const std::string& container, const std::string& contentType) {
    registerUnits();
    const std::string station = encodedTone(container);
    if (station.empty()) {
        state.SkipWithError("the tone could not be encoded");
        return;
    }
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::RealTime);
    hal::DeviceDescription speakers;
    speakers.uid = "bench-speakers";
    speakers.sampleRate = 44100;
    const hal::ObjectID device = sim->addDevice(speakers);
    sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
    net::test::LoopbackServer server;
    // A live station: the headers, what it has, then an open connection until the listener leaves.
    server.route("/radio", [&](const net::test::LoopbackServer::Request&, net::test::LoopbackServer::Exchange& out) {
        out.write("ICY 200 OK\r\ncontent-type:" + contentType + "\r\nicy-name:Bench\r\n\r\n" + station);
        out.waitForClientClose();
        out.closeAfterwards();
    });
    const auto url = fnd::Url::parse(server.url("/radio"));
    double worst = 0;

    for (auto _ : state) {
        auto player = OrvoStreamPlayer::initWithPlayerItemURL(url);
        int32_t prepared = -1;
        player->prepareWithEffects({std::make_shared<OrvoEffect>(kStampDescription)},
                                   [&](int32_t status) { prepared = status; });
        if (!runUntil([&] { return prepared >= 0; }) || prepared != 0) {
            state.SkipWithError("the stream player could not be prepared");
            break;
        }
        firstSoundNanos.store(0);
        armed.store(true, std::memory_order_release);
        const auto start = Clock::now();
        player->play();
        const bool heard = runUntil([] { return firstSoundNanos.load(std::memory_order_acquire) != 0; });
        armed.store(false);
        player->stop();
        player.reset();
        fnd::RunLoop::main().runOnce();
        if (!heard) {
            state.SkipWithError("no sound reached the end of the chain");
            break;
        }
        const Clock::time_point first{Clock::duration(firstSoundNanos.load())};
        const double seconds = std::chrono::duration<double>(first - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    sim->uninstall();
}

void BM_StreamTimeToFirstSound_Adts(benchmark::State& state) {
    timeToFirstSound(state, "adts", "audio/aacp");
}
BENCHMARK(BM_StreamTimeToFirstSound_Adts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StreamTimeToFirstSound_Mp3(benchmark::State& state) {
    timeToFirstSound(state, "mp3", "audio/mpeg");
}
BENCHMARK(BM_StreamTimeToFirstSound_Mp3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
