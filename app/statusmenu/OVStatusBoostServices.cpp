/*
 * Keeps one program-wide set of replaceable callbacks and answers the status menu's questions
 * through them. Each accessor first tries its callback; when that is empty it asks the device
 * manager, director, hotkey defaults or a state-change action directly. The choice is made at call
 * time, so a set installed through setShared also takes effect for holders of a reference from
 * shared().
 */
#include "app/statusmenu/OVStatusBoostServices.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/remote/OVHotKeysDefaults.h"

#include <utility>

namespace {

OVStatusBoostServices& installed() {
    static OVStatusBoostServices services;
    return services;
}

} // namespace

const OVStatusBoostServices& OVStatusBoostServices::shared() {
    return installed();
}

void OVStatusBoostServices::setShared(OVStatusBoostServices services) {
    installed() = std::move(services);
}

OVDeviceAccessState OVStatusBoostServices::currentAccessState() const {
    return accessState ? accessState() : OrvoDeviceManager::shared()->isSystemwideEnabled();
}

std::optional<int64_t> OVStatusBoostServices::currentOutputDeviceState() const {
    // A filled entry decides alone: even when it answers nullopt, the director is not asked.
    if (outputDeviceState) {
        return outputDeviceState();
    }
    const std::shared_ptr<OVSystemPlayer>& player = OrvoDirector::director().systemPlayer();
    if (!player) {
        return std::nullopt;
    }
    return static_cast<int64_t>(player->systemwideOutputDeviceState(OrvoDeviceManager::shared()->activeDeviceId()));
}

fnd::Array OVStatusBoostServices::hotKeysList() const {
    if (defaultHotKeysList) {
        return defaultHotKeysList();
    }
    const fnd::Value list = OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList();
    if (const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray()) {
        // Returns a copy, since the entries are reached through the local list.
        return *entries;
    }
    return {};
}

bool OVStatusBoostServices::changeOrvoState(bool on) const {
    if (switchOrvoState) {
        return switchOrvoState(on);
    }
    OVOrvoStateChangeAction action(on);
    // Must be set before executeAction, which does the switching.
    action.setShouldUpdateRemote(true);
    return action.executeAction();
}
