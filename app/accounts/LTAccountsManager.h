#pragma once

#include "app/accounts/LTUserAccount.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The process-wide store of signed-in accounts. The table lives in memory; the accounts' facts are written to the
// standard user defaults under "Accounts" (an entry per user id with "UserID" and, where present, "Name", "Email"
// and "AccountType"), their session tokens to the secret store, one item per user id. An entry that an older
// build wrote with its token beside it ("AccessToken", a keyed archive of the string) has the token moved to the
// secret store at the first load that can store it there.
//
// Every change of the table posts "LTAccountUpdateNotification" synchronously, with no object and no user info;
// observers read activeUserAccount. Main thread only.
class LTAccountsManager {
public:
    using AccountList = std::vector<std::shared_ptr<LTUserAccount>>;

    static constexpr const char* kAccountUpdateNotification = "LTAccountUpdateNotification";
    static constexpr const char* kAccountsKey = "Accounts";
    static constexpr const char* kUserIDKey = "UserID";
    static constexpr const char* kNameKey = "Name";
    static constexpr const char* kEmailKey = "Email";
    static constexpr const char* kAccountTypeKey = "AccountType";
    // Written by older builds only; read once and moved to the secret store.
    static constexpr const char* kLegacyAccessTokenKey = "AccessToken";
    // The secret-store key of a session token is this prefix followed by the user id.
    static constexpr const char* kSessionTokenKeyPrefix = "LTAccountSessionToken.";

    // Created on first use, never destroyed.
    static LTAccountsManager& shared();
    // Tests: the next shared() starts from an empty table.
    static void resetShared();
    static std::string accountUpdateNotification() { return kAccountUpdateNotification; }

    LTAccountsManager();
    LTAccountsManager(const LTAccountsManager&) = delete;
    LTAccountsManager& operator=(const LTAccountsManager&) = delete;

    // Puts the account in the table and the stored form, then posts. An account without a non-empty user id and
    // session token is refused: nothing changes and nothing is posted. When the secret store refuses the token,
    // the account stays in the table for this run, nothing is stored and nothing is posted.
    void add(const std::shared_ptr<LTUserAccount>& account);
    // Takes the account out of the table, the stored form and the secret store; posts when the table or the stored
    // form held it.
    void remove(const std::shared_ptr<LTUserAccount>& account);
    // Rewrites the stored entry (and the token) of an account whose fields changed; posts nothing. Only an account
    // that is stored already is rewritten, so an update never brings back an account that was removed.
    void update(const std::shared_ptr<LTUserAccount>& account);
    // The table's account under the id, or nullptr.
    std::shared_ptr<LTUserAccount> accountWithWithuserId(std::string_view userId) const;
    // Reads the stored form into the table (entries without a user id or a token are skipped; the table is not
    // cleared first), then calls the completion once, synchronously, with every account of the table.
    void loadAccountsWithCompletion(const std::function<void(const AccountList& accounts)>& completion);
    // The first account of the table, or nullptr when it is empty.
    std::shared_ptr<LTUserAccount> activeUserAccount() const;
    // The table in its order (the order accounts were first put in).
    AccountList accounts() const;

private:
    void put(const std::shared_ptr<LTUserAccount>& account);
    bool erase(const std::string& userId);

    std::vector<std::pair<std::string, std::shared_ptr<LTUserAccount>>> accounts_;
};
