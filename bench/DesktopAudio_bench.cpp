// The desktop back end on a private sound server: a property get from the back end's copy, the bridge's ring, the
// stages of the added latency of system-wide playthrough with the default settings, and how soon a device plays again
// after the server was killed and started again.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"
#include "platform/audio/hal/desktop/DesktopFrameRing.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A sound server of the benchmark's own in a private folder, ended by its pid; never the user's.
class PrivateServer {
public:
    PrivateServer() {
        runtime_ = folder_.file("runtime");
        ::mkdir(runtime_.c_str(), 0700);
        start();
    }
    ~PrivateServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Ends the server as a crash would.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // A server on the same folders; returns once its socket answers.
    void start() {
        const std::string home = "HOME=" + folder_.path();
        const std::string xdg = "XDG_RUNTIME_DIR=" + runtime_;
        const char* path = std::getenv("PATH");
        const std::string pathVariable = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=no",
                                         "-L",
                                         "module-native-protocol-unix auth-anonymous=1",
                                         "-L",
                                         "module-null-sink sink_name=ci_out rate=48000 channels=2"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env = {home, xdg, pathVariable};
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        const std::string socketPath = runtime_ + "/pulse/native";
        for (int i = 0; pid_ > 0 && i < 1500 && !answers(socketPath); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool running() const { return pid_ > 0 && answers(runtime_ + "/pulse/native"); }
    const std::string& runtime() const { return runtime_; }

private:
    static bool answers(const std::string& socketPath) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }

    // The server's home and runtime folder, removed with everything in it once the server has ended.
    fnd::test::TemporaryHome folder_{"orvo-bench"};
    std::string runtime_;
    pid_t pid_ = -1;
};

void BM_DesktopPropertyGet(benchmark::State& state) {
    PrivateServer server;
    if (!server.running()) {
        state.SkipWithError("pulseaudio is not available");
        return;
    }
    hal::System system;
    hal::DesktopBackend::Options options;
    options.runtimeDirectory = server.runtime();
    options.serverVariable = std::string();
    auto backend = hal::DesktopBackend::install(options, system);
    if (!backend->waitUntilReady(30)) {
        state.SkipWithError("no connection to the private server");
        return;
    }
    const hal::ObjectID device = backend->deviceWithUID("ci_out");
    const hal::PropertyAddress volume{hal::kAudioDevicePropertyVolumeScalar, hal::kAudioObjectPropertyScopeOutput, 0};
    for (auto _ : state) {
        float value = 0;
        benchmark::DoNotOptimize(system.getProperty(device, volume, value));
        benchmark::DoNotOptimize(value);
    }
    backend->uninstall();
}
BENCHMARK(BM_DesktopPropertyGet);

// One application's fragment into its ring (5 ms) and the cycle's read (256 frames), as the bridge does them.
void BM_BridgeRingWriteAndRead(benchmark::State& state) {
    hal::DesktopFrameRing ring(48000, 2);
    std::vector<float> fragment(240 * 2, 0.25f);
    std::vector<float> cycle(256 * 2);
    uint64_t written = 0;
    for (auto _ : state) {
        ring.write(fragment.data(), 240);
        written += 240;
        if (ring.available() >= 256) {
            ring.read(cycle.data(), 256, 2);
        }
        benchmark::DoNotOptimize(cycle.data());
    }
    state.counters["frames"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeRingWriteAndRead);

// The stages between a frame reaching the bridge's sink and that frame reaching the output sink, with the default
// settings (milliseconds at 48 kHz), as the code sets them up; the playthrough benchmark measures them. A frame waits
// up to a monitor fragment in the server and up to a cycle in the bridge; the cycle that takes it hands it to the
// capture at once, and the system audio player's ring keeps half a capture buffer beyond what the pulls need. The
// output stream's share (its target, kept with cycles of half of it) is not the product's.
void BM_PlaythroughLatencyStages(benchmark::State& state) {
    constexpr double kRate = 48000;
    const double fragment = hal::DesktopBackend::BridgeOptions{}.fragmentFrames / kRate * 1e3;
    const double cycle = hal::DesktopAudioStartup::Options{}.cycleFrames / kRate * 1e3;
    const double ringMargin = cycle / 2;
    const hal::DesktopDeviceIO::Format output;
    const double outputCycle = output.bufferFrames / kRate * 1e3;
    const double outputTarget = output.targetFrames / kRate * 1e3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fragment + cycle + ringMargin);
    }
    state.counters["bridge_fragment_ms"] = fragment;
    state.counters["cycle_ms"] = cycle;
    state.counters["ring_margin_ms"] = ringMargin;
    state.counters["output_cycle_ms"] = outputCycle;
    state.counters["output_target_ms"] = outputTarget;
    state.counters["bridge_share_ms"] = fragment + cycle;
    // The output keeps one cycle ready in its ring ahead of the server's requests.
    state.counters["output_ring_lead_ms"] = outputCycle;
}
BENCHMARK(BM_PlaythroughLatencyStages)->Iterations(1);

// Counts an output's cycles.
struct CycleCounter {
    std::atomic<int> cycles{0};
    static hal::OSStatus run(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                             au::BufferList*, const au::TimeStamp*, void* data) {
        ++static_cast<CycleCounter*>(data)->cycles;
        return 0;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The server is killed while a device plays and started again 2.9 s later: from the moment its socket answers, how
// long the back end takes to connect again and how long until the device that came back runs its cycles (the
// program's player starts it as soon as it is there, as here).
void BM_DesktopServerBack(benchmark::State& state) {
    PrivateServer server;
    if (!server.running()) {
        state.SkipWithError("pulseaudio is not available");
        return;
    }
    hal::System system;
    hal::DesktopBackend::Options options;
    options.runtimeDirectory = server.runtime();
    options.serverVariable = std::string();
    auto backend = hal::DesktopBackend::install(options, system);
    if (!backend->waitUntilReady(30)) {
        state.SkipWithError("no connection to the private server");
        return;
    }
    auto play = [&](CycleCounter& counter) {
        const hal::ObjectID device = backend->deviceWithUID("ci_out");
        hal::IOProcID proc = 0;
        system.createIOProcID(device, &CycleCounter::run, &counter, proc);
        system.start(device, proc);
        return std::make_pair(device, proc);
    };
    auto until = [](const std::function<bool()>& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && secondsSince(start) < 30) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    CycleCounter before;
    const auto first = play(before);
    until([&] { return before.cycles > 100; });
    double reconnect = 0;
    double plays = 0;
    for (auto _ : state) {
        const uint64_t connections = backend->connectionCount();
        server.kill();
        until([&] { return !backend->isReady(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2900));
        server.start();
        const auto back = std::chrono::steady_clock::now();
        until([&] { return backend->connectionCount() > connections && backend->deviceWithUID("ci_out") != 0; });
        reconnect = secondsSince(back);
        CycleCounter after;
        const auto again = play(after);
        until([&] { return after.cycles > 0; });
        plays = secondsSince(back);
        system.stop(again.first, again.second);
        system.destroyIOProcID(again.first, again.second);
    }
    system.destroyIOProcID(first.first, first.second);
    state.counters["reconnect_after_back_ms"] = reconnect * 1e3;
    state.counters["plays_after_back_ms"] = plays * 1e3;
    backend->uninstall();
}
BENCHMARK(BM_DesktopServerBack)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
