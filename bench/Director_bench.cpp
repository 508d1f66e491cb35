// The system-wide player on simulated devices, with the engine's real system audio player: the time from starting
// system-wide playback to the first processed sound on the output device, and from a default-output change to
// playthrough sounding on the new device; the same two through the director, from its begin and from the default
// output the user picks. Wall time is measured (the simulated clock is stepped one 512-frame cycle
// at a time as fast as the machine allows); counter "sim_ms" is the simulated time the sound took.

#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kFrames = 512;
constexpr double kCycle = double(kFrames) / 48000.0;
// Simulated time after which a start counts as failed.
constexpr double kGiveUpSeconds = 5.0;
// The director's start may wait on timers of the main loop, which run on the machine's clock while the simulated
// one races ahead: a director's start gets this long.
constexpr double kDirectorGiveUpSeconds = 60.0;

// Simulated devices, a device manager and the player, in a home of their own.
class Rig {
public:
    explicit Rig(bool withPlayer = true) : home_(std::filesystem::temp_directory_path() / ("orvo-director-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        hal::registerDeviceUnits();
        dsp::registerProcessingUnits();
        sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
        hal::DeviceDescription capture;
        capture.name = "OrvoAudio";
        capture.uid = OrvoDeviceManager::kVirtualDeviceUID;
        capture.transportType = hal::kAudioDeviceTransportTypeVirtual;
        capture.inputStreams = {2};
        capture.bufferFrameSize = kFrames;
        virtualDevice = sim->addDevice(capture);
        sim->setInputSignal(virtualDevice, hal::Signal::sine(440, 0.25f));
        speakers = addOutput("Speakers", hal::kAudioDeviceTransportTypeBuiltIn);
        dac = addOutput("USB DAC", hal::kAudioDeviceTransportTypeUSB);
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        manager = OrvoDeviceManager::create();
        manager->setOrvoDeviceId(virtualDevice);
        manager->setDriverBundlePath((home_ / "driver").string());
        if (withPlayer) {
            player = OVSystemPlayer::create(manager, {});
        }
    }
    ~Rig() {
        if (player) {
            player->endSystemwidePlayback();
            player.reset();
        }
        manager.reset();
        sim->uninstall();
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        fnd::UserDefaults::resetStandardUserDefaults();
        std::filesystem::remove_all(home_);
    }

    hal::ObjectID addOutput(const std::string& name, uint32_t transport) {
        hal::DeviceDescription output;
        output.name = name;
        output.uid = name + "-uid";
        output.transportType = transport;
        output.bufferFrameSize = kFrames;
        return sim->addDevice(output);
    }

    // Steps the devices and the main loop until `device` plays something other than silence; the simulated seconds
    // up to the end of the cycle that sounded, or a negative number when none did.
    // `giveUp` simulated seconds bound the wait.
    double untilSounding(hal::ObjectID device, double giveUp = kGiveUpSeconds) {
        sim->stopRecording(device);
        auto recording = sim->startRecording(device, size_t(48000 * (giveUp + 1)));
        size_t scanned = 0;
        for (double simulated = kCycle; simulated < giveUp; simulated += kCycle) {
            fnd::RunLoop::main().runOnce();
            sim->advance(kCycle);
            for (const size_t frames = recording->frames(); scanned < frames; ++scanned) {
                if (std::fabs(recording->sample(scanned, 0)) > 1e-4f) {
                    return simulated;
                }
            }
            // The chain prepares on other threads; give them the processor.
            std::this_thread::yield();
        }
        return -1;
    }

    // The installed driver the device manager accepts, capture allowed and the effects on: the director starts
    // system-wide playback at begin.
    bool allowSystemWide() {
        const std::string bundle = (home_ / "driver").string();
        auto plist = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", "1.2.0"}},
                                               fnd::PropertyList::Format::Xml);
        if (!plist || !fnd::FileSystem::createDirectories(bundle) ||
            !fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *plist)) {
            return false;
        }
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDirector::kOrvoState, true);
        return manager->isSystemwideEnabled() == OVDeviceAccessState::enabled;
    }
    // The director's links to parts a benchmark leaves out.
    OrvoDirector::Links directorLinks() const {
        OrvoDirector::Links links;
        links.manager = manager;
        links.installComponents = [] { return true; };
        links.makeVolumeController = [](hal::ObjectID) { return nullptr; };
        links.restoreQueue = [] { return false; };
        links.restoreAutoEQState = [] {};
        return links;
    }

    std::shared_ptr<hal::SimulatedBackend> sim;
    hal::ObjectID virtualDevice = 0;
    hal::ObjectID speakers = 0;
    hal::ObjectID dac = 0;
    std::shared_ptr<OrvoDeviceManager> manager;
    std::shared_ptr<OVSystemPlayer> player;

private:
    std::filesystem::path home_;
};

void BM_StartToFirstProcessedSound(benchmark::State& state) {
    Rig rig;
    double simulated = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        rig.player->startWithEffects({});
        simulated = rig.untilSounding(rig.speakers);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (simulated < 0) {
            state.SkipWithError("playthrough never sounded");
            break;
        }
        rig.player->stopPlaythrough();
    }
    state.counters["sim_ms"] = simulated * 1000.0;
}
BENCHMARK(BM_StartToFirstProcessedSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The director's part of a default-output change (taking the new device as the active one and restarting
// playthrough) is played here by hand, since the director drives the player from above.
void BM_OutputChangeToPlaythroughOnNewDevice(benchmark::State& state) {
    Rig rig;
    rig.manager->setOutputDeviceId(rig.speakers);
    rig.player->startWithEffects({});
    if (rig.untilSounding(rig.speakers) < 0) {
        state.SkipWithError("playthrough never sounded");
        return;
    }
    double simulated = 0;
    hal::ObjectID target = rig.dac;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        rig.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, target);
        rig.manager->setOutputDeviceId(target);
        rig.player->stopPlaythrough();
        rig.player->startPlaythrough();
        simulated = rig.untilSounding(target);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (simulated < 0) {
            state.SkipWithError("playthrough never sounded on the new device");
            break;
        }
        target = target == rig.dac ? rig.speakers : rig.dac;
    }
    state.counters["sim_ms"] = simulated * 1000.0;
}
BENCHMARK(BM_OutputChangeToPlaythroughOnNewDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DirectorBeginToFirstProcessedSound(benchmark::State& state) {
    Rig rig(false);
    if (!rig.allowSystemWide()) {
        state.SkipWithError("the device manager refused system-wide playback");
        return;
    }
    OrvoDirector director;
    director.setLinks(rig.directorLinks());
    double simulated = 0;
    for (auto _ : state) {
        rig.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, rig.speakers);
        fnd::RunLoop::main().runOnce();
        const auto begin = std::chrono::steady_clock::now();
        director.begin();
        simulated = rig.untilSounding(rig.speakers, kDirectorGiveUpSeconds);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        director.end();
        if (simulated < 0) {
            state.SkipWithError("the director's playthrough never sounded");
            break;
        }
    }
    director.reset();
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
    state.counters["sim_ms"] = simulated * 1000.0;
}
BENCHMARK(BM_DirectorBeginToFirstProcessedSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The user picks another output while the director plays through: its device monitor reports the change, and
// the director takes the device and restarts playthrough on it.
void BM_DirectorOutputChangeToPlaythroughOnNewDevice(benchmark::State& state) {
    Rig rig(false);
    if (!rig.allowSystemWide()) {
        state.SkipWithError("the device manager refused system-wide playback");
        return;
    }
    OrvoDirector director;
    director.setLinks(rig.directorLinks());
    director.begin();
    if (!director.isPlayingthrough() || rig.untilSounding(rig.speakers, kDirectorGiveUpSeconds) < 0) {
        state.SkipWithError("the director's playthrough never sounded");
        director.end();
        director.reset();
        return;
    }
    double simulated = 0;
    hal::ObjectID target = rig.dac;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        rig.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, target);
        simulated = rig.untilSounding(target, kDirectorGiveUpSeconds);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (simulated < 0 || rig.manager->activeDeviceId() != target) {
            state.SkipWithError("playthrough never sounded on the new device");
            break;
        }
        target = target == rig.dac ? rig.speakers : rig.dac;
    }
    director.end();
    director.reset();
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
    state.counters["sim_ms"] = simulated * 1000.0;
}
BENCHMARK(BM_DirectorOutputChangeToPlaythroughOnNewDevice)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
