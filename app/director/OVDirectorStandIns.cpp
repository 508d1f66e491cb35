/*
 * Fills the director's links with small functions: one asks the shared device manager about the
 * driver at the moment of the call, one logs ended sessions and one gives the application's
 * version.
 */
#include "app/director/OVDirectorStandIns.h"

#include "app/core/OVAppInfo.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"

#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLogComponent = "OVDirectorStandIns";

} // namespace

bool OVDirectorStandIns::driverInstalled(OrvoDeviceManager& manager) {
    // With tap playthrough set the manager is not asked at all; the setting counts as off when
    // absent.
    if (playerfacts::setting(OVSystemPlayer::kShouldUseTapPlaythrough, false)) {
        return true;
    }
    return manager.hasOrvoDevice() && manager.doesDeviceVersionMatches();
}

OrvoDirector::Links OVDirectorStandIns::links() {
    OrvoDirector::Links links;
    links.installComponents = [] {
        const bool installed = driverInstalled(*OrvoDeviceManager::shared());
        if (!installed) {
            fnd::Log::info(kLogComponent, "the virtual device's driver is missing or too old");
        }
        return installed;
    };
    links.concludeEndSessions = [] { fnd::Log::info(kLogComponent, "playback sessions ended"); };
    links.applicationShortVersion = [] { return OVAppInfo::applicationVersionString(); };
    return links;
}
