// System-wide playthrough on a private sound server, as a user hears it: how long a click takes from the virtual
// device's sink to the output sink, and how often a steady tone drops out on the way. The product runs with its
// default cycles; the system audio player captures the virtual device through a gain of one half to "ci_out". The
// same clicks through the server's own plain loop between two null sinks show what the server itself costs.
//
// Both monitors are recorded by one client on one connection, so both streams share the server's clock and this
// process's CLOCK_MONOTONIC: each stream's first frame is dated from every read (now, less the stream's latency, less
// what was read before), and the median of those dates is kept.

#include "engine/capture/testsupport/DesktopPlaythroughRig.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <benchmark/benchmark.h>
#include <pulse/pulseaudio.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using hal::test::DesktopTestServer;

constexpr double kRate = 48000;
constexpr float kGain = 0.5f;
constexpr int kClicks = 7;
constexpr const char* kBridgeSink = capture_testsupport::DesktopPlaythroughRig::kBridgeSink;

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

using fnd::test::eventually;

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

// A plain record-and-play loop as a client would write it with the product's stream settings: "ci_in"'s monitor
// recorded in 5 ms fragments, each fragment written at once (as much of it as there is room for) to a playback stream
// on "ci_out" that targets 10 ms.
class ClientLoop {
public:
    explicit ClientLoop(const std::string& socketPath) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "orvo-bench-loop");
        pa_context_set_state_callback(context_, &ClientLoop::changed, this);
        if (pa_context_connect(context_, ("unix:" + socketPath).c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
                pa_threaded_mainloop_unlock(loop_);
                return;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 2};
        const uint32_t frameBytes = 2 * sizeof(float);
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        playback_ = pa_stream_new(context_, "loop out", &sampleFormat, nullptr);
        pa_buffer_attr out{};
        out.maxlength = uint32_t(-1);
        out.tlength = 480 * frameBytes;
        out.prebuf = uint32_t(-1);
        out.minreq = 240 * frameBytes;
        out.fragsize = uint32_t(-1);
        record_ = pa_stream_new(context_, "loop in", &sampleFormat, nullptr);
        pa_buffer_attr in{};
        in.maxlength = uint32_t(-1);
        in.tlength = in.prebuf = in.minreq = uint32_t(-1);
        in.fragsize = 240 * frameBytes;
        pa_stream_set_read_callback(record_, &ClientLoop::readable, this);
        ready_ = pa_stream_connect_playback(playback_, "ci_out", &out, flags, nullptr, nullptr) == 0 &&
                 pa_stream_connect_record(record_, "ci_in.monitor", &in, flags) == 0;
        pa_threaded_mainloop_unlock(loop_);
    }
    ~ClientLoop() {
        pa_threaded_mainloop_stop(loop_);
        for (pa_stream* stream : {record_, playback_}) {
            if (stream) {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }
    ClientLoop(const ClientLoop&) = delete;
    ClientLoop& operator=(const ClientLoop&) = delete;

    bool ready() const { return ready_; }

private:
    static void changed(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<ClientLoop*>(self)->loop_, 0);
    }
    static void readable(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<ClientLoop*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &length) == 0 && length > 0) {
            // No more than the playback stream asks for, so that a late wake-up never leaves a standing queue.
            const size_t room =
                pa_stream_get_state(self->playback_) == PA_STREAM_READY ? pa_stream_writable_size(self->playback_) : 0;
            if (bytes != nullptr && room > 0) {
                pa_stream_write(self->playback_, bytes, std::min(length, room), nullptr, 0, PA_SEEK_RELATIVE);
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* record_ = nullptr;
    pa_stream* playback_ = nullptr;
    bool ready_ = false;
};

// The product's start-up on a private server with its default cycles, and the system audio player through a gain.
class Playthrough : public capture_testsupport::DesktopPlaythroughRig {
public:
    std::string start() {
        Options options;
        options.gain = kGain;
        options.sharedMemoryPrefix = "/orvo-desktop-bench-";
        return DesktopPlaythroughRig::start(options);
    }

    // The output device's own share ('ltnc' and 'saft' on its output side), which the product's added latency excludes.
    double outputLatencySeconds() const {
        uint32_t latency = 0;
        uint32_t safety = 0;
        hal::System::shared().getProperty(
            output(), {hal::kAudioDevicePropertyLatency, hal::kAudioObjectPropertyScopeOutput}, latency);
        hal::System::shared().getProperty(
            output(), {hal::kAudioDevicePropertySafetyOffset, hal::kAudioObjectPropertyScopeOutput}, safety);
        return double(latency + safety) / kRate;
    }
    pid_t play(const std::string& wav) { return DesktopPlaythroughRig::play(wav, "org.example.bench"); }
    // Frames captured into the player's ring and not yet read by its pull; -1 when unknown.
    int64_t ringBacklog() const {
        int64_t start = 0;
        int64_t end = 0;
        const int64_t read = player->lastReadEnd();
        if (read < 0 || !player->ringBuffer() || player->ringBuffer()->getTimeBounds(start, end) != 0) {
            return -1;
        }
        return end - read;
    }
    uint32_t distanceChanges() const { return player ? player->distanceChanges() : 0; }
    uint32_t latePulls() const { return player ? player->latePulls() : 0; }
    // Frames the bridge holds from the applications for the virtual device's next cycles; -1 when unknown.
    int64_t bridgeBacklog() const { return startup ? startup->backend().bridgeWaitingFrames() : -1; }
    // Where gaps come from: the bridge's capture (an application's frames not there for its cycle) and the output
    // stream (the server's under-runs, and the requests the output's cycles were late for).
    void countGaps(benchmark::State& state) const {
        if (!startup) {
            return;
        }
        const auto output = startup->backend().outputCounts(this->output());
        state.counters["capture_gaps"] = double(startup->backend().bridgeCaptureGaps());
        state.counters["output_underruns"] = double(output.underruns);
        state.counters["output_late_cycles"] = double(output.lateCycles);
    }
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

// Clicks (50 ms bursts, a second apart) played into `sink`: the time from each on that sink's monitor to the same
// click, at `gain`, on "ci_out"'s monitor, with the median of those times and how well the two recordings are dated.
struct ClickDelays {
    std::string error;
    std::vector<double> delays;
    std::vector<double> datingErrors;
};
ClickDelays measureClicks(DesktopTestServer& server, const std::string& sink, float gain,
                          const std::function<pid_t(const std::string&)>& play, benchmark::State& state) {
    ClickDelays result;
    MonitorRecorder recorder(server.socketPath());
    const int played = recorder.record(sink + ".monitor");
    const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
    // The same monitor once more: the time between its clicks and the first recording's is the dating's own error.
    const int again = recorder.record(sink + ".monitor");
    if (played < 0 || heard < 0 || again < 0) {
        result.error = "could not record the monitors";
        return result;
    }
    std::vector<float> samples(size_t((kClicks + 2) * kRate), 0.0f);
    for (int click = 0; click < kClicks; ++click) {
        for (size_t i = 0; i < 2400; ++i) {
            samples[size_t((click + 1) * kRate) + i] =
                0.8f * float(std::sin(std::numbers::pi * double(i) / 2400.0) *
                             std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate));
        }
    }
    const std::string wav = server.homeDirectory() + "/clicks.wav";
    if (!DesktopTestServer::writeWav(wav, samples)) {
        result.error = "could not write the clicks";
        return result;
    }
    for (auto _ : state) {
        const pid_t app = play(wav);
        if (app <= 0 || server.wait(app, 60) != 0) {
            result.error = "paplay did not play the clicks";
            return result;
        }
        const size_t end = recorder.left(heard).size();
        eventually([&] { return recorder.left(heard).size() >= end + size_t(kRate); });
        // Thresholds at the same point of the burst's envelope on both sides of the gain.
        const auto sent = clickOnsets(recorder.left(played), 0.4f);
        const auto received = clickOnsets(recorder.left(heard), 0.4f * gain);
        const double sentStart = recorder.firstFrameTime(played);
        const double receivedStart = recorder.firstFrameTime(heard);
        const auto repeated = clickOnsets(recorder.left(again), 0.4f);
        const double repeatedStart = recorder.firstFrameTime(again);
        for (size_t i = 0; i < std::min(sent.size(), repeated.size()); ++i) {
            result.datingErrors.push_back(
                std::fabs(repeatedStart + double(repeated[i]) / kRate - (sentStart + double(sent[i]) / kRate)));
        }
        for (const size_t onset : sent) {
            const double at = sentStart + double(onset) / kRate;
            for (const size_t later : received) {
                const double delay = receivedStart + double(later) / kRate - at;
                if (delay > -0.01 && delay < 0.5) {
                    result.delays.push_back(delay);
                    break;
                }
            }
        }
    }
    state.counters["clicks_sent"] = double(kClicks);
    state.counters["clicks_matched"] = double(result.delays.size());
    state.counters["median_ms"] = median(result.delays) * 1000.0;
    if (!result.delays.empty()) {
        state.counters["min_ms"] = *std::min_element(result.delays.begin(), result.delays.end()) * 1000.0;
        state.counters["max_ms"] = *std::max_element(result.delays.begin(), result.delays.end()) * 1000.0;
    }
    state.counters["dating_error_ms"] = median(result.datingErrors) * 1000.0;
    return result;
}

} // namespace

// The product's way: clicks into the virtual device's sink, heard through the gain on "ci_out". Besides the whole
// delay: the output device's own share ('ltnc' and 'saft', what the server keeps for the output stream, sampled), the
// product's share beyond it, and that share stage by stage: how long frames waited in the bridge for the virtual
// device's cycle and in the system audio player's ring for its pull (each sampled about every millisecond; by Little's
// law the mean number waiting is the mean wait), the rest before the ring (the sink's monitor fragments reaching the
// bridge, and the cycle), and how often the player moved its read distance.
static void BM_DesktopPlaythrough_ClickLatency(benchmark::State& state) {
    Playthrough rig;
    if (const auto why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::atomic<bool> sampling{true};
    double backlogSum = 0;
    size_t backlogCount = 0;
    double bridgeSum = 0;
    size_t bridgeCount = 0;
    // An under-run raises the output's share while the clicks play, so it is sampled too.
    double outputSum = 0;
    size_t outputCount = 0;
    std::thread sampler([&] {
        while (sampling.load()) {
            outputSum += rig.outputLatencySeconds();
            ++outputCount;
            if (const int64_t frames = rig.ringBacklog(); frames >= 0) {
                backlogSum += double(frames);
                ++backlogCount;
            }
            if (const int64_t frames = rig.bridgeBacklog(); frames >= 0) {
                bridgeSum += double(frames);
                ++bridgeCount;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(900));
        }
    });
    const ClickDelays clicks = measureClicks(
        rig.server, kBridgeSink, kGain, [&](const std::string& wav) { return rig.play(wav); }, state);
    sampling.store(false);
    sampler.join();
    if (!clicks.error.empty()) {
        state.SkipWithError(clicks.error.c_str());
        return;
    }
    const double output = outputCount ? outputSum / double(outputCount) : rig.outputLatencySeconds();
    const double ringWait = backlogCount ? backlogSum / double(backlogCount) / kRate : 0.0;
    // The applications' frames wait while the sound plays; sampled over the whole run, the silences between the
    // clicks count too, which is what every frame waits.
    const double bridgeWait = bridgeCount ? bridgeSum / double(bridgeCount) / kRate : 0.0;
    const double beforeRing = median(clicks.delays) - output - ringWait;
    state.counters["output_own_ms"] = output * 1000.0;
    state.counters["added_ms"] = (median(clicks.delays) - output) * 1000.0;
    state.counters["ring_wait_ms"] = ringWait * 1000.0;
    state.counters["before_ring_ms"] = beforeRing * 1000.0;
    state.counters["bridge_wait_ms"] = bridgeWait * 1000.0;
    state.counters["to_bridge_and_cycle_ms"] = (beforeRing - bridgeWait) * 1000.0;
    state.counters["player_stalled"] = rig.playerStalled() ? 1 : 0;
    state.counters["distance_changes"] = rig.distanceChanges();
    rig.countGaps(state);
}
BENCHMARK(BM_DesktopPlaythrough_ClickLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the server itself costs: the same clicks through a plain record-and-play loop between two null sinks, with no
// product running. Argument 0: a client's loop with the product's stream settings (ClientLoop); otherwise the
// server's own loopback module, its latency target the argument in milliseconds.
static void BM_DesktopPlaythrough_PlainLoopClickLatency(benchmark::State& state) {
    std::vector<std::string> modules{"module-null-sink sink_name=ci_in rate=48000 channels=2"};
    if (state.range(0) > 0) {
        modules.push_back("module-loopback source=ci_in.monitor sink=ci_out source_dont_move=true "
                          "sink_dont_move=true latency_msec=" +
                          std::to_string(state.range(0)));
    }
    DesktopTestServer server(modules);
    if (!server.isRunning()) {
        state.SkipWithError(("no private sound server: " + server.unavailableReason()).c_str());
        return;
    }
    std::unique_ptr<ClientLoop> loop;
    if (state.range(0) == 0) {
        loop = std::make_unique<ClientLoop>(server.socketPath());
        if (!loop->ready()) {
            state.SkipWithError("the client's loop did not connect");
            return;
        }
    }
    const ClickDelays clicks = measureClicks(
        server, "ci_in", 1.0f,
        [&](const std::string& wav) {
            return server.spawn({"paplay", "-d", "ci_in", wav});
        },
        state);
    if (!clicks.error.empty()) {
        state.SkipWithError(clicks.error.c_str());
    }
}
BENCHMARK(BM_DesktopPlaythrough_PlainLoopClickLatency)
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
    rig.countGaps(state);
}
BENCHMARK(BM_DesktopPlaythrough_GapsInTenSecondTone)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// The breaks in a steady 1 kHz sine of `amplitude` between frames `from` and `to`. A sine's second difference is
// the sine times a constant, so adding that multiple back leaves only what broke it: a step shows at its own height.
// The constant is fitted (median over 10 ms windows), so a clock a little off the nominal rate is no break.
struct ToneBreaks {
    // Residuals of a thousandth of the amplitude (-60 dB) or more, those within 10 ms of each other one break.
    size_t discontinuities = 0;
    double worstDb = -200;
    // Runs of 1 ms or more below 2% of the amplitude: sound lost, not only bent (dropouts).
    size_t gaps = 0;
    size_t silentFrames = 0;
    size_t longestGap = 0;
    // Gaps longer than 6 ms, the most a client coming or going may cost.
    size_t gapsOver6ms = 0;
    // Breaks with no gap within 10 ms: the tone jumped or repeated without falling silent (sample slips).
    size_t slips = 0;
    // Where the first gaps start (frames from `from`) and how long they last, for the log.
    std::vector<std::pair<size_t, size_t>> firstGaps;
};

ToneBreaks breaksIn(const std::vector<float>& left, size_t from, size_t to, double amplitude) {
    constexpr size_t kWindow = 480;
    constexpr size_t kGapFrames = 48;
    ToneBreaks breaks;
    from = std::max<size_t>(from, 1);
    to = std::min(to, left.empty() ? 0 : left.size() - 1);
    if (to <= from || amplitude <= 0) {
        return breaks;
    }
    const auto second = [&left](size_t i) { return double(left[i + 1]) - 2.0 * left[i] + left[i - 1]; };
    std::vector<double> constants;
    for (size_t start = from; start + kWindow <= to; start += kWindow) {
        double cross = 0;
        double power = 0;
        for (size_t i = start; i < start + kWindow; ++i) {
            cross += second(i) * left[i];
            power += double(left[i]) * left[i];
        }
        if (power > 0) {
            constants.push_back(-cross / power);
        }
    }
    const double constant = median(constants);
    std::optional<size_t> last;
    double worst = 0;
    size_t run = 0;
    std::vector<size_t> breakStarts;
    std::vector<std::pair<size_t, size_t>> gapSpans;
    for (size_t i = from; i < to; ++i) {
        const double residual = std::fabs(second(i) + constant * left[i]);
        if (residual >= 1e-3 * amplitude) {
            worst = std::max(worst, residual);
            if (!last || i - *last > kWindow) {
                ++breaks.discontinuities;
                breakStarts.push_back(i);
            }
            last = i;
        }
        if (std::fabs(left[i]) < 0.02 * amplitude) {
            ++run;
            continue;
        }
        if (run >= kGapFrames) {
            ++breaks.gaps;
            breaks.silentFrames += run;
            breaks.longestGap = std::max(breaks.longestGap, run);
            breaks.gapsOver6ms += run > size_t(0.006 * kRate) ? 1 : 0;
            gapSpans.emplace_back(i - run, i);
            if (breaks.firstGaps.size() < 40) {
                breaks.firstGaps.emplace_back(i - run - from, run);
            }
        }
        run = 0;
    }
    // Both lists are in order: one walk pairs each break with the gaps about it.
    size_t g = 0;
    for (const size_t at : breakStarts) {
        while (g < gapSpans.size() && gapSpans[g].second + kWindow < at) {
            ++g;
        }
        const bool nearGap = g < gapSpans.size() && gapSpans[g].first <= at + kWindow;
        breaks.slips += nearGap ? 0 : 1;
    }
    breaks.worstDb = worst > 0 ? 20 * std::log10(worst / amplitude) : -200;
    return breaks;
}

// A steady tone of `seconds` through the product, while `shortClients` applications beside it each play half a
// second of silence into the same sink, one started every `spacing` seconds from a second into the tone: their
// starts and stops make the server rewind and remix, and the silence leaves the tone alone to look at.
void steadyTone(benchmark::State& state, double seconds, int shortClients, double spacing) {
    constexpr double kAmplitude = 0.5;
    constexpr double kSettle = 1.0;
    Playthrough rig;
    if (const auto why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    MonitorRecorder recorder(rig.server.socketPath());
    const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
    const std::string wav = rig.file("steady.wav");
    const std::string quiet = rig.file("quiet.wav");
    if (heard < 0 || !DesktopTestServer::writeSineWav(wav, 1000, kAmplitude, seconds + kSettle + 1.0) ||
        !DesktopTestServer::writeWav(quiet, std::vector<float>(size_t(0.5 * kRate), 0.0f))) {
        state.SkipWithError("could not record or write the sounds");
        return;
    }
    ToneBreaks breaks;
    double analysed = 0;
    size_t clientsFailed = 0;
    for (auto _ : state) {
        const pid_t app = rig.play(wav);
        std::vector<pid_t> clients;
        const auto begin = std::chrono::steady_clock::now();
        // The frames waiting for the output (in the bridge and in the player's ring) before the churn, and a second
        // after its last client is gone.
        std::this_thread::sleep_until(begin + std::chrono::duration<double>(kSettle * 0.95));
        const int64_t bridgeBefore = rig.bridgeBacklog();
        const int64_t ringBefore = rig.ringBacklog();
        for (int i = 0; i < shortClients; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::duration<double>(kSettle + spacing * i));
            clients.push_back(rig.play(quiet));
        }
        for (const pid_t client : clients) {
            clientsFailed += client <= 0 || rig.server.wait(client, 60) != 0 ? 1 : 0;
        }
        if (shortClients > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            state.counters["bridge_wait_before_ms"] = double(bridgeBefore) / kRate * 1000.0;
            state.counters["ring_wait_before_ms"] = double(ringBefore) / kRate * 1000.0;
            state.counters["bridge_wait_1s_after_ms"] = double(rig.bridgeBacklog()) / kRate * 1000.0;
            state.counters["ring_wait_1s_after_ms"] = double(rig.ringBacklog()) / kRate * 1000.0;
        }
        if (app <= 0 || rig.server.wait(app, 3 * seconds + 60) != 0) {
            state.SkipWithError("paplay did not play the tone");
            return;
        }
        const size_t end = recorder.left(heard).size();
        eventually([&] { return recorder.left(heard).size() >= end + size_t(kRate / 2); });
        const auto left = recorder.left(heard);
        const float loud = float(kAmplitude * kGain / 2);
        size_t first = 0;
        while (first < left.size() && std::fabs(left[first]) < loud) {
            ++first;
        }
        size_t last = left.size();
        while (last > first && std::fabs(left[last - 1]) < loud) {
            --last;
        }
        // Past the output's fade-in, and short of the tone's drained end.
        const size_t from = first + size_t(kSettle * kRate);
        const size_t to =
            std::min(from + size_t(seconds * kRate), last > size_t(kRate / 2) ? last - size_t(kRate / 2) : 0);
        analysed = double(to > from ? to - from : 0) / kRate;
        std::vector<double> levels;
        for (size_t start = from; start + 480 <= to; start += 480) {
            double power = 0;
            for (size_t i = start; i < start + 480; ++i) {
                power += double(left[i]) * left[i];
            }
            levels.push_back(std::sqrt(power / 480 * 2));
        }
        breaks = breaksIn(left, from, to, median(levels));
    }
    const double minutes = analysed / 60;
    state.counters["heard_s"] = analysed;
    state.counters["discontinuities_per_min"] = minutes > 0 ? double(breaks.discontinuities) / minutes : 0;
    state.counters["worst_db"] = breaks.worstDb;
    state.counters["gaps_per_min"] = minutes > 0 ? double(breaks.gaps) / minutes : 0;
    state.counters["dropouts"] = double(breaks.gaps);
    state.counters["slips_per_min"] = minutes > 0 ? double(breaks.slips) / minutes : 0;
    state.counters["gaps_over_6ms"] = double(breaks.gapsOver6ms);
    state.counters["silent_ms"] = double(breaks.silentFrames) / kRate * 1000.0;
    state.counters["longest_gap_ms"] = double(breaks.longestGap) / kRate * 1000.0;
    // What the output holds at the end ('saft' and 'ltnc'): where its under-runs left its target.
    state.counters["output_own_end_ms"] = rig.outputLatencySeconds() * 1000.0;
    state.counters["short_clients"] = double(shortClients);
    state.counters["short_clients_failed"] = double(clientsFailed);
    state.counters["player_stalled"] = rig.playerStalled() ? 1 : 0;
    state.counters["distance_changes"] = rig.distanceChanges();
    state.counters["late_pulls"] = rig.latePulls();
    rig.countGaps(state);
    if (rig.player) {
        state.counters["spliced_moves"] = rig.player->aligner().splices();
        state.counters["repeats"] = rig.player->aligner().repeats();
        state.counters["jumps"] = rig.player->aligner().jumps();
    }
    std::ostringstream gaps;
    for (const auto& [at, frames] : breaks.firstGaps) {
        gaps << " " << double(at) / kRate << "s:" << double(frames) / kRate * 1000.0 << "ms";
    }
    std::fprintf(stderr, "gaps (from the tone's start):%s\n", gaps.str().c_str());
}

} // namespace

// A minute of a steady tone alone: its discontinuities per minute, down to -60 dB of the tone, and its gaps.
static void BM_DesktopPlaythrough_SteadyToneDiscontinuities(benchmark::State& state) {
    steadyTone(state, 60, 0, 0);
}
BENCHMARK(BM_DesktopPlaythrough_SteadyToneDiscontinuities)->Iterations(1)->Unit(benchmark::kMillisecond);

// Five minutes of the tone alone: dropouts and slips per minute over a stretch long enough to see rare ones.
static void BM_DesktopPlaythrough_SteadyToneFiveMinutes(benchmark::State& state) {
    steadyTone(state, 300, 0, 0);
}
BENCHMARK(BM_DesktopPlaythrough_SteadyToneFiveMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same steady stream while 64 short clients start and stop beside it, one every 250 ms (so that two at a time
// overlap), over 30 s of the tone.
static void BM_DesktopPlaythrough_SteadyToneBesideShortClients(benchmark::State& state) {
    steadyTone(state, 30, 64, 0.25);
}
BENCHMARK(BM_DesktopPlaythrough_SteadyToneBesideShortClients)->Iterations(1)->Unit(benchmark::kMillisecond);

// The server killed while a tone plays and started again a second later: how long after its restart the back end has
// the bridge's sink and the output again, and how long until an application's new tone is heard on "ci_out" (the
// player started again and the application's own start included). What a user waits for after a crash of the server.
static void BM_DesktopPlaythrough_RecoveryAfterServerRestart(benchmark::State& state) {
    Playthrough rig;
    if (const auto why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string wav = rig.file("tone.wav");
    if (!DesktopTestServer::writeSineWav(wav, 1000, 0.5, 30.0)) {
        state.SkipWithError("could not write the tone");
        return;
    }
    double reconnected = 0;
    double playerBack = 0;
    double firstStart = 0;
    double heardAfter = 0;
    // The first sound of an application's new tone on "ci_out", on CLOCK_MONOTONIC.
    const auto firstSoundOf = [&](MonitorRecorder& recorder, int heard) {
        std::optional<double> first;
        eventually([&] {
            const auto left = recorder.left(heard);
            for (size_t i = 0; i < left.size(); ++i) {
                if (std::fabs(left[i]) > 0.05f) {
                    first = recorder.firstFrameTime(heard) + double(i) / kRate;
                    return true;
                }
            }
            return false;
        }, 30);
        return first;
    };
    for (auto _ : state) {
        {
            // The same start on the running server, for comparison.
            MonitorRecorder recorder(rig.server.socketPath());
            const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const double played = monotonicSeconds();
            rig.play(wav);
            const auto first = heard >= 0 ? firstSoundOf(recorder, heard) : std::nullopt;
            firstStart = first ? *first - played : -1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rig.server.kill();
        if (!eventually([&] { return !rig.startup->backend().isBridgeLoaded(); }, 30)) {
            state.SkipWithError("the back end never saw the server go");
            return;
        }
        rig.stopPlayer();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!rig.server.start()) {
            state.SkipWithError(("the server did not start again: " + rig.server.unavailableReason()).c_str());
            return;
        }
        const double restarted = monotonicSeconds();
        if (!eventually([&] {
                return rig.startup->backend().isBridgeLoaded() && rig.output() != hal::kAudioObjectUnknown;
            }, 30)) {
            state.SkipWithError("the bridge's sink never came back");
            return;
        }
        reconnected = monotonicSeconds() - restarted;
        if (const auto why = rig.startPlayer(); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        playerBack = monotonicSeconds() - restarted;
        MonitorRecorder recorder(rig.server.socketPath());
        const int heard = recorder.record(std::string(DesktopTestServer::kOutputSink) + ".monitor");
        const pid_t app = rig.play(wav);
        if (heard < 0 || app <= 0) {
            state.SkipWithError("could not record or play after the restart");
            return;
        }
        const std::optional<double> firstSound = firstSoundOf(recorder, heard);
        rig.server.end(app);
        if (!firstSound) {
            state.SkipWithError("nothing was heard after the restart");
            return;
        }
        heardAfter = *firstSound - restarted;
    }
    state.counters["bridge_back_ms"] = reconnected * 1000.0;
    state.counters["player_back_ms"] = playerBack * 1000.0;
    state.counters["first_start_ms"] = firstStart * 1000.0;
    state.counters["sound_back_ms"] = heardAfter * 1000.0;
    state.counters["player_stalled"] = rig.playerStalled() ? 1 : 0;
}
BENCHMARK(BM_DesktopPlaythrough_RecoveryAfterServerRestart)->Iterations(1)->Unit(benchmark::kMillisecond);
