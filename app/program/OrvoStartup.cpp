#include "app/program/OrvoStartup.h"

#include "app/accounts/OVAccountsStartup.h"
#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVAlertsStartup.h"
#include "app/alerts/OVNoticesStartup.h"
#include "app/browser/OVBrowserStartup.h"
#include "app/controls/OVButtonMouseUpRule.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVLaunchArguments.h"
#include "app/core/OVPlayerProcessService.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/core/OVSettingsSources.h"
#include "app/devices/DevicesStartup.h"
#include "app/devices/OVComponentInstaller.h"
#include "app/devices/OVDriverServerController.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVDevicesPanelsStartup.h"
#include "app/devicespanels/OVSystemRestartAction.h"
#include "app/director/OVDirectorStandIns.h"
#include "app/director/OVOrvoDirectorService.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStartup.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectsui/OVEffectsUIStartup.h"
#include "app/eqpanels/OVEqPanelsStartup.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/login/OVLoginStartup.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/musicviews/OVMusicViewsStartup.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/remote/OVRemoteService.h"
#include "app/remote/OVRemoteStartup.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/search/OVSearchStartup.h"
#include "app/settings/OVConfig.h"
#include "app/settingspanels/OVSettingsPanelsStartup.h"
#include "app/statusmenu/OVStatusMenuStartup.h"
#include "app/updates/OVUpdatesStartup.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/OVVolumeStartup.h"
#include "app/volumepanel/OVVolumePanelStartup.h"
#include "app/volumeviews/OVVolumeViewsStartup.h"

#include "engine/effects/OrvoAudioPlugIns.h"

#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaUnits.h"
#include "platform/net/Reachability.h"
#include "platform/system/CapturePermission.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/SessionEvents.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Screen.h"

#include <optional>
#include <utility>

namespace {

constexpr const char* kLogComponent = "Orvo3D";
// The user's stored answer to capturing what applications play (the values of sys::CapturePermission::Status).
constexpr const char* kCapturePermissionStatusKey = "CapturePermissionStatus";

// Every unit a chain may name is in the catalogue before the first chain is built: the platform's own, the device
// units, the media units and the product's plug-ins. Each registration is idempotent.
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

// The desktop asks nobody before a program records its sound, so the capture permission is the answer the user
// stored; the question the alerts install asks when there is none yet.
void installCapturePermission() {
    const int64_t stored = fnd::UserDefaults::standardUserDefaults()->integerForKey(kCapturePermissionStatusKey);
    using Status = sys::CapturePermission::Status;
    if (stored >= static_cast<int64_t>(Status::NotDetermined) && stored <= static_cast<int64_t>(Status::Authorized)) {
        sys::CapturePermission::shared().setStatus(static_cast<Status>(stored));
    }
}

OrvoDirector& director() {
    return OrvoDirector::director();
}

// The automatic headphone correction is the audio system's; the equalizer adds it while it applies and keeps its
// unit running for it, and an output change regenerates it before the director recomputes the pre-amplifier.
void installAutoEQEntries() {
    OVEffectsEnvironment::setAutoEQCorrection([]() -> std::optional<std::vector<float>> {
        const auto& autoEQ = director().audioSystem().autoEQSetting();
        if (!autoEQ || !autoEQ->shouldApplyAutoEQ() || autoEQ->autoeqValues().size() != OVAutoEqualizer::kBandCount) {
            return std::nullopt;
        }
        return autoEQ->autoeqValues();
    });
    OVEffectsEnvironment::setIsAutoEQActive([] {
        const auto& autoEQ = director().audioSystem().autoEQSetting();
        return autoEQ && autoEQ->isAutoEQActive();
    });
    OVEffectsEnvironment::setEqualizerFollowsAutoEQ([](bool active) {
        if (active) {
            director().enableEffect(oveffects::kEqualizerIdentifier);
            return;
        }
        director().audioSystem().disableEffect(oveffects::kEqualizerIdentifier);
        director().applyOrvoState();
    });
    OVEffectsEnvironment::setEqualizerDeviceProfileChanged([] {
        if (const auto& autoEQ = director().audioSystem().autoEQSetting()) {
            autoEQ->generateAutoEqValues();
        }
        director().didUpdateAutoEQPreamp();
    });
}

// The director answers what effect control, the stores and per-application volume ask of it; each entry is set
// once here, before the service chain starts.
void installDirectorEntries() {
    OVCoreEnvironment::setDirectorBegin([] { director().begin(); });
    OVCoreEnvironment::setIsSystemWideEnabled([] { return director().isSystemWideEnabled(); });
    OVOrvoDirectorService::install();

    OVEffectsEnvironment::setAudioSystem([] { return &director().audioSystem(); });
    OVEffectsEnvironment::setApplyPreampGain([] {
        director().applyPreampGain();
        director().updateMediaPlayerPreamp();
    });
    OVEffectsEnvironment::setApplyPreampGainAndEffectStates([] { director().didUpdateAutoEQPreamp(); });
    OVEffectsEnvironment::setEnableEffectAndApplyStates(
        [](const std::string& identifier) { director().enableEffect(identifier); });
    OVEffectsEnvironment::setApplyEffectStates([] { director().applyOrvoState(); });
    OVEffectsEnvironment::setIsSystemWideEnabled([] { return director().isSystemWideEnabled(); });
    OVEffectsEnvironment::setUpdateSystemWidePlayback([] {
        director().applyDeviceAccess(OrvoDeviceManager::shared()->isSystemwideEnabled() ==
                                     OVDeviceAccessState::enabled);
    });
    OVEffectsEnvironment::setSystemwideOutputDeviceState([]() -> std::optional<int64_t> {
        if (!director().systemPlayer()) {
            return std::nullopt;
        }
        return director().systemwideOutputDeviceSupportState();
    });
    // The director records the choice, so a player made later starts with it too.
    OVEffectsEnvironment::setApplySoftRendering([](bool state) { director().updateSoftRendering(state); });
    OVEffectsEnvironment::setSystemPlayerSurroundMode([]() -> std::optional<int64_t> {
        if (const auto& player = director().systemPlayer()) {
            return static_cast<int64_t>(player->playerSurroundMode());
        }
        return std::nullopt;
    });
    OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode([](int64_t mode, std::function<void()> done) {
        const auto& player = director().systemPlayer();
        if (!player) {
            done();
            return;
        }
        player->updateSurroundMode(static_cast<uint64_t>(mode), [done = std::move(done)](bool) { done(); });
    });
    // The surround type follows what the captured sound carries, as the system player's engine measures it.
    OVEffectsEnvironment::setSystemPlayerContentSourceType([]() -> std::optional<int64_t> {
        const auto& player = director().systemPlayer();
        if (!player || !player->systemPlayer()) {
            return std::nullopt;
        }
        return static_cast<int64_t>(player->systemPlayer()->audioContentSourceType());
    });
    OVEffectsEnvironment::setAreEffectsInterrupted([] { return director().isEffectsInterrupted(); });
    // A USB, Bluetooth, HDMI or DisplayPort output protects itself, so the booster's limiter stays off there.
    OVEffectsEnvironment::setUsesExternalTransportOutput([] { return director().isExternalOutputDevice(); });
    installAutoEQEntries();

    // Activating a profile reloads every effect from it and plays them again.
    OVPresetsEnvironment::setApplyProfileChange([] { director().applyProfileChange(); });

    OVVolumeEnvironment::setAppwideVolumeController([] { return director().appwideVolumeController(); });
    OVVolumeEnvironment::setStartDriverService([] { director().startAppwideVolumeService(); });

    // The balance monitor takes the devices from the shared device manager by itself; what it cannot reach is the
    // application's state and the leveller of what plays through the virtual device.
    OVBalanceMonitorService::Services balance;
    balance.launchType = [] { return OVAppState::sharedAppState().launchType(); };
    balance.applicationShortVersion = [] { return OVAppInfo::applicationVersionString(); };
    balance.resetLevellerBalance = [] {
        if (const auto& player = director().systemPlayer()) {
            if (LTVolumeLeveller* leveller = player->volumeControl()) {
                leveller->resetBalance();
            }
        }
    };
    OVBalanceMonitorService::shared()->setServices(std::move(balance));
}

// What the core and the stores ask of the effects, the network and the window system.
void installProgramEntries() {
    // The launch that finds the product off where the build wants it on switches it on as the user's command would.
    OVCoreEnvironment::setSwitchProductOn([] {
        OVOrvoStateChangeAction action(true);
        action.setWithShouldUpdateRemote(true);
        (void)action.executeAction();
    });
    OVCoreEnvironment::setIsInternetReachable([] { return net::Reachability::shared().isInternetReachable(); });
    OVPresetsEnvironment::setMainScreenBackingScaleFactor([]() -> std::optional<double> {
        if (const auto screen = ui::Screen::mainScreen()) {
            return screen->backingScaleFactor();
        }
        return std::nullopt;
    });
}

// The director's links for the running program: the parts that have joined replace the stand-ins.
void installDirectorLinks() {
    // Orvo3DHelper keeps the output safe should this program end without handing it back; the director tells it
    // where playthrough runs and ends the link at quit.
    OVOrvoHelperCommunicator::install();
    OrvoDirector::Links links = OVDirectorStandIns::links();
    links.player.helper = OVOrvoHelperCommunicator::shared();
    links.endHelperCommunication = [] { OVOrvoHelperCommunicator::shared()->endCommunication(); };
    // A virtual device lost while the computer slept comes back only with a fresh start of the program.
    links.relaunchApp = [] { OVAppState::sharedAppState().relaunchApp(); };
    // The product's own audio units join the catalogue before playthrough; the device's driver is the director's
    // own question (its access state).
    links.installComponents = [] { return OVComponentInstaller::shared()->installComponents(); };
    links.loadDriverServerInfo = [] { OVDriverServerController::shared()->loadServerInfo(); };
    // The phone remote starts with the director when the user left it on ("RemoteEnabled").
    links.startRemoteService = [] { OVRemoteService::shared()->startRemoteService(); };
    director().setLinks(std::move(links));
}

// Installing the virtual device: the privileged helper (in process for a tree the user owns, else through the
// desktop's authorisation), the host that loads the installed driver, and the questions on the way.
// The Music library (the user's music folder, or an export the settings name) answers the queue's lookups of
// its songs and lists; without one the entries stay empty and the queue asks nothing. Choosing the source costs a
// stat and the user-dirs lookup here; the library itself is read on its own queue.
void installMusicLibraryEntries() {
    OVMusicEnvironment& music = OVMusicEnvironment::shared();
    music.musicLibrarySongs = nullptr;
    music.musicLibrarySongsWithIdentifiers = nullptr;
    music.musicLibraryCollection = nullptr;
    music.musicLibraryCollectionItems = nullptr;
    std::shared_ptr<OViTunesLibrary> library = OViTunesLibrary::shared();
    if (!library->hasLibrary()) {
        return;
    }
    // Only what has been read already: a synchronous answer never waits for the folder walk.
    music.musicLibrarySongs = [library] {
        std::vector<std::shared_ptr<OVMediaItem>> songs;
        if (std::shared_ptr<OViTunesItemCollection> all = library->iTunesFactory()->cachedSongs()) {
            for (const auto& item : all->itemCollection().value_or(OViTunesItemCollection::Items{})) {
                if (auto song = std::dynamic_pointer_cast<OVMediaItem>(item)) {
                    songs.push_back(std::move(song));
                }
            }
        }
        return songs;
    };
    music.musicLibrarySongsWithIdentifiers = [library](std::vector<std::string> identifiers,
                                                       std::function<void(OVMusicEnvironment::MusicLibrarySongs)> done) {
        library->filterItemsByIdentifiers(std::move(identifiers), std::move(done));
    };
    music.musicLibraryCollection =
        [library](std::string identifier, std::function<void(std::shared_ptr<OVDataStoreItemCollection>)> done) {
            library->loadCollectionForRestore(
                std::move(identifier),
                [done = std::move(done)](std::shared_ptr<OViTunesPlaylistCollection> found) { done(std::move(found)); });
        };
    music.musicLibraryCollectionItems =
        [library](std::string identifier,
                  std::function<void(std::optional<OVMusicEnvironment::MusicLibraryItems>)> done) {
            library->loadCollectionItems(std::move(identifier), std::move(done));
        };
}

void installDeviceInstaller(hal::AudioSession* audioHost) {
    OVServiceEnvironment::setComponentInstaller([] { return OVComponentInstaller::shared(); });
    OVServiceEnvironment::setDriverServerController([] { return OVDriverServerController::shared(); });
    OVInternalDeviceInstaller::Links links;
    links.helper = std::make_shared<sys::PrivilegedHelper>();
    links.reloadDriver = [audioHost]() -> fnd::Status {
        if (!audioHost) {
            return fnd::Error::make(kLogComponent, 1, "the audio host did not start, so no driver can be loaded");
        }
        return audioHost->reloadDriver();
    };
    links.confirmInstallation = &OVAlerts::showConfirmInstallationAlertWithAppName;
    links.showQuitOwnerAppsAlert = &OVAlerts::showQuitOwnerAppsAlertWithCombinedOwnerAppName;
    links.deviceManager = OrvoDeviceManager::shared();
    OVInternalDeviceInstaller::setLinks(std::move(links));
}

// Sleep, wake, power-off and session changes reach the director and the system player as workspace notifications;
// without a system bus the program runs on without them.
std::unique_ptr<sys::SessionEvents> startSessionEvents() {
    auto started = sys::SessionEvents::start(sys::SessionEvents::Options{});
    if (!started) {
        fnd::Log::error(kLogComponent, "no power and session events: " + started.error().localizedDescription());
        return nullptr;
    }
    return std::move(started.value());
}

} // namespace

OrvoStartup::Running::Running() = default;
OrvoStartup::Running::~Running() = default;
OrvoStartup::Running::Running(Running&&) noexcept = default;
OrvoStartup::Running& OrvoStartup::Running::operator=(Running&&) noexcept = default;

void OrvoStartup::installFoundations() {
    OVSettingsSources::install();
    installCapturePermission();
    // Links back into the program open only through the scheme it registers.
    sys::UrlOpener::registerApplicationScheme("ltOrvo3D");
    registerAudioUnits();
}

OrvoStartup::Running OrvoStartup::installServices(const std::vector<std::string>& arguments,
                                                  hal::AudioSession* audioHost) {
    Running running;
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
    installDirectorLinks();
    installProgramEntries();
    installDeviceInstaller(audioHost);
    running.sessionEvents = startSessionEvents();
    // A restart the install screens ask for goes through the session's manager.
    OVSystemRestartAction::setSessionEvents(running.sessionEvents.get());
    // The main window and its router, then the questions and notices that stand in the places the router and the
    // lower subsystems left for them.
    running.router = OVMainWindowStartup::install();
    OVAlertsStartup::install();
    OVNoticesStartup::install();
    // The install, upgrade and device windows take the places the launch chain and the main window keep for them.
    OVDevicesPanelsStartup::install();
    // The effects panel, its tiles, the status menu's surround cell and the title bar's pre-amp pop-over take the
    // places the main window keeps for them.
    OVEffectsUIStartup::install();
    // The equalizer panel takes the main window's equalizer place, over the effects panel's view-model services.
    OVEqPanelsStartup::install();
    // The volume lists and cells, the settings pages and the main window's volume column, in that order: each embeds
    // the ones before.
    OVVolumeViewsStartup::install();
    OVSettingsPanelsStartup::install();
    OVStatusMenuStartup::install();
    OVVolumePanelStartup::install();
    // The music player's bar, up-next panel and view model take the player's places, and the queue its links to them.
    OVMusicViewsStartup::install();
    // Before the queue restores its lists, some of which may be the Music library's.
    installMusicLibraryEntries();
    // The library browser's status view and the picker's places.
    OVBrowserStartup::install();
    // The player's search pop-over over the music views' stand-in.
    OVSearchStartup::install();
    // The desktop's media-player export reads the router's player control, so it comes after the music views.
    OVRemoteStartup::install();
    // The account places of the launch chain and the core's view of the signed-in account; requests to the maker's
    // services trust the deployment's anchors and encipher with its key.
    OVAccountsStartup::install();
    // The login window's class and the forced sign-out, on the accounts' requests and notifications.
    OVLoginStartup::install();
    // "Check for Updates…", the automatic checks and the quit question while an update runs: after the alerts, whose
    // update question it replaces, and the main window, whose update controller stand-in it replaces.
    OVUpdatesStartup::install();
    OVLaunchArguments::copyPartnerLaunchArguments(arguments, *fnd::UserDefaults::standardUserDefaults(),
                                                  OVConfig::isQuillmarkBuild(), OVConfig::isTavoliBuild());
    // A mouse-up on any button first ends the equalizer's band editing, for as long as the program runs.
    running.buttonMouseUpRule = OVButtonMouseUpRule::install();
    // The music library's store opens (and its once-per-version fix-up runs) just after the launch, off the first
    // frame's path: a damaged store is set aside and the user told now, not when the player first reads it.
    fnd::DispatchQueue::main()->async([] { OVMusicLocalStoreCoordinator::shared(); });
    return running;
}

void OrvoStartup::tearDown(Running& running) {
    OVSystemRestartAction::setSessionEvents(nullptr);
    running.sessionEvents.reset();
    running.buttonMouseUpRule.reset();
    // The main window's views reach the application as they go, so they go now, while it still exists, not with
    // the process's statics.
    OVMainContentRouting::setShared(nullptr);
    OVRemoteStartup::tearDown();
    OVRouterBase::setShared(nullptr);
    running.router.reset();
    // The music store's writes run on its own queue and read and write the user defaults: one still running when the
    // process's statics are destroyed faults the heap, and what it wrote to the defaults would miss their last save.
    // The store's queue never waits for the main thread, so this ends.
    OVMusicLocalStoreCoordinator::shared()->dispatchQueue()->sync([] {});
}
