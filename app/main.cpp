#include "app/alerts/OVAlertsStartup.h"
#include "app/alerts/OVNoticesStartup.h"
#include "app/controls/OVButtonMouseUpRule.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVLaunchArguments.h"
#include "app/core/OVMainMenu.h"
#include "app/core/OVPlayerProcessService.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVSettingsSources.h"
#include "app/core/OrvoApplication.h"
#include "app/devices/DevicesStartup.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVDirectorStandIns.h"
#include "app/director/OVOrvoDirectorService.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStartup.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/settings/OVConfig.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/OVVolumeStartup.h"

#include "engine/effects/OrvoAudioPlugIns.h"

#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/InstanceForwarder.h"
#include "platform/media/MediaUnits.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/system/CapturePermission.h"
#include "platform/system/UrlOpener.h"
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
// The user's stored answer to capturing what applications play (the values of sys::CapturePermission::Status).
constexpr const char* kCapturePermissionStatusKey = "CapturePermissionStatus";

// The desktop's sound server becomes the device layer's real back end, and the virtual device one of its sinks, so
// that what applications play reaches the engine. Only one process of the user hosts the device: a second copy is
// refused before it touches the first one's sinks. A missing driver leaves the program running on its own devices.
std::unique_ptr<hal::AudioSession> startAudioHost() {
    hal::AudioSession::Options options;
    const auto runtime = fnd::Paths::runtime();
    if (!runtime) {
        fnd::Log::error(kLogComponent,
                        "no runtime folder for the audio host: " + runtime.error().localizedDescription());
        return nullptr;
    }
    options.runtimeFolder = runtime.value() + "/" + kRuntimeFolderName;
    options.startup.driverBundlePath = fnd::Bundle::main()->builtInPlugInsPath() + "/" + kDriverBundleName;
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

// Every unit a chain may name is in the catalogue before the first chain is built: the platform's own, the
// device units, the media units and the product's plug-ins. Each registration is idempotent.
void registerAudioUnits() {
    au::registerBuiltinUnits();
    dsp::registerProcessingUnits();
    hal::registerDeviceUnits();
    media::registerMediaUnits();
    if (const au::OSStatus status = OrvoAudioPlugIns::registerBuiltInUnits(); status != 0) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "the product's plug-in units did not register: %d",
                         static_cast<int>(status));
    }
}

// The director answers what effect control and per-application volume ask of it; each entry is set once here,
// before the service chain starts.
void installDirectorEntries() {
    OVCoreEnvironment::setDirectorBegin([] { OrvoDirector::director().begin(); });
    OVCoreEnvironment::setIsSystemWideEnabled([] { return OrvoDirector::director().isSystemWideEnabled(); });
    OVOrvoDirectorService::install();

    OVEffectsEnvironment::setAudioSystem([] { return &OrvoDirector::director().audioSystem(); });
    OVEffectsEnvironment::setApplyPreampGain([] {
        OrvoDirector::director().applyPreampGain();
        OrvoDirector::director().updateMediaPlayerPreamp();
    });
    OVEffectsEnvironment::setApplyPreampGainAndEffectStates([] { OrvoDirector::director().didUpdateAutoEQPreamp(); });
    OVEffectsEnvironment::setEnableEffectAndApplyStates(
        [](const std::string& identifier) { OrvoDirector::director().enableEffect(identifier); });
    OVEffectsEnvironment::setApplyEffectStates([] { OrvoDirector::director().applyOrvoState(); });
    OVEffectsEnvironment::setIsSystemWideEnabled([] { return OrvoDirector::director().isSystemWideEnabled(); });
    OVEffectsEnvironment::setUpdateSystemWidePlayback([] {
        OrvoDirector& director = OrvoDirector::director();
        director.applyDeviceAccess(OrvoDeviceManager::shared()->isSystemwideEnabled() == OVDeviceAccessState::enabled);
    });
    OVEffectsEnvironment::setSystemwideOutputDeviceState([]() -> std::optional<int64_t> {
        const OrvoDirector& director = OrvoDirector::director();
        if (!director.systemPlayer()) {
            return std::nullopt;
        }
        return director.systemwideOutputDeviceSupportState();
    });
    // The director records the choice, so a player made later starts with it too.
    OVEffectsEnvironment::setApplySoftRendering([](bool state) { OrvoDirector::director().updateSoftRendering(state); });
    OVEffectsEnvironment::setSystemPlayerSurroundMode([]() -> std::optional<int64_t> {
        if (const auto& player = OrvoDirector::director().systemPlayer()) {
            return static_cast<int64_t>(player->playerSurroundMode());
        }
        return std::nullopt;
    });
    OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode([](int64_t mode, std::function<void()> done) {
        const auto& player = OrvoDirector::director().systemPlayer();
        if (!player) {
            done();
            return;
        }
        player->updateSurroundMode(static_cast<uint64_t>(mode), [done = std::move(done)](bool) { done(); });
    });
    OVEffectsEnvironment::setAreEffectsInterrupted([] { return OrvoDirector::director().isEffectsInterrupted(); });

    OVVolumeEnvironment::setAppwideVolumeController([] { return OrvoDirector::director().appwideVolumeController(); });
    OVVolumeEnvironment::setStartDriverService([] { OrvoDirector::director().startAppwideVolumeService(); });

    // The balance monitor takes the devices from the shared device manager by itself; what it cannot reach is the
    // application's state and version.
    OVBalanceMonitorService::Services balance;
    balance.launchType = [] { return OVAppState::sharedAppState().launchType(); };
    balance.applicationShortVersion = [] { return OVAppInfo::applicationVersionString(); };
    OVBalanceMonitorService::shared()->setServices(std::move(balance));
}

// The desktop asks nobody before a program records its sound, so the capture permission is the answer the user
// stored; until the permission window joins, nothing asks and an unanswered question counts as not yet asked.
void installCapturePermission() {
    const int64_t stored = fnd::UserDefaults::standardUserDefaults()->integerForKey(kCapturePermissionStatusKey);
    using Status = sys::CapturePermission::Status;
    if (stored >= static_cast<int64_t>(Status::NotDetermined) && stored <= static_cast<int64_t>(Status::Authorized)) {
        sys::CapturePermission::shared().setStatus(static_cast<Status>(stored));
    }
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
    OVSettingsSources::install();
    installCapturePermission();
    // Links back into the program open only through the scheme it registers.
    sys::UrlOpener::registerApplicationScheme("ltOrvo3D");
    registerAudioUnits();
    auto audioHost = startAudioHost();
    // The device code's start-up services and its output kind, before the service list is built.
    DevicesStartup::install();
    // The output's own volume, which the effect models read, follows the default output device.
    OVMacSpeaker::sharedSpeaker()->begin();
    OVEffectsEnvironment::setSystemVolume([] { return OVMacSpeaker::sharedSpeaker()->volume(); });
    // Every settings store gets its profile and preset stores, and the built-in presets, when it first opens.
    OVPresetsStartup::install();
    // The automatic equalizer's headphone models come from the data the launch chain unpacks.
    OVEffectsEnvironment::setHeadphoneModels([] { return OVHeadphoneEQInstallService::headphoneModelNames(); });
    // The effect-control and volume services take their places in the launch chain.
    OVEffectsStartup::install();
    OVVolumeStartup::install();
    // Files and radio may play through OrvoPlayer in a process of its own.
    OVPlayerProcessService::install();
    // The director starts from the router's launch step, once the launch chain has run.
    installDirectorEntries();
    // Orvo3DHelper keeps the output safe should this program end without handing it back; the director tells it
    // where playthrough runs and ends the link at quit.
    OVOrvoHelperCommunicator::install();
    OrvoDirector::Links directorLinks = OVDirectorStandIns::links();
    directorLinks.player.helper = OVOrvoHelperCommunicator::shared();
    directorLinks.endHelperCommunication = [] { OVOrvoHelperCommunicator::shared()->endCommunication(); };
    OrvoDirector::director().setLinks(std::move(directorLinks));
    // The main window and its router, then the questions and notices that stand in the places the router and the
    // lower subsystems left for them.
    auto router = OVMainWindowStartup::install();
    OVAlertsStartup::install();
    OVNoticesStartup::install();
    OVLaunchArguments::copyPartnerLaunchArguments(arguments, *fnd::UserDefaults::standardUserDefaults(),
                                                  OVConfig::isQuillmarkBuild(), OVConfig::isTavoliBuild());

    // A mouse-up on any button first ends the equalizer's band editing, for as long as the program runs.
    const auto buttonMouseUpRule = OVButtonMouseUpRule::install();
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
    // The main window's views reach the application as they go, so they go now, while it still exists, not with
    // the process's statics.
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
    router.reset();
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
