/*
 * Answers registrations from scripted state instead of a desktop and turns scripted presses into
 * handler calls. `taken_` and `available_` are consulted only when a combination is added, so
 * changing them leaves existing registrations alone.
 */
#include "platform/ui/HotKeyCenterSimulated.h"

#include "platform/ui/DesktopModifiers.h"

#include <algorithm>

namespace ui {

void HotKeyCenterSimulated::press(uint16_t keyCode, uint32_t modifiers, bool repeat) {
    if (repeat) {
        return;
    }
    // Event flags are converted first, because the service mask below would strip them and leave
    // the press without modifiers.
    if (modifiers & DesktopModifiers::kMask) {
        modifiers = DesktopModifiers::toServiceBits(modifiers);
    }
    modifiers &= DesktopModifiers::kServiceMask;
    for (const Registration& registration : registrations()) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            deliver(registration.id);
            return;
        }
    }
}

void HotKeyCenterSimulated::setTaken(uint16_t keyCode, uint32_t serviceModifiers, bool taken) {
    const std::pair<uint16_t, uint32_t> combination{keyCode, serviceModifiers & DesktopModifiers::kServiceMask};
    // Erasing first keeps a combination from being listed twice, so one call with `taken` false
    // frees it.
    std::erase(taken_, combination);
    if (taken) {
        taken_.push_back(combination);
    }
}

HotKeyCenter::Status HotKeyCenterSimulated::add(const Registration& registration) {
    // Counted before the checks, so refused registrations count too.
    ++addCount_;
    if (!available_) {
        return Status::Unavailable;
    }
    const std::pair<uint16_t, uint32_t> combination{registration.keyCode, registration.modifiers};
    if (std::find(taken_.begin(), taken_.end(), combination) != taken_.end()) {
        return Status::InUse;
    }
    return Status::Ok;
}

void HotKeyCenterSimulated::remove(const Registration&) {
    ++removeCount_;
}

} // namespace ui
