/*
 * Makes the system user id at the first moment no account is active: during launch, or later from
 * the account notification. Both routes end in one method, which stops when a non-empty id is
 * stored, so repeated calls change nothing. Otherwise it reads the name, strips it, clears the API
 * token and saves the id, in that order.
 */
#include "app/accounts/OVSytemUserIDGenerateService.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/system/MachineFacts.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "OVSytemUserIDGenerateService";

} // namespace

// An empty argument takes the default; the token service is looked up when the token is cleared,
// not here.
OVSytemUserIDGenerateService::OVSytemUserIDGenerateService(std::function<std::string()> userName,
                                                           std::function<void()> clearToken)
    : userName_(userName ? std::move(userName) : [] { return sys::MachineFacts::userName(); }),
      clearToken_(clearToken ? std::move(clearToken) : [] { OVAPITokenService::shared()->clearToken(); }) {}

OVSytemUserIDGenerateService::~OVSytemUserIDGenerateService() {
    // The observer captures this object, so it must be gone before the object is.
    if (accountObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(accountObservation_);
    }
}

void OVSytemUserIDGenerateService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    if (LTAccountsManager::shared().activeUserAccount()) {
        // Stays for the rest of the run: a later sign-in and sign-out must find the id made by then.
        accountObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            LTAccountsManager::kAccountUpdateNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { accountDidUpdate(); });
    } else {
        clearMacSerialIDBasedDeviceIDBasedData();
    }
    if (completion) {
        completion();
    }
}

void OVSytemUserIDGenerateService::accountDidUpdate() {
    if (!LTAccountsManager::shared().activeUserAccount()) {
        clearMacSerialIDBasedDeviceIDBasedData();
    }
}

void OVSytemUserIDGenerateService::clearMacSerialIDBasedDeviceIDBasedData() {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    if (const std::optional<std::string> stored = defaults->readSystemUserId(); stored && !stored->empty()) {
        return;
    }
    std::string userId = userName_();
    // Only newlines and spaces go: "ada lovelace\n" becomes "adalovelace".
    std::erase_if(userId, [](char c) { return c == '\n' || c == ' '; });
    if (userId.empty()) {
        // Storing nothing would make every launch clear the token again for the same missing answer.
        fnd::Log::error(kLogComponent, "the user's login name is unknown; no system user id is made");
        return;
    }
    // Clearing comes first: were the run to end between the two steps, the next launch would find
    // no id and repeat both. The other order could leave the new id beside the old token.
    clearToken_();
    defaults->saveSystemUserIdWithUserId(userId);
}
