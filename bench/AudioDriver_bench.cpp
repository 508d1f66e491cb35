// One I/O cycle of the virtual device: 'mixo' for every playing client, then the one 'read', called straight through
// the driver's interface table as the host's I/O thread calls it. Frames per cycle, client count and whether a
// per-client volume is applied vary; the driver is loaded from the build tree's plug-in folder.
#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/host/PlugInLoader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace hal;

constexpr ObjectID kDevice = 3;
constexpr ObjectID kInputStream = 4;
constexpr ObjectID kOutputStream = 6;
constexpr uint32_t kChannels = 6;
constexpr uint32_t kMaxClients = 16;

OSStatus ignoreChanges(PlugInHostRef, ObjectID, uint32_t, const PropertyAddress*) {
    return 0;
}
OSStatus nothingStored(PlugInHostRef, const char*, fnd::Value* out) {
    *out = fnd::Value();
    return 0;
}
OSStatus ignoreWrite(PlugInHostRef, const char*, const fnd::Value*) {
    return 0;
}
OSStatus ignoreRequest(PlugInHostRef, ObjectID, uint64_t, void*) {
    return 0;
}
uint64_t monotonicNanos(PlugInHostRef) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const PlugInHostInterface kHost{ignoreChanges, nothingStored, ignoreWrite, ignoreRequest, monotonicNanos};

// The driver, initialized once for the process, with its clients registered and started.
struct Driver {
    PlugInDriverRef ref = nullptr;
    std::string error;

    Driver() {
        auto bundle = fnd::Bundle::main();
        const std::string path = (bundle ? bundle->builtInPlugInsPath() : std::string(".")) + "/OrvoAudio.driver";
        auto loaded = PlugInLoader::load(path);
        if (!loaded) {
            error = loaded.error().localizedDescription();
            return;
        }
        ref = loaded->driver;
        (*ref)->Initialize(ref, &kHost);
        for (uint32_t client = 1; client <= kMaxClients; ++client) {
            const PlugInClientInfo info{client, static_cast<int32_t>(1000 + client), true, "org.example.bench"};
            (*ref)->AddDeviceClient(ref, kDevice, &info);
            (*ref)->StartIO(ref, kDevice, client);
        }
    }
    void setOwn(const char* selector, const fnd::Value& value) {
        const PropertyAddress address{au::fourcc(selector), kAudioObjectPropertyScopeGlobal, 0};
        const fnd::Value* reference = &value;
        uint8_t data[kPlugInReferenceSize] = {};
        std::memcpy(data, &reference, sizeof(reference));
        (*ref)->SetPropertyData(ref, kDevice, 0, &address, 0, nullptr, sizeof(data), data);
    }
};

Driver& driver() {
    static Driver instance;
    return instance;
}

// Arguments: frames per cycle, clients, volume applied (0: full volume, 1: a per-client volume below 1).
void BM_DriverCycle(benchmark::State& state) {
    Driver& d = driver();
    if (d.ref == nullptr) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    const auto frames = static_cast<uint32_t>(state.range(0));
    const auto clients = static_cast<uint32_t>(state.range(1));
    const bool reduced = state.range(2) != 0;
    d.setOwn("vcas", reduced ? "1" : "0");
    d.setOwn("gavc", fnd::Array{fnd::Value{{"cbid", "org.example.bench"}, {"rvol", reduced ? 70 : 100}}});

    std::vector<std::vector<float>> played(clients, std::vector<float>(size_t{frames} * kChannels));
    for (uint32_t c = 0; c < clients; ++c) {
        for (size_t i = 0; i < played[c].size(); ++i) {
            played[c][i] = 0.4f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) * (c + 1)));
        }
    }
    std::vector<std::vector<float>> buffers = played;
    std::vector<float> input(size_t{frames} * kChannels);
    PlugInIOCycleInfo info;
    info.nominalIOBufferFrameSize = frames;
    const PlugInDriverInterface& table = **d.ref;
    double sample = 0;
    for (auto _ : state) {
        // Each cycle the client buffers arrive fresh (the driver scales them in place), as the host fills them; the
        // copy is part of the measured cycle, a small share of it.
        for (uint32_t c = 0; c < clients; ++c) {
            std::memcpy(buffers[c].data(), played[c].data(), played[c].size() * sizeof(float));
        }
        info.outputTime = au::TimeStamp::withSampleTime(sample + frames);
        info.inputTime = au::TimeStamp::withSampleTime(sample - frames);
        ++info.cycleCounter;
        for (uint32_t c = 0; c < clients; ++c) {
            table.BeginIOOperation(d.ref, kDevice, c + 1, kPlugInIOOperationMixOutput, frames, &info);
            table.DoIOOperation(d.ref, kDevice, kOutputStream, c + 1, kPlugInIOOperationMixOutput, frames, &info,
                                buffers[c].data(), nullptr);
            table.EndIOOperation(d.ref, kDevice, c + 1, kPlugInIOOperationMixOutput, frames, &info);
        }
        table.DoIOOperation(d.ref, kDevice, kInputStream, 1, kPlugInIOOperationReadInput, frames, &info, input.data(),
                            nullptr);
        benchmark::DoNotOptimize(input.data());
        sample += frames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames * clients);
}

BENCHMARK(BM_DriverCycle)
    ->ArgNames({"frames", "clients", "reduced"})
    ->ArgsProduct({{64, 256, 512}, {1, 4, 16}, {0, 1}});

} // namespace
