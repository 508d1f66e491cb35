#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "player/OrvoPlayerController.h"
#include "player/OrvoPlayerLaunch.h"
#include "player/OrvoPlayerUnits.h"

#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLogComponent = "OrvoPlayer";
// The folder of the user's runtime folder the product's programs share.
constexpr const char* kRuntimeFolderName = "orvo3d";

// The player's own Info values sit in the main bundle's login-items folder; without them it registers under the
// bare prefix, which no owner looks up.
std::optional<std::string> playerVersion() {
    const auto bundle = fnd::Bundle::withPath(
        HelperLinkNames::programBundlePath(fnd::Bundle::main()->bundlePath(), HelperLinkNames::kPlayerProgram));
    if (!bundle) {
        fnd::Log::error(kLogComponent, "the player's Info values are missing");
        return std::nullopt;
    }
    return HelperLinkNames::bundleVersion(*bundle);
}

// The player joins the desktop's audio as a peer: its chains play on the user's devices, the owner hosts the
// virtual device.
std::unique_ptr<hal::AudioSession> joinAudio() {
    const auto runtime = fnd::Paths::runtime();
    if (!runtime) {
        fnd::Log::error(kLogComponent, "no runtime folder for audio: " + runtime.error().localizedDescription());
        return nullptr;
    }
    hal::AudioSession::Options options;
    options.runtimeFolder = runtime.value() + "/" + kRuntimeFolderName;
    options.startup.backend.applicationName = "OrvoPlayer";
    options.startup.backend.ownerTag = HelperLinkNames::kPlayerBundleIdentifier;
    return hal::AudioSession::startPeer(hal::System::shared(), std::move(options));
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto launch = OrvoPlayerLaunch::parse(std::vector<std::string>(argv, argv + argc), &error);
    if (!launch) {
        fnd::Log::error(kLogComponent, error);
        return 2;
    }

    // SIGINT and SIGTERM arrive through a descriptor on the main run loop, so the program ends between requests.
    // Blocked before any thread starts, so every thread inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        fnd::Log::error(kLogComponent, "signalfd failed");
        return 1;
    }

    fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
    fnd::UserDefaults::setStandardDomain(HelperLinkNames::kPlayerBundleIdentifier);
    OrvoPlayerUnits::registerAudioUnits();
    auto audio = joinAudio();

    OrvoPlayerController::Options options;
    options.playerName = HelperLinkNames::playerConnectionName(playerVersion());
    options.ownerName = HelperLinkNames::kPlayerOwnerConnectionName;
    options.requestPolicy = launch->requestPolicy();
    options.ownerPolicy = launch->ownerPolicy();
    options.requestTimeout = HelperLinkPolicy::kRequestTimeout;
    auto controller = std::make_shared<OrvoPlayerController>(std::move(options));
    controller->start();

    auto quitSource = fnd::RunLoop::main().addFileDescriptor(signalFd, POLLIN, [signalFd](short) {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        fnd::Log::info(kLogComponent, "quitting");
        fnd::RunLoop::main().stop();
    });
    fnd::Log::info(kLogComponent, "started");
    fnd::RunLoop::main().run();

    quitSource.reset();
    close(signalFd);
    controller.reset();
    audio.reset();
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    return 0;
}
