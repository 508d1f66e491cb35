// System-wide playthrough on a private sound server, as a user hears it: how long a click takes from the virtual
// device's sink to the output sink, and how often a steady tone drops out on the way. The product runs with its
// default cycles; the system audio player captures the virtual device through a gain of one half to "ci_out".
//
// Both monitors are recorded by one client on one connection, so both streams share the server's clock and this
// process's CLOCK_MONOTONIC: each stream's first frame is dated from every read (now, less the stream's latency, less
// what was read before), and the median of those dates is kept.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>
#include <pulse/pulseaudio.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using hal::test::DesktopTestServer;

constexpr double kRate = 48000;
constexpr float kGain = 0.5f;
constexpr const char* kBridgeSink = "orvo3d.OrvoAudio";

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool eventually(const std::function<bool()>& done, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Monitor sources recorded on one connection: float32 stereo at 48 kHz, left channel kept, each stream's first frame
// dated on CLOCK_MONOTONIC.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const std::string& socketPath) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "orvo-bench-recorder");
        pa_context_set_state_callback(context_, &MonitorRecorder::contextChanged, this);
        const std::string server = "unix:" + socketPath;
        if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_threaded_mainloop_unlock(loop_);
    }
    ~MonitorRecorder() {
        pa_threaded_mainloop_stop(loop_);
        for (auto& track : tracks_) {
            pa_stream_disconnect(track->stream);
            pa_stream_unref(track->stream);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool ready() const { return ready_; }

    // Starts recording a monitor source; its index for the calls below, or -1.
    int record(const std::string& monitor) {
        if (!ready_) {
            return -1;
        }
        pa_threaded_mainloop_lock(loop_);
        auto track = std::make_unique<Track>();
        track->owner = this;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 2};
        track->stream = pa_stream_new(context_, "monitor", &sampleFormat, nullptr);
        pa_stream_set_read_callback(track->stream, &MonitorRecorder::readable, track.get());
        // Small fragments, so that the reads date the frames finely.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(5000, &sampleFormat));
        const int result = pa_stream_connect_record(
            track->stream, monitor.c_str(), &attributes,
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING));
        tracks_.push_back(std::move(track));
        pa_threaded_mainloop_unlock(loop_);
        return result < 0 ? -1 : int(tracks_.size() - 1);
    }

    std::vector<float> left(int index) {
        pa_threaded_mainloop_lock(loop_);
        auto copy = tracks_[size_t(index)]->left;
        pa_threaded_mainloop_unlock(loop_);
        return copy;
    }
    // When the recording's first frame entered the monitor, on CLOCK_MONOTONIC.
    double firstFrameTime(int index) {
        pa_threaded_mainloop_lock(loop_);
        const double time = median(tracks_[size_t(index)]->starts);
        pa_threaded_mainloop_unlock(loop_);
        return time;
    }

private:
    struct Track {
        MonitorRecorder* owner = nullptr;
        pa_stream* stream = nullptr;
        std::vector<float> left;
        std::vector<double> starts;
    };

    static void contextChanged(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
    }
    static void readable(pa_stream* stream, size_t, void* data) {
        auto* track = static_cast<Track*>(data);
        // The stream's latency is the age of the oldest frame not yet read, that is the next one peeked.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative) {
            track->starts.push_back(monotonicSeconds() - double(latency) * 1e-6 - double(track->left.size()) / kRate);
        }
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &length) == 0 && length > 0) {
            const size_t frames = length / (2 * sizeof(float));
            if (bytes == nullptr) {
                track->left.insert(track->left.end(), frames, 0.0f);
            } else {
                const auto* samples = static_cast<const float*>(bytes);
                for (size_t i = 0; i < frames; ++i) {
                    track->left.push_back(samples[2 * i]);
                }
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    std::vector<std::unique_ptr<Track>> tracks_;
};

// The product's start-up on a private server with its default cycles, and the system audio player through a gain.
class Playthrough {
public:
    // Empty when everything runs; else why not.
    std::string start() {
        if (!server.isRunning()) {
            return "no private sound server: " + server.unavailableReason();
        }
        dsp::registerProcessingUnits();
        hal::registerDeviceUnits();
        enginetest::registerTestUnits();
        shmName_ = "/orvo-desktop-bench-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", shmName_.c_str(), 1);
        const std::string bundle = server.homeDirectory() + "/plugins/OrvoAudio.driver";
        std::error_code error;
        std::filesystem::create_directories(server.homeDirectory() + "/plugins", error);
        std::filesystem::copy(fnd::Bundle::main()->builtInPlugInsPath() + "/OrvoAudio.driver", bundle,
                              std::filesystem::copy_options::recursive, error);
        if (error) {
            return "no driver bundle in the build tree: " + error.message();
        }
        hal::DesktopAudioStartup::Options options;
        options.driverBundlePath = bundle;
        options.sinkName = kBridgeSink;
        options.description = "OrvoAudio";
        options.backend.runtimeDirectory = server.runtimeDirectory();
        options.backend.serverVariable = std::string();
        options.storagePath = server.homeDirectory() + "/storage.plist";
        auto started = hal::DesktopAudioStartup::start(hal::System::shared(), options);
        if (!started.ok()) {
            return started.error().localizedDescription();
        }
        startup_ = std::move(started.value());
        if (!eventually([&] { return startup_->backend().isReady() && startup_->backend().isBridgeLoaded(); })) {
            return "the bridge's sink never appeared";
        }
        const hal::ObjectID speakers = startup_->backend().deviceWithUID(DesktopTestServer::kOutputSink);
        player_ = OrvoSystemAudioPlayer::initWithInputDevice(startup_->virtualDevice(), speakers, false, false);
        player_->setHasT2SecurityChip(false);
        std::optional<int32_t> result;
        player_->prepareWithEffects({enginetest::TestEffect::gain(kGain)}, [&](int32_t status) { result = status; });
        if (!eventually([&] { return result.has_value(); }) || *result != 0) {
            return "the system audio player did not prepare";
        }
        player_->play();
        return {};
    }
    ~Playthrough() {
        if (player_) {
            player_->stop();
            player_.reset();
            enginetest::ChainHarness::drain();
        }
        startup_.reset();
        enginetest::ChainHarness::drain();
        if (!shmName_.empty()) {
            hal::SharedMemory::unlink(shmName_);
        }
    }

    // The output device's own share ('ltnc' and 'saft' on its output side), which the product's added latency excludes.
    double outputLatencySeconds() const {
        const hal::ObjectID speakers = startup_->backend().deviceWithUID(DesktopTestServer::kOutputSink);
        uint32_t latency = 0;
        uint32_t safety = 0;
        hal::System::shared().getProperty(
            speakers, {hal::kAudioDevicePropertyLatency, hal::kAudioObjectPropertyScopeOutput}, latency);
        hal::System::shared().getProperty(
            speakers, {hal::kAudioDevicePropertySafetyOffset, hal::kAudioObjectPropertyScopeOutput}, safety);
        return double(latency + safety) / kRate;
    }
    bool playerStalled() const { return player_ && player_->restartRequested(); }
    std::string file(const std::string& name) const { return server.homeDirectory() + "/" + name; }
    pid_t play(const std::string& wav) {
        return server.spawn({"paplay", "-d", kBridgeSink, "--property=application.id=org.example.bench", wav});
    }

    DesktopTestServer server;

private:
    std::string shmName_;
    std::unique_ptr<hal::DesktopAudioStartup> startup_;
    std::shared_ptr<OrvoSystemAudioPlayer> player_;
};

// Where each click begins: the first frame above `threshold` after at least 100 ms below it.
std::vector<size_t> clickOnsets(const std::vector<float>& left, float threshold) {
    std::vector<size_t> onsets;
    size_t last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > threshold) {
            if (onsets.empty() || i - last > size_t(0.1 * kRate)) {
                onsets.push_back(i);
            }
            last = i;
        }
    }
    return onsets;
}

} // namespace

// Clicks (50 ms bursts, a second apart) played into the virtual device's sink: the time from each on that sink's
// monitor to the same click, through the gain, on "ci_out"'s monitor.
static void BM_DesktopPlaythrough_ClickLatency(benchmark::State& state) {
    Playthrough rig;
    if (const auto why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    MonitorRecorder recorder(rig.server.socketPath());
    const int played = recorder.record(std::string(kBridgeSink) + ".monitor");
    const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
    // The same monitor once more: the time between its clicks and the first recording's is the dating's own error.
    const int again = recorder.record(std::string(kBridgeSink) + ".monitor");
    if (played < 0 || heard < 0 || again < 0) {
        state.SkipWithError("could not record the monitors");
        return;
    }
    constexpr int kClicks = 7;
    std::vector<float> samples(size_t((kClicks + 2) * kRate), 0.0f);
    for (int click = 0; click < kClicks; ++click) {
        for (size_t i = 0; i < 2400; ++i) {
            samples[size_t((click + 1) * kRate) + i] =
                0.8f * float(std::sin(std::numbers::pi * double(i) / 2400.0) *
                             std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate));
        }
    }
    const std::string wav = rig.file("clicks.wav");
    if (!DesktopTestServer::writeWav(wav, samples)) {
        state.SkipWithError("could not write the clicks");
        return;
    }
    std::vector<double> delays;
    std::vector<double> datingErrors;
    for (auto _ : state) {
        const pid_t app = rig.play(wav);
        if (app <= 0 || rig.server.wait(app, 60) != 0) {
            state.SkipWithError("paplay did not play the clicks");
            return;
        }
        const size_t end = recorder.left(heard).size();
        eventually([&] { return recorder.left(heard).size() >= end + size_t(kRate); });
        // Thresholds at the same point of the burst's envelope on both sides of the gain.
        const auto sent = clickOnsets(recorder.left(played), 0.4f);
        const auto received = clickOnsets(recorder.left(heard), 0.4f * kGain);
        const double sentStart = recorder.firstFrameTime(played);
        const double receivedStart = recorder.firstFrameTime(heard);
        const auto repeated = clickOnsets(recorder.left(again), 0.4f);
        const double repeatedStart = recorder.firstFrameTime(again);
        for (size_t i = 0; i < std::min(sent.size(), repeated.size()); ++i) {
            datingErrors.push_back(
                std::fabs(repeatedStart + double(repeated[i]) / kRate - (sentStart + double(sent[i]) / kRate)));
        }
        for (const size_t onset : sent) {
            const double at = sentStart + double(onset) / kRate;
            for (const size_t later : received) {
                const double delay = receivedStart + double(later) / kRate - at;
                if (delay > -0.01 && delay < 0.5) {
                    delays.push_back(delay);
                    break;
                }
            }
        }
    }
    state.counters["clicks_sent"] = double(kClicks);
    state.counters["clicks_matched"] = double(delays.size());
    state.counters["median_ms"] = median(delays) * 1000.0;
    if (!delays.empty()) {
        state.counters["min_ms"] = *std::min_element(delays.begin(), delays.end()) * 1000.0;
        state.counters["max_ms"] = *std::max_element(delays.begin(), delays.end()) * 1000.0;
    }
    const double output = rig.outputLatencySeconds();
    state.counters["output_own_ms"] = output * 1000.0;
    state.counters["added_ms"] = (median(delays) - output) * 1000.0;
    state.counters["dating_error_ms"] = median(datingErrors) * 1000.0;
    state.counters["player_stalled"] = rig.playerStalled() ? 1 : 0;
}
BENCHMARK(BM_DesktopPlaythrough_ClickLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// A steady 1 kHz tone played for 10 s: the runs of silence (1 ms or longer) heard inside it on "ci_out"'s monitor,
// and the time they took.
static void BM_DesktopPlaythrough_GapsInTenSecondTone(benchmark::State& state) {
    Playthrough rig;
    if (const auto why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    MonitorRecorder recorder(rig.server.socketPath());
    const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
    const std::string wav = rig.file("tone.wav");
    if (heard < 0 || !DesktopTestServer::writeSineWav(wav, 1000, 0.5, 12.0)) {
        state.SkipWithError("could not record or write the tone");
        return;
    }
    size_t gaps = 0;
    size_t silentFrames = 0;
    size_t longest = 0;
    for (auto _ : state) {
        const pid_t app = rig.play(wav);
        if (app <= 0 || rig.server.wait(app, 60) != 0) {
            state.SkipWithError("paplay did not play the tone");
            return;
        }
        const size_t end = recorder.left(heard).size();
        eventually([&] { return recorder.left(heard).size() >= end + size_t(kRate); });
        const auto left = recorder.left(heard);
        size_t from = 0;
        while (from < left.size() && std::fabs(left[from]) < 0.02f) {
            ++from;
        }
        // Past the output's fade-in; ten seconds of the tone.
        from += size_t(0.5 * kRate);
        const size_t to = std::min(left.size(), from + size_t(10 * kRate));
        // A 1 kHz sine at a quarter's level stays under 0.005 for less than a frame about each zero crossing.
        constexpr size_t kGapFrames = 48;
        size_t run = 0;
        for (size_t i = from; i < to; ++i) {
            if (std::fabs(left[i]) < 0.005f) {
                ++run;
                continue;
            }
            if (run >= kGapFrames) {
                ++gaps;
                silentFrames += run;
                longest = std::max(longest, run);
            }
            run = 0;
        }
        state.counters["heard_s"] = double(to > from ? to - from : 0) / kRate;
    }
    state.counters["gaps"] = double(gaps);
    state.counters["silent_ms"] = double(silentFrames) / kRate * 1000.0;
    state.counters["longest_gap_ms"] = double(longest) / kRate * 1000.0;
    state.counters["player_stalled"] = rig.playerStalled() ? 1 : 0;
}
BENCHMARK(BM_DesktopPlaythrough_GapsInTenSecondTone)->Iterations(1)->Unit(benchmark::kMillisecond);
