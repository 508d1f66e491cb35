#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// One notification as the push server delivered it, already checked and cut to the transport's limits.
struct LTPushNotificationPayload {
    static constexpr const char* kRemoteKey = "remote";
    static constexpr const char* kIdKey = "id";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kBodyKey = "body";
    static constexpr const char* kUrlKey = "url";

    std::string id;
    std::string title;
    std::string body;
    // The link the notification opens when clicked, as the server sent it (unchecked: the delegate decides).
    std::optional<std::string> url;

    // The user info a delivered notification carries: {"remote": true, "id", "title", "body", "url" when present}.
    fnd::Value userInfo() const;
    // The payload of such a user info; nullopt when it is not a dictionary or has no string "id".
    static std::optional<LTPushNotificationPayload> fromUserInfo(const fnd::Value& userInfo);

    bool operator==(const LTPushNotificationPayload&) const = default;
};
