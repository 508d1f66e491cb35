/*
 * Converts a notification to and from two dictionary forms. The smaller one holds only the remote
 * mark and the payload, since the centre hands back identifier, title and text separately; the
 * other holds all five fields. Both readers check types before they take a value, and fall back to
 * the field's default where an optional entry does not fit.
 */
#include "app/alerts/OVUserNotification.h"

#include <cstdint>
#include <utility>

fnd::Value OVUserNotification::centreUserInfo() const {
    return fnd::Value(fnd::Dictionary{{kRemoteKey, fnd::Value(remote)}, {kPayloadKey, userInfo}});
}

OVUserNotification OVUserNotification::fromCentre(uint32_t identifier, std::string title, std::string informativeText,
                                                  const fnd::Value& centreUserInfo) {
    OVUserNotification notification;
    notification.identifier = identifier;
    notification.title = std::move(title);
    notification.informativeText = std::move(informativeText);
    if (centreUserInfo.isDictionary()) {
        const fnd::Value& remote = centreUserInfo[kRemoteKey];
        // Only a real Boolean counts; a number 1 reads as local.
        notification.remote = remote.isBool() && remote.boolValue();
        notification.userInfo = centreUserInfo[kPayloadKey];
    }
    return notification;
}

fnd::Value OVUserNotification::toValue() const {
    return fnd::Value(fnd::Dictionary{{kIdentifierKey, fnd::Value(static_cast<int64_t>(identifier))},
                                      {kTitleKey, fnd::Value(title)},
                                      {kInformativeTextKey, fnd::Value(informativeText)},
                                      {kRemoteKey, fnd::Value(remote)},
                                      {kPayloadKey, userInfo}});
}

std::optional<OVUserNotification> OVUserNotification::fromValue(const fnd::Value& value) {
    if (!value.isDictionary() || !value[kTitleKey].isString()) {
        return std::nullopt;
    }
    OVUserNotification notification;
    const fnd::Value& identifier = value[kIdentifierKey];
    // Anything outside 1 to 4294967295 leaves the identifier at 0, "not delivered". Without the
    // upper bound, 4294967297 would be cut to 1 and could name a different notification.
    if (identifier.isInteger() && identifier.intValue() > 0 && identifier.intValue() <= UINT32_MAX) {
        notification.identifier = static_cast<uint32_t>(identifier.intValue());
    }
    notification.title = value[kTitleKey].stringValue();
    if (value[kInformativeTextKey].isString()) {
        notification.informativeText = value[kInformativeTextKey].stringValue();
    }
    const fnd::Value& remote = value[kRemoteKey];
    notification.remote = remote.isBool() && remote.boolValue();
    notification.userInfo = value[kPayloadKey];
    return notification;
}
