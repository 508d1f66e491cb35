// Loading the output-device list without the virtual device, as the output-device menus and panels do on every
// change: over simulated devices, and over a private desktop sound server.

#include "app/devices/OrvoDeviceManager.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Counts the virtual device too, so 31 of the simulated devices are ordinary outputs.
constexpr int kSimulatedDevices = 32;
constexpr int kExtraSinks = 7;

} // namespace

// Times only the reload: the devices and the manager are set up before the loop, and the device
// count is read after it.
static void BM_ReloadDevicesExcludingVirtual_Simulated(benchmark::State& state) {
    auto sim = hal::SimulatedBackend::install();
    const uint32_t transports[] = {hal::kAudioDeviceTransportTypeBuiltIn, hal::kAudioDeviceTransportTypeUSB,
                                   hal::kAudioDeviceTransportTypeBluetooth, hal::kAudioDeviceTransportTypeHDMI};
    // Index 0 carries the UID the manager knows as its virtual device, so each reload has one to
    // leave out. The others take their transport by i % 4: device 4 is built-in, device 5 USB.
    for (int i = 0; i < kSimulatedDevices; ++i) {
        hal::DeviceDescription d;
        d.name = i == 0 ? "OrvoAudio" : "Device " + std::to_string(i);
        d.uid = i == 0 ? OrvoDeviceManager::kVirtualDeviceUID : "device-" + std::to_string(i);
        d.transportType = i == 0 ? hal::kAudioDeviceTransportTypeVirtual : transports[i % 4];
        sim->addDevice(d);
    }
    auto manager = OrvoDeviceManager::create();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->reloadDevicesExcludingVirtual());
    }
    state.counters["devices"] = static_cast<double>(manager->devices().size());
    // The manager is released while the backend it was created over is still installed.
    manager.reset();
    sim->uninstall();
}
BENCHMARK(BM_ReloadDevicesExcludingVirtual_Simulated);

// The same reload over a real sound server with null sinks bench_0 to bench_6; a machine that
// cannot start one reports a skip with the reason.
static void BM_ReloadDevicesExcludingVirtual_Desktop(benchmark::State& state) {
    std::vector<std::string> sinks;
    for (int i = 0; i < kExtraSinks; ++i) {
        sinks.push_back("module-null-sink sink_name=bench_" + std::to_string(i) + " rate=48000 channels=2");
    }
    hal::test::DesktopTestServer server(sinks);
    if (!server.isRunning()) {
        state.SkipWithError(("no private sound server: " + server.unavailableReason()).c_str());
        return;
    }
    hal::DesktopBackend::Options options;
    // Points the backend at the private server's own directory, so that the sinks made above are
    // the ones listed.
    options.runtimeDirectory = server.runtimeDirectory();
    options.serverVariable = std::string();
    auto backend = hal::DesktopBackend::install(options, hal::System::shared());
    if (!backend->waitUntilReady(30)) {
        state.SkipWithError("no connection to the private server");
        // No manager exists yet on this path, so the backend is all there is to undo.
        backend->uninstall();
        return;
    }
    auto manager = OrvoDeviceManager::create();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->reloadDevicesExcludingVirtual());
    }
    state.counters["devices"] = static_cast<double>(manager->devices().size());
    manager.reset();
    backend->uninstall();
}
BENCHMARK(BM_ReloadDevicesExcludingVirtual_Desktop);
