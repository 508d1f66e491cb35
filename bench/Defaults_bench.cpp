/*
 * Measures how fast defaults are saved and how decoding property lists and keyed archives scales
 * with size. The save benchmarks first set up a shared private home, then change a value and call
 * synchronize(), once from two competing processes and once from a single one. The decoding
 * benchmarks build an array of paths, encode it once outside the timed loop and decode the same
 * bytes on each iteration. They report their element count, so the library can fit a growth curve
 * over the sizes.
 */
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Defaults written by these benchmarks go to a private home, never to the real configuration; it is removed when
// the program ends.
const std::string& privateConfigFolder() {
    static const fnd::test::TemporaryHome home("orvo-defaults-bench");
    static const std::string folder = home.configHome();
    return folder;
}

// Two processes save different keys of one domain, one key per save, for ten seconds: how many saves each manages
// under the domain lock, and how many keys went missing (the answer must be none).
void BM_TwoProcessesWritingOneDomain(benchmark::State& state) {
    // The first call creates the home, so it must come before fork(): both children then inherit
    // one folder and contend for the same file.
    privateConfigFolder();
    constexpr auto kRun = std::chrono::seconds(10);
    for (auto _ : state) {
        pid_t children[2] = {};
        for (int child = 0; child < 2; ++child) {
            children[child] = fork();
            if (children[child] == 0) {
                fnd::UserDefaults defaults("contended");
                const auto end = std::chrono::steady_clock::now() + kRun;
                for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                    // The child's number in the key keeps the two sets disjoint, so a missing key
                    // can't be explained by the other process using the same name.
                    defaults.setInteger("p" + std::to_string(child) + "-" + std::to_string(i), i);
                    defaults.synchronize();
                }
                // _exit skips static destructors; a plain exit would let the first child to finish
                // remove the home that the other child and the parent still use.
                _exit(0);
            }
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        const fnd::Value contents = *fnd::PropertyList::readFile(fnd::UserDefaults("contended").path());
        double saved = 0;
        double lost = 0;
        for (int child = 0; child < 2; ++child) {
            int highest = -1;
            int found = 0;
            // Gaps don't end the scan until more than 1000 indexes in a row are absent. With keys
            // 0, 1 and 3 present, highest is 3 and found is 3, so saved grows by 4 and lost by 1.
            for (int i = 0;; ++i) {
                if (contents.contains("p" + std::to_string(child) + "-" + std::to_string(i))) {
                    highest = i;
                    ++found;
                } else if (i > highest + 1000) {
                    break;
                }
            }
            saved += highest + 1;
            lost += highest + 1 - found;
        }
        state.counters["saves_per_s"] = saved / static_cast<double>(kRun.count());
        state.counters["lost_keys"] = lost;
        // Two processes each spend the whole run saving, hence the factor 2: 4000 saves in 10 s
        // give 400 saves per second but 5 ms per save.
        state.counters["ms_per_save"] = 2.0 * 1000.0 * static_cast<double>(kRun.count()) / saved;
    }
}
// The parent mostly waits for its children, so wall time is what counts here, not its own CPU
// time.
BENCHMARK(BM_TwoProcessesWritingOneDomain)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One change and its save: lock, read, merge, encode, write and rename, in a domain of range(0) keys.
void BM_SaveUnderTheLock(benchmark::State& state) {
    privateConfigFolder();
    const std::string suite = "save-" + std::to_string(state.range(0));
    fnd::UserDefaults defaults(suite);
    for (int64_t i = 0; i < state.range(0); ++i) {
        defaults.setString("key" + std::to_string(i), "a value of some ordinary length");
    }
    defaults.synchronize();
    int64_t n = 0;
    for (auto _ : state) {
        // A new number each time gives every save a real change to write.
        defaults.setInteger("counter", ++n);
        benchmark::DoNotOptimize(defaults.synchronize());
    }
}
BENCHMARK(BM_SaveUnderTheLock)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

fnd::Value manyPaths(int count) {
    fnd::Array paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(fnd::Value("/music/album " + std::to_string(i) + "/track.flac"));
    }
    return fnd::Value(std::move(paths));
}

// Large arrays must decode in time proportional to their size.
void BM_DecodeBinaryArray(benchmark::State& state) {
    const fnd::Data data =
        *fnd::PropertyList::encode(manyPaths(static_cast<int>(state.range(0))), fnd::PropertyList::Format::Binary);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnd::PropertyList::decode(data));
    }
    state.SetComplexityN(state.range(0));
}
// Linear decoding takes about 8 times as long for 80000 elements as for 10000; quadratic decoding
// would take about 64 times.
BENCHMARK(BM_DecodeBinaryArray)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_DecodeXmlArray(benchmark::State& state) {
    const fnd::Data data =
        *fnd::PropertyList::encode(manyPaths(static_cast<int>(state.range(0))), fnd::PropertyList::Format::Xml);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnd::PropertyList::decode(data));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeXmlArray)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_UnarchiveManyPaths(benchmark::State& state) {
    const fnd::Data data = *fnd::KeyedArchive::archivedData(manyPaths(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnd::KeyedArchive::unarchivedValue(data));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnarchiveManyPaths)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
