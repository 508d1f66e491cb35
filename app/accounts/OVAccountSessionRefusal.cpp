/*
 * Matches an error against the two refusal codes and, after checking that the answer concerns the
 * account active right now, posts its domain and code.
 */
#include "app/accounts/OVAccountSessionRefusal.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTUserAccount.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

bool OVAccountSessionRefusal::isRefusal(const fnd::Error& error) {
    // The domain must match as well, since the same number in another domain means something else.
    return error.domain() == LTAPIFactory::parameterErrorDomainKey() &&
           (error.code() == LTAPIFactory::invalidSessionIdErrorCode() ||
            error.code() == LTAPIFactory::userBlockedErrorCode());
}

bool OVAccountSessionRefusal::postIfRefused(const fnd::Error& error, std::string_view userId) {
    // An empty id is turned away here, as it would otherwise match an active account whose id is
    // empty too.
    if (!isRefusal(error) || userId.empty()) {
        return false;
    }
    const std::shared_ptr<LTUserAccount> active = LTAccountsManager::shared().activeUserAccount();
    if (!active || !active->userId() || *active->userId() != userId) {
        return false;
    }
    fnd::NotificationCenter::defaultCenter().post(OVAccountSessionRefusedNotification, nullptr,
                                                  fnd::Value{{kDomainKey, error.domain()}, {kCodeKey, error.code()}});
    return true;
}
