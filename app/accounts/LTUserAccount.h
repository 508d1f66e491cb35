#pragma once

#include "app/accounts/LTAuthInfo.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

// The signed-in user as the rest of the program passes it around. Shared by reference: the store, its callers and
// the active-account readers hold the same object, so a changed field is seen by all of them at once; it reaches
// the disk only through LTAccountsManager::add or update.
class LTUserAccount {
public:
    static constexpr const char* kAccountTypeFacebook = "Facebook";
    static constexpr const char* kAccountTypeGoogle = "Google";
    static constexpr const char* kAccountTypeCustom = "Custom";

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> userId) { userId_ = std::move(userId); }
    const std::optional<std::string>& userName() const { return userName_; }
    void setUserName(std::optional<std::string> userName) { userName_ = std::move(userName); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> email) { email_ = std::move(email); }
    const std::shared_ptr<LTAuthInfo>& authInfo() const { return authInfo_; }
    void setAuthInfo(std::shared_ptr<LTAuthInfo> authInfo) { authInfo_ = std::move(authInfo); }
    // "Facebook", "Google" or "Custom" after a sign-in through an outside service; absent otherwise.
    const std::optional<std::string>& accountType() const { return accountType_; }
    void setAccountType(std::optional<std::string> accountType) { accountType_ = std::move(accountType); }
    // Kept in memory only, never stored.
    const fnd::Dictionary& additionalInfo() const { return additionalInfo_; }
    void setAdditionalInfo(fnd::Dictionary info) { additionalInfo_ = std::move(info); }

    // The session token, or nothing when the account has no auth info or the auth info no token.
    std::optional<std::string> accessToken() const;

    // The account as OVCoreEnvironment's activeUserAccount hands it to the lower subsystems: "userId", "userName",
    // "email" and "accountType" where present. Never the token.
    fnd::Value environmentValue() const;

private:
    std::optional<std::string> userId_;
    std::optional<std::string> userName_;
    std::optional<std::string> email_;
    std::shared_ptr<LTAuthInfo> authInfo_;
    std::optional<std::string> accountType_;
    fnd::Dictionary additionalInfo_;
};
