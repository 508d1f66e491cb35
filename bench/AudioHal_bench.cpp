#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

hal::DeviceDescription stereoDevice() {
    hal::DeviceDescription d;
    d.uid = "bench-stereo";
    d.inputStreams = {2};
    d.outputStreams = {2};
    d.bufferFrameSize = 512;
    return d;
}

hal::OSStatus passThrough(hal::ObjectID, const au::TimeStamp*, const au::BufferList* in, const au::TimeStamp*,
                          au::BufferList* out, const au::TimeStamp*, void*) {
    std::memcpy((*out)[0].data, (*in)[0].data, std::min((*out)[0].dataByteSize, (*in)[0].dataByteSize));
    return 0;
}

au::OSStatus silence(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames, au::BufferList* ioData) {
    for (auto& b : *ioData) {
        std::fill(b.floats(), b.floats() + frames, 0.25f);
    }
    return au::kNoErr;
}

} // namespace

// A property get goes through the system object's routing to the back end, as every device query of the product does.
static void BM_PropertyGet(benchmark::State& state) {
    auto sim = hal::SimulatedBackend::install();
    const hal::ObjectID device = sim->addDevice(stereoDevice());
    auto& system = hal::System::shared();
    for (auto _ : state) {
        double rate = 0;
        benchmark::DoNotOptimize(system.getProperty(device, {hal::kAudioDevicePropertyNominalSampleRate}, rate));
        benchmark::DoNotOptimize(rate);
    }
    sim->uninstall();
}
BENCHMARK(BM_PropertyGet);

// The render threads ask for device time in every cycle; it must stay cheap and lock-free.
static void BM_CurrentTime(benchmark::State& state) {
    auto sim = hal::SimulatedBackend::install();
    const hal::ObjectID device = sim->addDevice(stereoDevice());
    auto& system = hal::System::shared();
    hal::IOProcID proc = 0;
    system.createIOProcID(device, &passThrough, nullptr, proc);
    system.start(device, proc);
    for (auto _ : state) {
        au::TimeStamp now;
        benchmark::DoNotOptimize(system.getCurrentTime(device, now));
    }
    system.stop(device, proc);
    sim->uninstall();
}
BENCHMARK(BM_CurrentTime);

// One 512-frame cycle of a stereo device whose I/O procedure copies input to output, recording what it plays.
static void BM_StereoIOCycle(benchmark::State& state) {
    auto sim = hal::SimulatedBackend::install();
    const hal::ObjectID device = sim->addDevice(stereoDevice());
    sim->setInputSignal(device, hal::Signal::sine(440, 0.5f));
    auto& system = hal::System::shared();
    hal::IOProcID proc = 0;
    system.createIOProcID(device, &passThrough, nullptr, proc);
    system.start(device, proc);
    for (auto _ : state) {
        if (state.iterations() % 4096 == 0) {
            state.PauseTiming();
            sim->startRecording(device, 4096 * 512);
            state.ResumeTiming();
        }
        sim->runCycles(device, 1);
    }
    system.stop(device, proc);
    sim->uninstall();
}
BENCHMARK(BM_StereoIOCycle);

// The same cycle played by the default output unit pulling a render callback.
static void BM_DefaultOutputCycle(benchmark::State& state) {
    auto sim = hal::SimulatedBackend::install();
    const hal::ObjectID device = sim->addDevice(stereoDevice());
    {
        hal::DefaultOutputUnit unit;
        unit.setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(48000, 2));
        unit.setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&silence});
        unit.initialize();
        unit.start();
        for (auto _ : state) {
            sim->runCycles(device, 1);
        }
        unit.stop();
    }
    sim->uninstall();
}
BENCHMARK(BM_DefaultOutputCycle);
