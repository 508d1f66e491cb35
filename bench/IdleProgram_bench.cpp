// What the program costs while nothing happens: the built orvo3d on a private sound server, its main window shown on
// the headless window server, nothing playing. After it has settled, its processor time over 60 s of wall time is
// reported as a percentage of one core ("idle_cpu_percent"), beside its wake-ups per second ("wakeups_per_s", the
// context switches of all its threads). Reported, never asserted: a loaded machine reads high.

#include "platform/audio/hal/testsupport/DesktopTestServer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// User and system time of the whole process, in clock ticks (fields 14 and 15 of /proc/<pid>/stat).
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stoll(field);
        } else if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return user + system;
}

// Voluntary and involuntary context switches summed over the process's threads.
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

void BM_ProgramIdleCpu(benchmark::State& state) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
    if (!fs::exists(program)) {
        state.SkipWithError("orvo3d is not built beside the benchmark");
        return;
    }
    constexpr auto kSettle = std::chrono::seconds(15);
    constexpr auto kMeasured = std::chrono::seconds(60);
    double percent = 0;
    double wakeups = 0;
    for (auto _ : state) {
        hal::test::DesktopTestServer server;
        if (!server.isRunning()) {
            state.SkipWithError("the private sound server cannot be started here");
            return;
        }
        const pid_t orvo = server.spawn({"env", "ORVO_WINDOW_SERVER=headless", program.string()});
        if (orvo <= 0) {
            state.SkipWithError("orvo3d could not be started");
            return;
        }
        std::this_thread::sleep_for(kSettle);
        const long long ticksBefore = cpuTicks(orvo);
        const long long switchesBefore = contextSwitches(orvo);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasured);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long ticksAfter = cpuTicks(orvo);
        const long long switchesAfter = contextSwitches(orvo);
        server.end(orvo);
        if (ticksBefore < 0 || ticksAfter < 0) {
            state.SkipWithError("orvo3d ended while it was measured");
            return;
        }
        percent = 100.0 * static_cast<double>(ticksAfter - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                  seconds;
        wakeups = static_cast<double>(switchesAfter - switchesBefore) / seconds;
    }
    state.counters["idle_cpu_percent"] = percent;
    state.counters["wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_ProgramIdleCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
