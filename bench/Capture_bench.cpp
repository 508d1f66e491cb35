// Capture-side costs per 512-frame cycle: carrying a cycle through the time-stamped ring buffer (store on the
// capture side, fetch on the render side), the stereo down-mix of a 5.1 source, and the stereo widening. Then system
// playthrough on simulated devices, for each way of capturing: the cost of one capture cycle and one output cycle
// through the chain, and the latency the player adds between the virtual device and the output device. Last, the
// latency end to end through the real virtual device, loaded from the build tree by the device layer's plug-in host.

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/OrvoDeviceSharedMemoryReader.h"
#include "engine/capture/OrvoStereoMix.h"
#include "engine/capture/OrvoSystemAudioPlayer.h"
#include "engine/capture/VarispeedInterpolator.h"
#include "engine/capture/testsupport/RingBufferStress.h"
#include "engine/capture/testsupport/SharedRingWriter.h"
#include "engine/capture/testsupport/ToneFit.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kFrames = 512;

struct Channels {
    std::vector<std::vector<float>> data;
    au::BufferList list;
    Channels(uint32_t channels, uint32_t frames) : data(channels, std::vector<float>(frames, 0.25f)), list(channels) {
        for (uint32_t c = 0; c < channels; ++c) {
            list[c] = {1, frames * 4, data[c].data()};
        }
    }
};

void BM_RingBufferStoreFetch(benchmark::State& state) {
    const auto channels = uint32_t(state.range(0));
    CARingBuffer ring;
    ring.allocate(int32_t(channels), 4, 20 * kFrames);
    Channels in(channels, kFrames);
    Channels out(channels, kFrames);
    int64_t t = 0;
    for (auto _ : state) {
        ring.store(in.list, kFrames, t);
        benchmark::DoNotOptimize(ring.fetch(out.list, kFrames, t - 2 * kFrames));
        t += kFrames;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_RingBufferStoreFetch)->Arg(2)->Arg(6)->Arg(8);

// The ring buffer's soak: a writer jumping forward and back in sample time against a reader, about 20 s on an idle
// machine. Counter "torn_reads" must be 0: an accepted fetch whose frames are not those of its sample times.
void BM_RingBufferSoak(benchmark::State& state) {
    capture_testsupport::RingStressResult result;
    for (auto _ : state) {
        result = capture_testsupport::RingBufferStress::run(120000);
    }
    if (result.tornReads != 0) {
        state.SkipWithError(("torn read: " + result.firstTear).c_str());
    }
    state.counters["torn_reads"] = double(result.tornReads);
    state.counters["good_reads"] = double(result.goodReads);
    state.counters["refused_reads"] = double(result.refusedReads);
}
BENCHMARK(BM_RingBufferSoak)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DownMix5_1(benchmark::State& state) {
    Channels in(6, kFrames);
    LTAudioSourceChannelInfo info;
    const LTAudioSourceChannel order[] = {LTAudioSourceChannel::Left,     LTAudioSourceChannel::Right,
                                          LTAudioSourceChannel::Center,   LTAudioSourceChannel::Woofer,
                                          LTAudioSourceChannel::LeftRear, LTAudioSourceChannel::RightRear};
    for (uint32_t i = 0; i < 6; ++i) {
        info.activeChannels[i] = {i, order[i]};
    }
    info.count = 6;
    info.mode = kAudioSourceModeMultichannel;
    std::vector<float> left(OrvoStereoMix::kOutputSamples), right(OrvoStereoMix::kOutputSamples);
    for (auto _ : state) {
        OrvoStereoMix::downMix(in.list, info, 1.0f, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_DownMix5_1);

void BM_StereoWidening(benchmark::State& state) {
    Channels in(2, kFrames);
    for (auto _ : state) {
        OrvoStereoMix::widen(in.list, kFrames, 1.0f);
        benchmark::DoNotOptimize(in.data[0].data());
    }
}
BENCHMARK(BM_StereoWidening);

// The drift controller's interpolator at a rate of 1 + arg / 1e6, per 512-frame stereo block. Counters: its delay,
// and for a 1 kHz and a 12 kHz tone at 48 kHz the error and alias products relative to the tone (dB).
void BM_VarispeedInterpolator(benchmark::State& state) {
    const double rate = 1.0 + double(state.range(0)) * 1e-6;
    const auto tone = [rate](double hz) {
        VarispeedInterpolator interpolator;
        interpolator.prepare(1, kFrames);
        std::vector<float> in(2 * kFrames);
        std::vector<float> out(32 * kFrames);
        int64_t n = 0;
        for (uint32_t done = 0; done < out.size(); done += kFrames) {
            const uint32_t needed = interpolator.inputFramesFor(kFrames, rate);
            for (uint32_t i = 0; i < needed; ++i, ++n) {
                in[i] = float(std::sin(2 * std::numbers::pi * hz * double(n) / 48000.0));
            }
            const float* input[] = {in.data()};
            float* output[] = {out.data() + done};
            interpolator.render(input, 1, needed, output, kFrames, rate);
        }
        return capture_testsupport::fitTone([&](size_t k) { return double(out[k]); }, kFrames, out.size(),
                                            2 * std::numbers::pi * hz * rate / 48000.0)
            .residualDb;
    };
    VarispeedInterpolator interpolator;
    interpolator.prepare(2, kFrames);
    Channels in(2, 2 * kFrames);
    Channels out(2, kFrames);
    const float* input[] = {in.data[0].data(), in.data[1].data()};
    float* output[] = {out.data[0].data(), out.data[1].data()};
    for (auto _ : state) {
        const uint32_t needed = interpolator.inputFramesFor(kFrames, rate);
        interpolator.render(input, 2, needed, output, kFrames, rate);
        benchmark::DoNotOptimize(out.data[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["delay_frames"] = VarispeedInterpolator::delayFrames();
    state.counters["products_1k_db"] = tone(1000);
    state.counters["products_12k_db"] = tone(12000);
}
BENCHMARK(BM_VarispeedInterpolator)->Arg(-2000)->Arg(-1000)->Arg(0)->Arg(1000)->Arg(2000);

// ---------------------------------------------------------------------------------------------------------------
// Playthrough on simulated devices

enum Way { kDeviceInput = 0, kProcessTap = 1, kSharedRing = 2 };

// The virtual device's shared ring, written on every cycle of the capture device at a steady level.
void steadyLevel(int64_t, double, float* frame) {
    frame[0] = frame[1] = 0.25f;
}

void turnMainLoopUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Per iteration: one 512-frame cycle of capture and one of output, through a chain without effects. Counter
// "latency_frames": what the player holds between capture and output (the read position's distance behind the
// capture clock, or the shared ring's read distance behind the published write position).
void BM_PlaythroughCycle(benchmark::State& state) {
    const auto way = static_cast<Way>(state.range(0));
    const auto home = std::filesystem::temp_directory_path() / ("orvo-capture-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    hal::registerDeviceUnits();
    dsp::registerProcessingUnits();
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    {
        hal::DeviceDescription capture;
        capture.name = "OrvoAudio";
        capture.uid = "OrvoAudio_UID";
        capture.inputStreams = {2};
        capture.bufferFrameSize = kFrames;
        capture.canBeDefaultOutput = false;
        const hal::ObjectID virtualDevice = sim->addDevice(capture);
        sim->setInputSignal(virtualDevice, hal::Signal::sine(440, 0.25f));
        hal::DeviceDescription output;
        output.uid = "speakers";
        output.bufferFrameSize = kFrames;
        const hal::ObjectID speakers = sim->addDevice(output);
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        if (way == kProcessTap) {
            const hal::ObjectID app = sim->addProcess(501, "com.example.app");
            sim->playProcess(app, speakers, {hal::Signal::sine(440, 0.25f), hal::Signal::sine(440, 0.25f)});
        }
        std::optional<capture_testsupport::SharedRingWriter> writer;
        if (way == kSharedRing) {
            writer.emplace(*sim, virtualDevice, "/orvo-bench-ring-", &steadyLevel);
        }
        auto player =
            OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, way == kProcessTap, way == kSharedRing);
        std::optional<int32_t> prepared;
        player->prepareWithEffects({}, [&](int32_t status) { prepared = status; });
        turnMainLoopUntil([&] { return prepared.has_value(); });
        if (prepared != 0) {
            state.SkipWithError("the player could not be prepared");
        } else {
            player->play();
            sim->advance(0.5);
            for (auto _ : state) {
                sim->advance(double(kFrames) / 48000.0);
            }
            const auto* reader = dynamic_cast<const OrvoDeviceSharedMemoryReader*>(player->deviceDataCapturer());
            const auto read = reader ? reader->readDistance() : std::nullopt;
            state.counters["latency_frames"] =
                way == kSharedRing ? (read ? double(read->frames) : -1.0) : player->inToOutSampleOffset();
        }
        player->stop();
    }
    sim->uninstall();
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    fnd::UserDefaults::resetStandardUserDefaults();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_PlaythroughCycle)->Arg(kDeviceInput)->Arg(kProcessTap)->Arg(kSharedRing);

// ---------------------------------------------------------------------------------------------------------------
// End to end through the virtual device

// Where the marker starts on the device's timeline: well after the output's cross-fade into the chain.
int64_t markerFrame(uint32_t bufferFrames) {
    return 100 * int64_t(bufferFrames) + 100;
}
constexpr float kMarkerLevel = 0.5f;

// An application that plays silence, then from kMarkerFrame on a constant level on every channel: a step that the
// output's recording shows wherever the chain put it.
class MarkerApp {
public:
    MarkerApp(hal::PlugInHost& host, hal::ObjectID device, int64_t markerFrame)
        : host_(host), device_(device), markerFrame_(markerFrame) {
        client_ = host_.addClient(device_, 601, "org.example.marker");
        if (client_ != 0 && host_.createClientIOProcID(client_, &MarkerApp::render, this, proc_) == 0) {
            started_ = hal::System::shared().start(device_, proc_) == 0;
        }
    }
    ~MarkerApp() {
        if (started_) {
            hal::System::shared().stop(device_, proc_);
        }
        host_.removeClient(client_);
    }
    MarkerApp(const MarkerApp&) = delete;
    MarkerApp& operator=(const MarkerApp&) = delete;
    bool started() const { return started_; }

private:
    static hal::OSStatus render(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                au::BufferList* output, const au::TimeStamp* outputTime, void* clientData) {
        const int64_t markerFrame = static_cast<const MarkerApp*>(clientData)->markerFrame_;
        if (output->count() == 0) {
            return 0;
        }
        const au::AudioBuffer& buffer = (*output)[0];
        const uint32_t channels = buffer.numberChannels;
        const uint32_t frames = buffer.dataByteSize / (channels * sizeof(float));
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = int64_t(outputTime->sampleTime) + i >= markerFrame ? kMarkerLevel : 0.0f;
            for (uint32_t c = 0; c < channels; ++c) {
                buffer.floats()[i * channels + c] = value;
            }
        }
        return 0;
    }

    hal::PlugInHost& host_;
    hal::ObjectID device_;
    int64_t markerFrame_;
    uint32_t client_ = 0;
    hal::IOProcID proc_ = 0;
    bool started_ = false;
};

// The marker's delay from the virtual device to the output device's recording, for the device's input stream and
// for its shared ring, at a buffer size (arg 1) and rate (arg 2) of both devices, presentation to presentation: from
// the sample time the marker is presented on the virtual device to the time the listener hears it from the output
// device. Counters "latency_frames" (to the step's half-way crossing, so a sub-frame delay of the varispeed counts)
// and "latency_ms", and "beyond_output_frames"/"beyond_output_ms" without the output device's own buffer and safety
// offset; the time measured is that of running the capture and output cycles.
void BM_EndToEndLatency(benchmark::State& state) {
    const bool sharedRing = state.range(0) == kSharedRing;
    const auto bufferFrames = uint32_t(state.range(1));
    const auto rate = double(state.range(2));
    const int64_t marker = markerFrame(bufferFrames);
    const auto folder = std::filesystem::temp_directory_path() / ("orvo-capture-latency-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    for (const char* key : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        ::setenv(key, (folder / "home").c_str(), 1);
    }
    const std::string ringName = "/orvo-bench-latency-" + std::to_string(::getpid());
    ::setenv("ORVO3D_SHM_NAME", ringName.c_str(), 1);
    // A driver is initialized once per process: each run loads a copy of the bundle of its own.
    static int copies = 0;
    const auto bundle = fnd::Bundle::main();
    const std::filesystem::path source =
        (bundle ? bundle->builtInPlugInsPath() : std::string(".")) + "/OrvoAudio.driver";
    const auto copy = folder / ("bundle-" + std::to_string(copies++)) / "OrvoAudio.driver";
    std::error_code error;
    std::filesystem::create_directories(copy.parent_path(), error);
    std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive, error);
    hal::registerDeviceUnits();
    dsp::registerProcessingUnits();
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    hal::PlugInHost::Options options;
    options.clockMode = hal::PlugInHost::ClockMode::Manual;
    options.storagePath = (folder / "storage.plist").string();
    options.bufferFrameSize = bufferFrames;
    options.applicationID = "orvo.capture.bench";
    std::shared_ptr<hal::PlugInHost> host;
    if (auto loaded = hal::PlugInHost::load(copy.string(), options); loaded) {
        host = loaded.value();
    }
    if (error || !host) {
        state.SkipWithError("the virtual device's bundle could not be loaded (build the OrvoAudio target)");
    } else {
        host->install(hal::System::shared());
        const hal::ObjectID device = host->objectID(3);
        hal::System::shared().setProperty(device,
                                          {hal::kAudioDevicePropertyNominalSampleRate,
                                           hal::kAudioObjectPropertyScopeGlobal, hal::kAudioObjectPropertyElementMain},
                                          rate);
        hal::DeviceDescription output;
        output.uid = "speakers";
        output.sampleRate = rate;
        output.bufferFrameSize = bufferFrames;
        const hal::ObjectID speakers = sim->addDevice(output);
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        {
            MarkerApp app(*host, device, marker);
            auto player = OrvoSystemAudioPlayer::initWithInputDevice(device, speakers, false, sharedRing);
            std::optional<int32_t> prepared;
            player->prepareWithEffects({}, [&](int32_t status) { prepared = status; });
            turnMainLoopUntil([&] { return prepared.has_value(); });
            if (!app.started() || prepared != 0) {
                state.SkipWithError("the player could not be prepared on the virtual device");
            } else {
                const uint32_t kCycles = 160 * kFrames / bufferFrames;
                auto recording = sim->startRecording(speakers, size_t(kCycles) * bufferFrames);
                player->play();
                for (auto _ : state) {
                    for (uint32_t i = 0; i < kCycles; ++i) {
                        host->runCycles(device, 1);
                        sim->runCycles(speakers, 1);
                        if (i % 16 == 0) {
                            fnd::RunLoop::main().runOnce();
                        }
                    }
                }
                // The crossing of half the step's height, between frames, at the time the listener hears it.
                const float half = 0.5f * recording->sample(recording->frames() - 1, 0);
                double crossing = -1;
                for (size_t i = 1; i < recording->frames() && half > 0; ++i) {
                    const float before = recording->sample(i - 1, 0);
                    const float now = recording->sample(i, 0);
                    if (before < half && now >= half) {
                        crossing = double(recording->startSampleTime()) + double(i - 1) +
                                   double(half - before) / double(now - before);
                        break;
                    }
                }
                if (crossing < 0) {
                    state.SkipWithError("the marker never reached the output");
                } else {
                    // What the output device itself adds: one buffer and its safety offset.
                    const double own = double(bufferFrames + output.outputSafetyOffset);
                    const double latency = crossing - double(marker);
                    state.counters["latency_frames"] = latency;
                    state.counters["latency_ms"] = latency * 1000.0 / rate;
                    state.counters["beyond_output_frames"] = latency - own;
                    state.counters["beyond_output_ms"] = (latency - own) * 1000.0 / rate;
                }
            }
            player->stop();
        }
        host->uninstall();
    }
    host.reset();
    sim->uninstall();
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    hal::SharedMemory::unlink(ringName);
    ::unsetenv("ORVO3D_SHM_NAME");
    fnd::UserDefaults::resetStandardUserDefaults();
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_EndToEndLatency)
    ->ArgNames({"way", "buffer", "rate"})
    ->Args({kDeviceInput, 512, 44100})
    ->Args({kSharedRing, 512, 44100})
    ->Args({kDeviceInput, 256, 48000})
    ->Args({kSharedRing, 256, 48000})
    ->Args({kDeviceInput, 512, 48000})
    ->Args({kSharedRing, 512, 48000})
    ->Iterations(1);

} // namespace
