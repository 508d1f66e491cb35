#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// One notification of the desktop's notification centre as the program knows it: what it shows, what it carries and
// whether it came from the product's push server.
struct OVUserNotification {
    // The centre keeps {"remote": Boolean, "payload": userInfo} with each notification.
    static constexpr const char* kRemoteKey = "remote";
    static constexpr const char* kPayloadKey = "payload";
    // Keys of the value form (the launch notification's user info carries one).
    static constexpr const char* kIdentifierKey = "identifier";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kInformativeTextKey = "informativeText";

    // The centre's identifier once delivered; 0 before.
    uint32_t identifier = 0;
    std::string title;
    std::string informativeText;
    fnd::Value userInfo;
    bool remote = false;

    // What the centre keeps with the notification.
    fnd::Value centreUserInfo() const;
    // Back from what the centre kept; a value of another shape reads as a local notification without payload.
    static OVUserNotification fromCentre(uint32_t identifier, std::string title, std::string informativeText,
                                         const fnd::Value& centreUserInfo);

    fnd::Value toValue() const;
    // nullopt unless the value is a dictionary with a string title.
    static std::optional<OVUserNotification> fromValue(const fnd::Value& value);
};
