// System-wide playthrough of the built program, as a user hears it: orvo3d (build/bin) started on a private sound
// server as the end-to-end tests start it (the product on, the booster alone at 2x), an application playing into
// the default output, and beside it in the same run a reference stream straight into the real sink "ci_out" (the
// direct path). Every figure is given for both: "product_*" and "direct_*".
//
// Each case runs on an idle machine (load:0) and beside a standard load (load:1: `stress-ng --cpu $(nproc)` at normal
// priority). The server is PulseAudio, or PipeWire with ORVO_TEST_SOUND_SERVER=pipewire. The steady tone lasts
// ORVO_BENCH_TONE_SECONDS (60 by default; 300 for the five-minute figure).
//
// - ClickDelay: clicks a second apart, heard on "ci_out": the delay from the application's stream to the ear (the
//   output stream's own latency included), for the product and the direct path, and what the product adds.
// - SteadyTone: dropouts and slips per minute, the longest loss and the pitch of a steady tone, with the judge's
//   verdict (ReferenceJudge).
// - RestartRecovery: the server killed as a crash kills it and started again; from the moment it answers, how long
//   until an application's sound (started at once, as desktop programs start theirs again) comes out processed, and
//   until the direct path's comes out.
// - Idle: nothing playing, after 15 s of rest: orvo3d's share of a core and its wake-ups per second (context switches
//   of all its threads), the server's share with the program and before it started, and whether "ci_out" suspends
//   (PulseAudio with module-suspend-on-idle, as a desktop loads it; PipeWire's session manager suspends idle sinks).

#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ReferenceJudge.h"
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"
#include "platform/audio/hal/testsupport/SinkMonitorRecording.h"
#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hal::test::Channel;
using hal::test::DesktopTestServer;
using hal::test::ReferencedPlayback;
using hal::test::ReferenceJudge;
using hal::test::SinkMonitorRecording;
using hal::test::TrackFigures;

constexpr double kRate = TrackFigures::kRate;
constexpr double kBoost = 2.0;
constexpr double kAmplitude = 0.25;
constexpr double kReferenceFrequency = ReferencedPlayback::kReferenceFrequency;

double toneSeconds() {
    const char* seconds = std::getenv("ORVO_BENCH_TONE_SECONDS");
    const double value = seconds ? std::atof(seconds) : 0;
    return value > 0 ? value : 60;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// User and system time of a whole process, in seconds (fields 14 and 15 of /proc/<pid>/stat); negative when gone.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index >= 14) {
            ticks += std::stoll(field);
        }
    }
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// Voluntary and involuntary context switches summed over a process's threads: each is a wake-up or a preemption.
long long contextSwitches(pid_t pid) {
    long long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

double cpuSecondsOf(const std::vector<pid_t>& pids) {
    double total = 0;
    for (const pid_t pid : pids) {
        total += std::max(0.0, cpuSeconds(pid));
    }
    return total;
}

// The standard load: a busy worker per core at normal priority, for as long as it lives.
class StandardLoad {
public:
    StandardLoad(DesktopTestServer& server, bool on) : server_(server) {
        if (on) {
            pid_ = server.spawn({"stress-ng", "--cpu", std::to_string(std::thread::hardware_concurrency()), "--timeout",
                                 "7200s", "--quiet"});
            missing_ = pid_ <= 0;
        }
    }
    ~StandardLoad() {
        if (pid_ > 0) {
            server_.end(pid_);
        }
    }
    StandardLoad(const StandardLoad&) = delete;
    StandardLoad& operator=(const StandardLoad&) = delete;
    bool missing() const { return missing_; }

private:
    DesktopTestServer& server_;
    pid_t pid_ = -1;
    bool missing_ = false;
};

// The built program on its own private server, started as the end-to-end tests start it.
class ProgramRun {
public:
    // On PulseAudio the sinks suspend when idle, as a desktop's default configuration has it.
    ProgramRun()
        : server_(DesktopTestServer::kindFromEnvironment() == DesktopTestServer::Kind::PulseAudio
                      ? std::vector<std::string>{"module-suspend-on-idle timeout=1"}
                      : std::vector<std::string>{}) {}
    ~ProgramRun() { stop(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    DesktopTestServer& server() { return server_; }
    pid_t program() const { return orvo_; }

    // Empty once the server runs; else why not.
    std::string serverError() const {
        return server_.isRunning() ? std::string() : "no private sound server: " + server_.unavailableReason();
    }

    // Starts the program and waits until a tone played into the default output comes out; empty then, else why not.
    std::string start() {
        const fs::path program = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program); !why.empty()) {
            return why;
        }
        if (const std::string why = serverError(); !why.empty()) {
            return why;
        }
        directortest::writeDefaults(server_);
        if (!directortest::writeSettingsStore(server_, directortest::boostOnlyProfiles(kBoost))) {
            return "the settings store could not be written";
        }
        log_ = server_.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server_, program, log_);
        if (orvo_ <= 0) {
            return "orvo3d could not be started";
        }
        if (!directortest::eventually([&] { return server_.defaultSink() == directortest::kVirtualSink; })) {
            return "the virtual device never became the default output: " + tail();
        }
        if (!directortest::eventually([&] {
                const auto probe = directortest::playAndRecordTone(server_, "probe", 0.5);
                return probe && directortest::hear(*probe).seconds > 0.25;
            })) {
            return "nothing played into the default output came out: " + tail();
        }
        return {};
    }

    void stop() {
        if (orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_.wait(orvo_, 60);
            orvo_ = -1;
        }
    }

    std::string tail() const {
        const std::string text = directortest::readText(log_);
        return text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
    }

private:
    DesktopTestServer server_;
    std::string log_;
    pid_t orvo_ = -1;
};

// Starts the program (and the load, when asked); false with the state's error set when it cannot.
bool prepare(benchmark::State& state, ProgramRun& run, std::unique_ptr<StandardLoad>& load) {
    if (const std::string why = run.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return false;
    }
    load = std::make_unique<StandardLoad>(run.server(), state.range(0) != 0);
    if (load->missing()) {
        state.SkipWithError("stress-ng is not installed (scripts/install-deps)");
        return false;
    }
    // The load's workers settle on every core first.
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0) != 0 ? 2 : 0));
    return true;
}

// Seven clicks a second apart: 50 ms bursts of a tone under a half-sine envelope.
Channel clicks(double frequency) {
    Channel samples(size_t(9 * kRate), 0.0f);
    for (int click = 0; click < 7; ++click) {
        for (size_t i = 0; i < 2400; ++i) {
            samples[size_t((click + 1) * kRate) + i] =
                float(0.8 * std::sin(std::numbers::pi * double(i) / 2400.0) *
                      std::sin(2.0 * std::numbers::pi * frequency * double(i) / kRate));
        }
    }
    return samples;
}

float peak(const Channel& samples) {
    float most = 0;
    for (const float s : samples) {
        most = std::max(most, std::fabs(s));
    }
    return most;
}

} // namespace

// Clicks into an application's stream, heard on "ci_out": each click's delay from where it lies in the stream (the
// stream's start dated in this process, the recording's first frame dated by its reads) to its onset on the sink, at
// the same point of the burst's envelope on both tracks.
static void BM_DesktopPlaythrough_ClickDelay(benchmark::State& state) {
    ProgramRun run;
    std::unique_ptr<StandardLoad> load;
    if (!prepare(state, run, load)) {
        return;
    }
    std::vector<double> product;
    std::vector<double> direct;
    std::vector<double> added;
    for (auto _ : state) {
        std::string error;
        // Both from this process, started to the frame together: the delay between the tracks is the product's.
        const auto tracks = ReferencedPlayback::playAndRecord(run.server(), clicks(directortest::kToneFrequency),
                                                              clicks(kReferenceFrequency), 60, &error, {},
                                                              ReferencedPlayback::Players::ThisProcess);
        if (!tracks) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto heard = hal::test::clickOnsets(tracks->product, 0.4f * peak(tracks->product));
        const auto played = hal::test::clickOnsets(tracks->reference, 0.4f * peak(tracks->reference));
        for (size_t i = 0; i < played.size(); ++i) {
            const double due = tracks->playStart + double(i + 1);
            const double directAt = tracks->recordingStart + double(played[i]) / kRate;
            direct.push_back(directAt - due);
            for (const size_t onset : heard) {
                const double at = tracks->recordingStart + double(onset) / kRate;
                if (at > directAt - 0.01 && at < directAt + 0.5) {
                    product.push_back(at - due);
                    added.push_back(at - directAt);
                    break;
                }
            }
        }
        state.counters["clicks_heard"] = double(heard.size());
        state.counters["clicks_matched"] = double(added.size());
    }
    state.counters["product_click_ms"] = median(product) * 1000;
    state.counters["direct_click_ms"] = median(direct) * 1000;
    state.counters["added_click_ms"] = median(added) * 1000;
    if (!added.empty()) {
        state.counters["added_click_max_ms"] = *std::max_element(added.begin(), added.end()) * 1000;
    }
}
BENCHMARK(BM_DesktopPlaythrough_ClickDelay)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A steady tone, judged beside the reference: breaks per minute of each track, the longest loss, and the product's
// pitch against the direct path's in parts per million.
static void BM_DesktopPlaythrough_SteadyTone(benchmark::State& state) {
    ProgramRun run;
    std::unique_ptr<StandardLoad> load;
    if (!prepare(state, run, load)) {
        return;
    }
    const double seconds = toneSeconds();
    ReferenceJudge::Judgement judgement;
    for (auto _ : state) {
        std::string error;
        const auto tracks = ReferencedPlayback::playAndRecord(
            run.server(), hal::test::sineSignal(directortest::kToneFrequency, kAmplitude, seconds),
            hal::test::sineSignal(kReferenceFrequency, kAmplitude, seconds), 3 * seconds + 60, &error);
        if (!tracks) {
            state.SkipWithError(error.c_str());
            return;
        }
        judgement = ReferenceJudge::judge(
            hal::test::steadyToneFigures("product", tracks->product, kReferenceFrequency, seconds),
            hal::test::steadyToneFigures("direct", tracks->reference, directortest::kToneFrequency, seconds));
    }
    using Kind = TrackFigures::Break::Kind;
    using Track = std::pair<const char*, const TrackFigures*>;
    for (const auto& [prefix, figures] :
         {Track{"product_", &judgement.product}, Track{"direct_", &judgement.reference}}) {
        const std::string p = prefix;
        state.counters[p + "dropouts_per_min"] = figures->perMinute(Kind::Dropout);
        state.counters[p + "slips_per_min"] = figures->perMinute(Kind::Slip);
        state.counters[p + "lost_stretches"] = double(figures->count(Kind::LostSound));
        state.counters[p + "longest_loss_ms"] = figures->longestLossMs();
        state.counters[p + "heard_s"] = figures->judgedSeconds();
    }
    if (judgement.product.frequency > 0 && judgement.reference.frequency > 0) {
        state.counters["product_pitch_ppm"] = (judgement.product.frequency / directortest::kToneFrequency /
                                                   (judgement.reference.frequency / kReferenceFrequency) -
                                               1) *
                                              1e6;
    }
    state.counters["product_broke_alone"] = judgement.verdict == ReferenceJudge::Verdict::ProductBroke ? 1 : 0;
    std::fprintf(stderr, "%s\n", judgement.figures().c_str());
}
BENCHMARK(BM_DesktopPlaythrough_SteadyTone)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

namespace {

// The first moment, in seconds of the recording, from which `samples` carries a tone at `level` (within a decibel)
// for 100 ms on end; negative when it never does.
double firstAtLevel(const Channel& samples, double level) {
    constexpr size_t kBlock = 480;
    constexpr size_t kBlocks = 10;
    const double low = level * std::pow(10.0, -1.0 / 20);
    const double high = level * std::pow(10.0, 1.0 / 20);
    size_t run = 0;
    for (size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        double power = 0;
        for (size_t i = start; i < start + kBlock; ++i) {
            power += double(samples[i]) * samples[i];
        }
        const double amplitude = std::sqrt(2 * power / kBlock);
        run = amplitude >= low && amplitude <= high ? run + 1 : 0;
        if (run == kBlocks) {
            return double(start + kBlock - kBlocks * kBlock) / kRate;
        }
    }
    return -1;
}

} // namespace

// The server killed as a crash kills it, and started again a second later. From the moment its socket answers, an
// application plays a tone into the default output (and the reference straight into "ci_out"), as a desktop's
// programs start theirs again: how long until the product's processed sound (at the level it had before the crash)
// comes out, and until the direct path's does.
static void BM_DesktopPlaythrough_RestartRecovery(benchmark::State& state) {
    ProgramRun run;
    std::unique_ptr<StandardLoad> load;
    if (!prepare(state, run, load)) {
        return;
    }
    constexpr double kSeconds = 20;
    double productBack = -1;
    double directBack = -1;
    for (auto _ : state) {
        std::string error;
        const auto before = ReferencedPlayback::playAndRecord(
            run.server(), hal::test::sineSignal(directortest::kToneFrequency, kAmplitude, 2),
            hal::test::sineSignal(kReferenceFrequency, kAmplitude, 2), 60, &error);
        if (!before) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double processed = hal::test::medianLevel(before->product);
        run.server().kill();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!run.server().start()) {
            state.SkipWithError(("the server did not start again: " + run.server().unavailableReason()).c_str());
            return;
        }
        const double answered = SinkMonitorRecording::monotonicSeconds();
        const auto after = ReferencedPlayback::playAndRecord(
            run.server(), hal::test::sineSignal(directortest::kToneFrequency, kAmplitude, kSeconds),
            hal::test::sineSignal(kReferenceFrequency, kAmplitude, kSeconds), 3 * kSeconds + 60, &error);
        if (!after) {
            state.SkipWithError(("after the restart: " + error).c_str());
            return;
        }
        const double productAt = firstAtLevel(after->product, processed);
        const double directAt = firstAtLevel(after->reference, kAmplitude);
        productBack = productAt < 0 ? -1 : after->recordingStart + productAt - answered;
        directBack = directAt < 0 ? -1 : after->recordingStart + directAt - answered;
        state.counters["processed_level"] = processed;
    }
    // -1: not within the tone's 20 s.
    state.counters["product_sound_back_ms"] = productBack < 0 ? -1 : productBack * 1000;
    state.counters["direct_sound_back_ms"] = directBack < 0 ? -1 : directBack * 1000;
}
BENCHMARK(BM_DesktopPlaythrough_RestartRecovery)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

namespace {

// The state pactl gives a sink ("SUSPENDED", "IDLE", "RUNNING"); empty when the server names no such sink.
std::string sinkState(DesktopTestServer& server, const std::string& name) {
    std::istringstream lines(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.size() >= 2 && words[1] == name) {
            return words.back();
        }
    }
    return {};
}

// Streams playing into a sink, by the sink's name.
int streamsOn(DesktopTestServer& server, const std::string& name) {
    std::string index;
    std::istringstream sinks(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string number;
        std::string sink;
        fields >> number >> sink;
        if (sink == name) {
            index = number;
        }
    }
    int streams = 0;
    std::istringstream inputs(server.pactl({"list", "short", "sink-inputs"}));
    for (std::string line; std::getline(inputs, line);) {
        std::istringstream fields(line);
        std::string number;
        std::string sink;
        fields >> number >> sink;
        streams += !index.empty() && sink == index ? 1 : 0;
    }
    return streams;
}

} // namespace

// Nothing playing: what the program costs and whether it lets the real sink rest.
static void BM_DesktopPlaythrough_Idle(benchmark::State& state) {
    constexpr auto kRest = std::chrono::seconds(15);
    constexpr auto kMeasured = std::chrono::seconds(30);
    ProgramRun run;
    if (const std::string why = run.serverError(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        // The direct path: the server alone, as long, with the same load.
        double serverAlone = 0;
        {
            StandardLoad load(run.server(), state.range(0) != 0);
            if (load.missing()) {
                state.SkipWithError("stress-ng is not installed (scripts/install-deps)");
                return;
            }
            std::this_thread::sleep_for(kRest);
            const double before = cpuSecondsOf(run.server().processes());
            std::this_thread::sleep_for(kMeasured);
            serverAlone = (cpuSecondsOf(run.server().processes()) - before) / double(kMeasured.count());
            state.counters["direct_sink_suspended"] =
                sinkState(run.server(), DesktopTestServer::kOutputSink) == "SUSPENDED";
        }
        std::unique_ptr<StandardLoad> load;
        if (!prepare(state, run, load)) {
            return;
        }
        std::this_thread::sleep_for(kRest);
        const pid_t orvo = run.program();
        const double cpuBefore = cpuSeconds(orvo);
        const long long switchesBefore = contextSwitches(orvo);
        const double serverBefore = cpuSecondsOf(run.server().processes());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasured);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuAfter = cpuSeconds(orvo);
        if (cpuBefore < 0 || cpuAfter < 0) {
            state.SkipWithError(("orvo3d ended while it was measured: " + run.tail()).c_str());
            return;
        }
        state.counters["product_cpu_percent"] = 100 * (cpuAfter - cpuBefore) / seconds;
        state.counters["product_wakeups_per_s"] = double(contextSwitches(orvo) - switchesBefore) / seconds;
        state.counters["server_cpu_percent"] = 100 * (cpuSecondsOf(run.server().processes()) - serverBefore) / seconds;
        state.counters["direct_server_cpu_percent"] = 100 * serverAlone;
        state.counters["product_sink_suspended"] =
            sinkState(run.server(), DesktopTestServer::kOutputSink) == "SUSPENDED";
        state.counters["product_streams_on_sink"] = streamsOn(run.server(), DesktopTestServer::kOutputSink);
    }
}
BENCHMARK(BM_DesktopPlaythrough_Idle)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
