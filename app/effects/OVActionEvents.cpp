/*
 * Turns a notification's user info back into a typed event and an executor address, giving none or
 * null for a missing or non-integer entry.
 */
#include "app/effects/OVActionEvents.h"

#include <cstdint>

std::optional<OVActionEvent> actionEventFromRawValue(int64_t rawValue) {
    // The two gaps must be refused here, as a cast would give a value without an enumerator.
    if (rawValue < 0 || rawValue > 16 || rawValue == 8 || rawValue == 10) {
        return std::nullopt;
    }
    return static_cast<OVActionEvent>(rawValue);
}

std::optional<OVActionEvent> OVActionEvents::actionEventEnum(const fnd::Value& userInfo) {
    const fnd::Value* raw = userInfo.find(kActionEventTypeKey);
    if (!raw || !raw->isInteger()) {
        return std::nullopt;
    }
    return actionEventFromRawValue(raw->intValue());
}

const void* OVActionEvents::executor(const fnd::Value& userInfo) {
    const fnd::Value* raw = userInfo.find(kActionEventExecutorKey);
    if (!raw || !raw->isInteger()) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(raw->intValue()));
}

// Stores the address as an integer, which executor() turns back into the same pointer.
fnd::Value OVActionEvents::executorValue(const void* executor) {
    return fnd::Value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(executor)));
}
