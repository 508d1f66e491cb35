#include "app/core/AppDelegate.h"
#include "app/core/OVAppState.h"
#include "app/core/OVMainMenu.h"
#include "app/core/OrvoApplication.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/program/OrvoStartup.h"

#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/InstanceForwarder.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/system/PrivilegedLocations.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Window.h"

#include <csignal>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLogComponent = "Orvo3D";
constexpr const char* kSecretsFileName = "Secrets.plist";
constexpr const char* kDriverBundleName = "OrvoAudio.driver";
constexpr const char* kVirtualSinkName = "orvo3d.OrvoAudio";
constexpr const char* kVirtualSinkDescription = "OrvoAudio";
constexpr const char* kVirtualDeviceUID = "LTAudioDevice_UID";
// The same folder the program's named connections use.
constexpr const char* kRuntimeFolderName = "orvo3d";

// The desktop's sound server becomes the device layer's real back end, and the virtual device one of its sinks, so
// that what applications play reaches the engine. Only one process of the user hosts the device: a second copy is
// refused before it touches the first one's sinks. A missing driver leaves the host running on the desktop's devices
// alone, so that the install screens can put the driver in place and have the host load it (reloadDriver). Tests
// point the driver folder elsewhere (an empty one shows the install screen).
std::unique_ptr<hal::AudioSession> startAudioHost() {
    hal::AudioSession::Options options;
    const auto runtime = fnd::Paths::runtime();
    if (!runtime) {
        fnd::Log::error(kLogComponent,
                        "no runtime folder for the audio host: " + runtime.error().localizedDescription());
        return nullptr;
    }
    options.runtimeFolder = runtime.value() + "/" + kRuntimeFolderName;
    const std::string driverFolder = sys::PrivilegedLocations::driverFolderOverride();
    options.startup.driverBundlePath =
        (driverFolder.empty() ? fnd::Bundle::main()->builtInPlugInsPath() : driverFolder) + "/" + kDriverBundleName;
    options.startup.startWithoutDriver = true;
    options.startup.sinkName = kVirtualSinkName;
    options.startup.description = kVirtualSinkDescription;
    options.startup.deviceUID = kVirtualDeviceUID;
    options.startup.backend.ownerTag = ORVO_BUNDLE_IDENTIFIER;
    auto started = hal::AudioSession::startHost(hal::System::shared(), std::move(options));
    if (!started) {
        fnd::Log::error(kLogComponent, "the virtual device could not start: " + started.error().localizedDescription());
        return nullptr;
    }
    return std::move(started.value());
}

} // namespace

int main(int argc, char** argv) {
    // One instance per user: a second start hands its links and files to the running one (or asks it to reopen) and
    // ends here, before it touches a window, a device or a setting.
    if (std::optional<int> exitStatus = ipc::InstanceForwarder::forwardOrBecomeInstance(argc, argv)) {
        return *exitStatus;
    }
    const std::vector<std::string> arguments(argv, argv + argc);

    // SIGINT and SIGTERM arrive through a descriptor on the main run loop, so quitting happens between events and
    // never inside whatever the loop was doing. Blocked before any thread starts, so every thread inherits it.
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

    // The platform knows no product: the program names its folders and its defaults domain itself, once, before
    // anything reads them.
    fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
    fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
    // The deployment's secrets travel beside the bundle's Info values, never in the source tree.
    sec::ConfigurationSecrets::setSharedPath(fnd::Bundle::main()->bundlePath() + "/" + kSecretsFileName);
    OrvoStartup::installFoundations();
    auto audioHost = startAudioHost();
    OrvoStartup::Running running = OrvoStartup::installServices(arguments, audioHost.get());

    OrvoApplication& application = OrvoApplication::sharedApplication();
    auto delegate = std::make_shared<AppDelegate>();
    application.setDelegate(delegate.get());
    OVMainMenu::registerNib();
    ui::Nib::loadNibNamed(OVMainMenu::kNibName, *delegate);

    // A signal quits the way the Quit command does: the delegate decides, then every service is told.
    auto quitSource = fnd::RunLoop::main().addFileDescriptor(signalFd, POLLIN, [signalFd, &application](short) {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        fnd::Log::info(kLogComponent, "quitting");
        application.terminate();
    });

    fnd::Log::info(kLogComponent, "started");
    application.run();

    quitSource.reset();
    close(signalFd);
    application.setDelegate(nullptr);
    // The menus' items point at the delegate.
    application.setMainMenu(nullptr);
    const bool relaunch = OVAppState::sharedAppState().isRelaunchPending();
    // The services go with the delegate, and with them the instance lock, so a relaunched copy may run.
    delegate.reset();
    OrvoStartup::tearDown(running);
    for (ui::Window* window : application.windows()) {
        window->orderOut();
    }
    // The bridge's sinks leave the desktop's server at a clean exit, before a relaunched copy loads its own.
    OVMacSpeaker::sharedSpeaker()->end();
    audioHost.reset();
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    if (relaunch) {
        OVAppState::execRelaunch(arguments);
        return 1;
    }
    return 0;
}
