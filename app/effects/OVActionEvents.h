#pragma once

#include "app/effects/OVActionEvent.h"
#include "platform/foundation/Value.h"

#include <optional>

// The names and keys of the notification every action posts after it ran, for code that reads it.
class OVActionEvents {
public:
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kActionWillExecuteNotification = "OVActionWillExecutNotification";
    static constexpr const char* kActionEventTypeKey = "OVActionEventType";
    static constexpr const char* kActionEventExecutorKey = "EffectExecutor";
    static constexpr const char* kActionEventUserInfoKey = "OVActionEventUserInfo";
    static constexpr const char* kEffectIdentifierKey = "EffectIdentifier";

    OVActionEvents() = delete;

    static const char* actionExecutedNotificationName() { return kActionExecutedNotification; }
    static const char* actionEventTypeKey() { return kActionEventTypeKey; }
    static const char* actionEventTypeNotificationKey() { return kActionEventTypeKey; }
    static const char* actionEventExecutorKey() { return kActionEventExecutorKey; }

    // The event of a notification's user info; none when the key is missing or holds no event.
    static std::optional<OVActionEvent> actionEventEnum(const fnd::Value& userInfo);
    // The object that started the action (the action itself when nobody did), compared by address only: views
    // skip refreshing for changes they made themselves.
    static const void* executor(const fnd::Value& userInfo);
    static fnd::Value executorValue(const void* executor);
};
