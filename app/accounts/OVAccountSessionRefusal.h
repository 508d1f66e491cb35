#pragma once

#include "platform/foundation/Error.h"

#include <string_view>

// The account server's refusal of the signed-in account's session: the session is no longer valid, or the user is
// blocked. Readers of account answers report it here; the forced logout listens for the notification and ends the
// account. Only the active account's refusal is posted: an answer about an account that is no longer (or not yet)
// the active one must not sign anybody out. Main thread only.
class OVAccountSessionRefusal {
public:
    // Posted synchronously on the main thread, no object; user info {"domain": text, "code": integer} of the
    // refusing error.
    static constexpr const char* OVAccountSessionRefusedNotification = "OVAccountSessionRefusedNotification";
    static constexpr const char* kDomainKey = "domain";
    static constexpr const char* kCodeKey = "code";

    // ("LTAPIErrorDomainParameter", 3 invalid session) or (…, 7 user blocked).
    static bool isRefusal(const fnd::Error& error);
    // Posts the notification when `error` is a refusal and `userId` is the active account's; answers whether it
    // posted.
    static bool postIfRefused(const fnd::Error& error, std::string_view userId);
};
