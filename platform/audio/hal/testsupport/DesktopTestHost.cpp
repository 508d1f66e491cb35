// A process that hosts the virtual device on a test's private sound server, so that a test can watch a host from a
// peer in another process and end the host as a crash would (SIGKILL).
//
//   orvo_audio_hal_test_host <program runtime folder> <storage path> [<pid to tap> <aggregate UID>]
//
// The server is the one XDG_RUNTIME_DIR names (DesktopTestServer::spawn sets it). With a pid, the host also makes an
// aggregate of that UID and a tap of the process's streams attached to it, in the order the capture engine makes
// them. It prints "ready" once all of it is on the server, or "refused <code>" when another process hosts already
// (exit status 3), and then waits for a signal.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int fail(const std::string& why) {
    std::printf("failed %s\n", why.c_str());
    std::fflush(stdout);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return fail("usage");
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    hal::FakePlugIn fake;
    hal::System system;
    hal::AudioSession::Options options;
    options.runtimeFolder = argv[1];
    options.startup.driver = fake.plugIn();
    options.startup.sinkName = "program.VirtualDevice";
    options.startup.description = "VirtualDevice";
    options.startup.deviceUID = "Virtual_UID";
    options.startup.backend.runtimeDirectory = runtime ? runtime : "";
    options.startup.backend.serverVariable = std::string();
    options.startup.backend.ownerTag = "org.example.program";
    options.startup.storagePath = argv[2];
    auto session = hal::AudioSession::startHost(system, options);
    if (!session) {
        std::printf("refused %lld\n", static_cast<long long>(session.error().code()));
        std::fflush(stdout);
        return 3;
    }
    hal::DesktopBackend& backend = session.value()->backend();
    // The bridge loads from the back end's work queue once the server answers; each round trip lets it get on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool loaded = backend.waitUntilReady(30);
    while (loaded && !backend.isBridgeLoaded()) {
        loaded = backend.sync() && std::chrono::steady_clock::now() < deadline;
    }
    if (!loaded) {
        return fail("no bridge");
    }
    if (argc == 5) {
        hal::ObjectID process = hal::kAudioObjectUnknown;
        system.getProperty(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyTranslatePIDToProcessObject},
                           process, fnd::Value(int64_t{std::atoll(argv[3])}));
        if (process == hal::kAudioObjectUnknown) {
            return fail("no such process");
        }
        const fnd::Value composition{{hal::kAudioAggregateDeviceNameKey, std::string("Playthrough")},
                                     {hal::kAudioAggregateDeviceUIDKey, std::string(argv[4])}};
        hal::ObjectID aggregate = hal::kAudioObjectUnknown;
        hal::TapDescription description;
        description.name = "Tap";
        description.processes = {process};
        description.muteBehavior = hal::TapMuteBehavior::MutedWhenTapped;
        hal::ObjectID tap = hal::kAudioObjectUnknown;
        std::string tapUID;
        if (system.createAggregateDevice(composition, aggregate) != hal::kAudioHardwareNoError ||
            system.createProcessTap(description, tap) != hal::kAudioHardwareNoError ||
            system.getPropertyString(tap, {hal::kAudioTapPropertyUID}, tapUID) != hal::kAudioHardwareNoError) {
            return fail("no tap");
        }
        fnd::Value taps = fnd::Value::array();
        taps.push_back(fnd::Value(tapUID));
        if (system.setPropertyValue(aggregate, {hal::kAudioAggregateDevicePropertyTapList}, taps) !=
            hal::kAudioHardwareNoError) {
            return fail("tap not attached");
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
