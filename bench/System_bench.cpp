// The system layer's costs on this machine: one listing of the running applications (a walk of /proc with a read
// of each process's stat, status and cgroup, plus the installed desktop entries, read once and then only checked for
// changes), the same listing with no desktop entries, one process looked up by id, and a read of every machine fact.
#include "platform/system/InstalledApplications.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/RunningApplications.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr const char* kApplicationId = "6b0d7c2e-51a4-4f3b-9d1e-0c8a7f4e2b19";

void BM_ListRunningApplications(benchmark::State& state) {
    const sys::RunningApplications source;
    size_t count = 0;
    for (auto _ : state) {
        auto list = source.applications();
        count = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ListRunningApplications)->Unit(benchmark::kMillisecond);

void BM_ListRunningApplicationsWithoutDesktopEntries(benchmark::State& state) {
    const sys::RunningApplications source("/", sys::InstalledApplications(std::vector<std::string>{}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.applications());
    }
}
BENCHMARK(BM_ListRunningApplicationsWithoutDesktopEntries)->Unit(benchmark::kMillisecond);

void BM_LookUpOneProcess(benchmark::State& state) {
    const sys::RunningApplications source("/", sys::InstalledApplications(std::vector<std::string>{}));
    const pid_t self = getpid();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.applicationWithProcessIdentifier(self));
    }
}
BENCHMARK(BM_LookUpOneProcess)->Unit(benchmark::kMicrosecond);

void BM_ReadAllMachineFacts(benchmark::State& state) {
    const sys::MachineFacts facts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(facts.modelIdentifier());
        benchmark::DoNotOptimize(facts.machineName());
        benchmark::DoNotOptimize(facts.serialNumber());
        benchmark::DoNotOptimize(facts.cpuBrand());
        benchmark::DoNotOptimize(facts.architecture());
        benchmark::DoNotOptimize(facts.hostName());
        benchmark::DoNotOptimize(facts.platformUUID(kApplicationId));
        benchmark::DoNotOptimize(facts.osName());
        benchmark::DoNotOptimize(facts.osVersion());
        benchmark::DoNotOptimize(sys::MachineFacts::userName());
    }
}
BENCHMARK(BM_ReadAllMachineFacts)->Unit(benchmark::kMicrosecond);

} // namespace
