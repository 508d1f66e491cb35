// Orvo3DHelper: a windowless login item beside orvo3d. It keeps the virtual device from staying the default output
// while no program that uses it runs, and puts the real output back when orvo3d ends or dies.
#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "helper/OrvoHelperController.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/DetachedProcess.h"
#include "platform/ipc/LoginItem.h"
#include "platform/system/RunningApplications.h"
#include "platform/system/SessionEvents.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "Orvo3DHelper";
// The folder of the product's runtime files, shared with orvo3d.
constexpr const char* kRuntimeFolderName = "orvo3d";

// Another program's Info values lie where ours do: share/<program>/ beside its bin/ folder.
std::optional<std::string> shortVersionOf(const sys::RunningApplication& application) {
    if (application.executablePath.empty()) {
        return std::nullopt;
    }
    const std::string bin = fnd::Paths::deletingLastComponent(application.executablePath);
    const std::string share = fnd::Paths::deletingLastComponent(bin) + "/share/" +
                              fnd::Paths::lastComponent(application.executablePath);
    const auto bundle = fnd::Bundle::withPath(share);
    if (!bundle) {
        return std::nullopt;
    }
    const fnd::Value& version = bundle->objectForInfoDictionaryKey(fnd::Bundle::kShortVersionKey);
    return version.isString() ? std::optional<std::string>(*version.asString()) : std::nullopt;
}

std::unique_ptr<hal::AudioSession> joinAudio() {
    hal::AudioSession::Options options;
    const auto runtime = fnd::Paths::runtime();
    if (!runtime) {
        fnd::Log::error(kLogComponent, "no runtime folder: " + runtime.error().localizedDescription());
        return nullptr;
    }
    options.runtimeFolder = runtime.value() + "/" + kRuntimeFolderName;
    // The owner's tag: the owner's sinks are the ones this helper watches over and reclaims.
    options.startup.backend.ownerTag = HelperLinkNames::kOwnerBundleIdentifier;
    return hal::AudioSession::startPeer(hal::System::shared(), std::move(options));
}

} // namespace

int main() {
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
    const auto bundle = fnd::Bundle::withPath(
        HelperLinkNames::programBundlePath(fnd::Bundle::main()->bundlePath(), HelperLinkNames::kHelperProgram));
    std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    if (identifier.empty()) {
        identifier = HelperLinkNames::kHelperBundleIdentifier;
    }
    fnd::UserDefaults::setStandardDomain(identifier);

    std::unique_ptr<hal::AudioSession> audio = joinAudio();
    const std::string ownerProgram = HelperLinkPolicy::programPath(HelperLinkNames::kOwnerProgram);
    const sys::RunningApplications workspace;

    OrvoHelperController::Services services;
    services.helperIdentifier = identifier;
    services.version = bundle ? HelperLinkNames::bundleVersion(*bundle) : std::nullopt;
    services.defaults = fnd::UserDefaults::standardUserDefaults();
    services.peerPolicy = HelperLinkPolicy::installPrograms();
    services.ownerPolicy = HelperLinkPolicy::ownerProgram();
    services.isOwnerProgram = [](const std::string& executable) { return HelperLinkPolicy::isOwnerProgram(executable); };
    services.isOwnerProgramRunning = [ownerProgram] { return !ipc::LoginItem::runningProcesses(ownerProgram).empty(); };
    services.runningApplications = [&workspace](const std::string& bundleIdentifier) {
        return workspace.applicationsWithBundleIdentifier(bundleIdentifier);
    };
    services.shortVersion = shortVersionOf;
    services.launchOwner = [ownerProgram] {
        if (auto launched = ipc::DetachedProcess::launch({ownerProgram}); !launched) {
            fnd::Log::error(kLogComponent, "could not start the owner: " + launched.error().localizedDescription());
        }
    };
    services.reclaimOrphans = [&audio] {
        if (audio) {
            audio->reclaimOrphans();
        }
    };
    services.terminate = [] { fnd::RunLoop::main().stop(); };

    // Power-off and the session's activity come from logind; without it the helper still serves the owner.
    auto sessionEvents = sys::SessionEvents::start(sys::SessionEvents::Options{
        .systemBusAddress = {}, .who = "Orvo 3D Helper", .why = "Puts the real output back", .inhibitorBound = 3.0});
    if (!sessionEvents) {
        fnd::Log::info(kLogComponent, "no session events: " + sessionEvents.error().localizedDescription());
    }

    OrvoHelperController controller(std::move(services));
    // A signal (the session ending, or a quit request) restores the default output and ends the helper at once.
    auto quitSource = fnd::RunLoop::main().addFileDescriptor(signalFd, POLLIN, [signalFd, &controller](short) {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        controller.applicationShouldTerminate(OrvoHelperController::TerminateReason::SessionEnd);
    });
    if (!controller.hasTerminated()) {
        fnd::Log::info(kLogComponent, "serving " + controller.helperConnectionName());
        fnd::RunLoop::main().run();
    }
    quitSource.reset();
    close(signalFd);
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    return 0;
}
