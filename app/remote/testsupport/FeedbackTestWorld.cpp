/*
 * Puts scripted answers behind the process-wide hooks that the feedback window reads, and takes
 * them away again at the end. The service closures hold the same state block as the world's
 * setters, so a volume, player or phone set later shows up at the next query, even in a controller
 * that already has its services. Boost and equalizer changes run as actions, while the effects
 * switch is written straight into the standard defaults.
 */
#include "app/remote/testsupport/FeedbackTestWorld.h"

#include "app/core/OVServiceEnvironment.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVVolumeBoostAction.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/mainwindow/OVRouter.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

namespace remotetest {

FeedbackTestWorld::FeedbackTestWorld() {
    // The program's own bundle beside the build, for the pictures; the settings were made from the empty one.
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    // With the program at /b/bin/tool, the two strips leave /b, so the folder is /b/share/orvo3d.
    // If it is missing, the variable keeps its earlier value.
    if (fnd::FileSystem::isDirectory(bundle)) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }
    router_ = OVRouter::install();
    OVHotKeyFeedback::registerClass();
    OVHotKeyFeedback::setServices(services());
    indicator_ = std::make_shared<OVActionFeedbackIndicator>();
    // The closure owns a share of the counter, so it can still count if the indicator outlives
    // this world.
    indicator_->setVolumeChangeSound([sounds = sounds_] { ++*sounds; });
    OVServiceEnvironment::setActionFeedbackIndication([indicator = indicator_] { return indicator; });
}

FeedbackTestWorld::~FeedbackTestWorld() {
    // Runs before the members are destroyed, so the hooks are cleared while the router, the
    // indicator and the settings home still exist.
    indicator_->removeFeedback();
    OVServiceEnvironment::setActionFeedbackIndication({});
    OVHotKeyFeedback::setServices({});
    OVRouterBase::setShared(nullptr);
}

OVHotKeyFeedback::Services FeedbackTestWorld::services() const {
    OVHotKeyFeedback::Services services;
    services.systemVolume = [state = state_] { return state->volume; };
    services.localized = &FeedbackTestWorld::localized;
    services.modelSources.activePlayerIdentifier = [state = state_] { return state->player; };
    services.modelSources.remoteDeviceName = [state = state_] { return state->phone; };
    return services;
}

std::string FeedbackTestWorld::localized(const std::string& key) {
    static const std::map<std::string, std::string> table = {
        {"MacVolume", "Volume: %@"},
        {"Max", "maximum"},
        {"Increase", "up"},
        {"Decrease", "down"},
        {"Off", "off"},
        {"Mute", "muted"},
        {"unMute", "unmuted"},
        {"RemoteConnected", "%@ connected"},
        {"RemoteDisconnected", "%@ gone"},
        {"PlayerStatePlay", "Play"},
        {"PlayerStateRewind", "Rewind"},
        {"Equalizer On", "EQ on"},
        {"Equalizer Off", "EQ off"},
    };
    const auto found = table.find(key);
    // An unknown key comes back as its own text.
    return found == table.end() ? key : found->second;
}

void FeedbackTestWorld::setBoost(double level, bool on) {
    // The level is set with the boost switched on, and the last action decides the final state:
    // setBoost(3.0, false) runs on, 3.0, off.
    OVVolumeBoostAction(true).execute();
    OVVolumeChangeAction(static_cast<float>(level)).execute();
    OVVolumeBoostAction(on).execute();
}

void FeedbackTestWorld::setEqualizer(bool on) {
    OVEQStateChangeAction(on).execute();
}

void FeedbackTestWorld::setEffectsOn(bool on) {
    fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", on);
}

} // namespace remotetest
