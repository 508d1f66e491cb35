#pragma once

#include "app/devices/OVDeviceAccessState.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>

// What the status menu's boost row asks of the device manager, the director, the hotkey defaults and the power
// switch. An entry left empty answers as its comment says, so the program needs to fill in nothing; tests put fakes
// here. Main thread only.
struct OVStatusBoostServices {
    // Whether system-wide processing can run, read afresh at every use. Empty: the device manager's.
    std::function<OVDeviceAccessState()> accessState;
    // The system-wide player's verdict on the active output device (0 usable, 1 AirPlay, 2 FaceTime, 3 a switch the
    // user has not allowed); none while the director has no system-wide player. Empty: the director's.
    std::function<std::optional<int64_t>()> outputDeviceState;
    // The hotkey defaults' "HotKeyList" entries. Empty: the bundle's defaults.
    std::function<fnd::Array()> defaultHotKeysList;
    // Switches the product on or off (the remote peer informed); false when switching was refused. Empty: an
    // OVOrvoStateChangeAction with that state.
    std::function<bool(bool on)> switchOrvoState;

    // The installed entries, or their fallbacks.
    OVDeviceAccessState currentAccessState() const;
    std::optional<int64_t> currentOutputDeviceState() const;
    fnd::Array hotKeysList() const;
    bool changeOrvoState(bool on) const;

    // The services the status menus made from now on use.
    static const OVStatusBoostServices& shared();
    static void setShared(OVStatusBoostServices services);
};
