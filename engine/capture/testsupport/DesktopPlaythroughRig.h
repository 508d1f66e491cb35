#pragma once

// The product's system-wide playthrough on a private sound server, as the end-to-end tests and the playthrough
// benchmark both start it: the desktop back end, the virtual device loaded from a copy of its bundle into the paced
// host, the bridge's sink, and the system audio player capturing the virtual device's input stream through a gain to
// "ci_out". Header only: the benchmark links the libraries, not the tests.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace capture_testsupport {

struct DesktopPlaythroughOptions {
    // The virtual device's cycle; the product's default unless a test needs more room.
    uint32_t cycleFrames = 256;
    float gain = 0.5f;
    // Names the shared memory of this run, made unique with the process id and a count.
    std::string sharedMemoryPrefix = "/orvo-desktop-rig-";
    // The sink the player plays to: the server's own "ci_out", or one of the rig's extra modules.
    std::string outputSink = hal::test::DesktopTestServer::kOutputSink;
};

class DesktopPlaythroughRig {
public:
    static constexpr const char* kBridgeSink = "orvo3d.OrvoAudio";

    using Options = DesktopPlaythroughOptions;

    // `extraModules` go to the server (more sinks, e.g. one at another rate for Options::outputSink).
    explicit DesktopPlaythroughRig(std::vector<std::string> extraModules = {}) : server(std::move(extraModules)) {}
    DesktopPlaythroughRig(const DesktopPlaythroughRig&) = delete;
    DesktopPlaythroughRig& operator=(const DesktopPlaythroughRig&) = delete;
    ~DesktopPlaythroughRig() {
        stopPlayer();
        startup.reset();
        enginetest::ChainHarness::drain();
        if (!shmName_.empty()) {
            hal::SharedMemory::unlink(shmName_);
        }
    }


    // Starts the product on the server (which must run) and then the player; empty when everything runs, else why
    // not.
    std::string start(const Options& options = Options()) {
        options_ = options;
        if (!server.isRunning()) {
            return "no private sound server: " + server.unavailableReason();
        }
        dsp::registerProcessingUnits();
        hal::registerDeviceUnits();
        enginetest::registerTestUnits();
        static std::atomic<int> runs{0};
        shmName_ = options.sharedMemoryPrefix + std::to_string(::getpid()) + "-" + std::to_string(runs.fetch_add(1));
        ::setenv("ORVO3D_SHM_NAME", shmName_.c_str(), 1);

        // A copy, so that each run starts from a freshly loaded driver.
        const std::string bundle = server.homeDirectory() + "/plugins/OrvoAudio.driver";
        std::error_code error;
        std::filesystem::create_directories(server.homeDirectory() + "/plugins", error);
        std::filesystem::copy(fnd::Bundle::main()->builtInPlugInsPath() + "/OrvoAudio.driver", bundle,
                              std::filesystem::copy_options::recursive, error);
        if (error) {
            return "no driver bundle in the build tree: " + error.message();
        }
        hal::DesktopAudioStartup::Options startupOptions;
        startupOptions.driverBundlePath = bundle;
        startupOptions.sinkName = kBridgeSink;
        startupOptions.description = "OrvoAudio";
        startupOptions.backend.runtimeDirectory = server.runtimeDirectory();
        // The rig's server only, whatever the environment names.
        startupOptions.backend.serverVariable = std::string();
        startupOptions.storagePath = server.homeDirectory() + "/storage.plist";
        startupOptions.cycleFrames = options.cycleFrames;
        auto started = hal::DesktopAudioStartup::start(hal::System::shared(), startupOptions);
        if (!started.ok()) {
            return started.error().localizedDescription();
        }
        startup = std::move(started.value());
        const auto bridged = [&] { return startup->backend().isReady() && startup->backend().isBridgeLoaded(); };
        if (!fnd::test::eventually(bridged)) {
            return "the bridge's sink never appeared";
        }
        return startPlayer();
    }

    // The system audio player from the virtual device's input stream through the gain to "ci_out"; empty when it
    // plays, else why not.
    std::string startPlayer() {
        const hal::ObjectID speakers = output();
        if (speakers == hal::kAudioObjectUnknown) {
            return "no \"" + options_.outputSink + "\" device";
        }
        player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice(), speakers, false, false);
        player->setHasT2SecurityChip(false);
        // As the product's engine: the virtual device runs at its sink's rate, and the output converts.
        player->setUseCaptureDeviceSampleRate(true);
        std::optional<int32_t> result;
        player->prepareWithEffects({enginetest::TestEffect::gain(options_.gain)},
                                   [&](int32_t status) { result = status; });
        if (!fnd::test::eventually([&] { return result.has_value(); }) || *result != 0) {
            return "the system audio player did not prepare";
        }
        player->play();
        return {};
    }
    void stopPlayer() {
        if (player) {
            player->stop();
            player.reset();
            enginetest::ChainHarness::drain();
        }
    }

    hal::ObjectID virtualDevice() const { return startup->virtualDevice(); }
    hal::ObjectID output() const { return startup->backend().deviceWithUID(options_.outputSink); }
    // The player asked its owner for a restart (and, having none here, stays silent).
    bool playerStalled() const { return player && player->restartRequested(); }
    std::string file(const std::string& name) const { return server.homeDirectory() + "/" + name; }
    // An application playing a WAV file into the bridge's sink.
    pid_t play(const std::string& wav, const std::string& applicationID) {
        return server.spawn({"paplay", "-d", kBridgeSink, "--property=application.id=" + applicationID, wav});
    }

    hal::test::DesktopTestServer server;
    std::unique_ptr<hal::DesktopAudioStartup> startup;
    std::shared_ptr<OrvoSystemAudioPlayer> player;

private:
    Options options_;
    std::string shmName_;
};

} // namespace capture_testsupport
