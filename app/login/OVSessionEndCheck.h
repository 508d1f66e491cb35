#pragma once

#include "app/accounts/LTUserAccount.h"

#include <functional>
#include <memory>

class OVAPIPrevalidationService;
class OVUserProfileFetchRequest;

// Asks the account server whether an account's session on this device has ended: the request gate for an API
// token, then the profile fetch with the account's user id and session. Only the server refusing that session
// counts as ended; an unreachable server, a refused token, an account without its session or any other answer is
// no proof. Main thread; the answer comes once, on the main thread.
class OVSessionEndCheck {
public:
    struct Links {
        OVAPIPrevalidationService* gate = nullptr;
        OVUserProfileFetchRequest* profiles = nullptr;
    };
    static Links standardLinks();

    static void run(const Links& links, const std::shared_ptr<LTUserAccount>& account,
                    std::function<void(bool ended)> completion);
};
