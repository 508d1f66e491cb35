// A process that hosts the virtual device on a test's private sound server, so that a test can watch a host from a
// peer in another process and end the host as a crash would (SIGKILL).
//
//   orvo_audio_hal_test_host <program runtime folder> <storage path> [<pid to tap> <aggregate UID>]
//
// The server is the one XDG_RUNTIME_DIR names (DesktopTestServer::spawn sets it). With a pid, the host also makes an
// aggregate of that UID and a tap of the process's streams attached to it, in the order the capture engine makes
// them. It prints "ready" once all of it is on the server, or "refused <code>" when another process hosts already
// (exit status 3). Then it answers signals, one line each: SIGUSR1 "clients <pid>..." (the processes the bridge
// feeds into the host), SIGUSR2 makes "ci_other" the default output ("set <status>"), SIGHUP makes it the shared
// event-sound device ("system-output <1 or 0>"); each call of its default output listener prints
// "default-output <UID>", and each change of the shared event-sound device, by any process, "heard-system-output
// <UID>".

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/desktop/DesktopSystemOutput.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/foundation/DispatchQueue.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The listener's queue and the main thread both print.
std::mutex printing;

void say(const std::string& line) {
    std::lock_guard lock(printing);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int fail(const std::string& why) {
    say("failed " + why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return fail("usage");
    }
    // Blocked before any thread starts, so that every thread inherits the mask and only sigwait takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
        say("refused " + std::to_string(session.error().code()));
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
    const hal::PropertyAddress defaultOutput{hal::kAudioHardwarePropertyDefaultOutputDevice};
    hal::PropertyListenerBlock listener([&](const std::vector<hal::PropertyAddress>&) {
        hal::ObjectID device = hal::kAudioObjectUnknown;
        system.getProperty(hal::kAudioObjectSystemObject, defaultOutput, device);
        say("default-output " + hal::AudioSession::uidOfDevice(system, device));
    });
    system.addPropertyListener(hal::kAudioObjectSystemObject, defaultOutput,
                               fnd::DispatchQueue::serial("test-host.listener"), listener);
    hal::DesktopSystemOutput shared(argv[1]);
    shared.setListener(fnd::DispatchQueue::serial("test-host.system-output"),
                       [](const std::string& uid) { say("heard-system-output " + uid); });
    say("ready");
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) {
            continue;
        }
        if (signal == SIGUSR1) {
            std::string line = "clients";
            for (const auto& [pid, client] : backend.bridgeClients()) {
                line += " " + std::to_string(pid);
            }
            say(line);
        } else if (signal == SIGUSR2) {
            const hal::ObjectID other = hal::AudioSession::deviceWithUID(system, "ci_other");
            say("set " + std::to_string(system.setProperty(hal::kAudioObjectSystemObject, defaultOutput, other)));
        } else if (signal == SIGHUP) {
            say(std::string("system-output ") + (session.value()->systemOutput().setUID("ci_other") ? "1" : "0"));
        }
    }
}
