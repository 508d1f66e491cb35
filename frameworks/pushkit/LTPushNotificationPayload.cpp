/*
 * Turns a notification into the dictionary that travels with it on the desktop and back again, so
 * that a click can be traced to its payload.
 */
#include "frameworks/pushkit/LTPushNotificationPayload.h"

fnd::Value LTPushNotificationPayload::userInfo() const {
    fnd::Value info = fnd::Value::dictionary();
    info.set(kRemoteKey, true);
    info.set(kIdKey, id);
    info.set(kTitleKey, title);
    info.set(kBodyKey, body);
    // The key is left out when there is no link, so reading it back gives nullopt and not an empty
    // string.
    if (url) {
        info.set(kUrlKey, *url);
    }
    return info;
}

std::optional<LTPushNotificationPayload> LTPushNotificationPayload::fromUserInfo(const fnd::Value& userInfo) {
    if (!userInfo.isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* id = userInfo.find(kIdKey);
    if (!id || !id->isString()) {
        return std::nullopt;
    }
    LTPushNotificationPayload payload;
    payload.id = id->stringValue();
    // Unlike the id, these fields are optional: a missing or non-string value keeps its default.
    if (const fnd::Value* title = userInfo.find(kTitleKey); title && title->isString()) {
        payload.title = title->stringValue();
    }
    if (const fnd::Value* body = userInfo.find(kBodyKey); body && body->isString()) {
        payload.body = body->stringValue();
    }
    if (const fnd::Value* url = userInfo.find(kUrlKey); url && url->isString()) {
        payload.url = url->stringValue();
    }
    return payload;
}
