/*
 * Keeps signed-in accounts in an ordered list in memory, their facts in the user defaults and
 * their session tokens in the secret store. Adding and updating write the token before the entry,
 * so a refused token leaves the stored table unchanged. Loading goes the other way: it joins each
 * entry with its token and puts the rebuilt account into the list. put and erase touch memory
 * only, and the helpers in the unnamed namespace do the storage work.
 */
#include "app/accounts/LTAccountsManager.h"

#include "app/accounts/OVKeyChainUtility.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "LTAccountsManager";

// The pointer can be emptied, which lets resetShared drop the manager and shared build a new one.
// A reference taken from shared before a reset must not be used after it.
std::unique_ptr<LTAccountsManager>& sharedManager() {
    static std::unique_ptr<LTAccountsManager> manager;
    return manager;
}

std::string sessionTokenKey(const std::string& userId) {
    return LTAccountsManager::kSessionTokenKeyPrefix + userId;
}

// A non-empty text field, or nothing.
std::optional<std::string> presentText(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}

// The stored table: "Accounts" when it is a dictionary, else nothing.
std::optional<fnd::Dictionary> storedTable() {
    const fnd::Value stored = fnd::UserDefaults::standardUserDefaults()->object(LTAccountsManager::kAccountsKey);
    if (const fnd::Dictionary* table = stored.asDictionary()) {
        // Callers get their own copy, so an edit lasts only once it is handed to writeTable.
        return *table;
    }
    return std::nullopt;
}

// Replaces the whole table. Callers start from storedTable, since any entry missing from the
// argument is lost.
bool writeTable(fnd::Dictionary table) {
    return fnd::UserDefaults::standardUserDefaults()->setObject(LTAccountsManager::kAccountsKey,
                                                                fnd::Value(std::move(table)));
}

// The stored entry of an account: its facts only, the token lives in the secret store.
fnd::Value entryFor(const LTUserAccount& account) {
    // The entry is built from nothing rather than merged, so a field that the account no longer
    // has disappears from storage: an update after the name was cleared leaves no "Name" key.
    fnd::Value entry = fnd::Value::dictionary();
    if (account.userName()) {
        entry.set(LTAccountsManager::kNameKey, fnd::Value(*account.userName()));
    }
    if (account.email()) {
        entry.set(LTAccountsManager::kEmailKey, fnd::Value(*account.email()));
    }
    if (account.accountType()) {
        entry.set(LTAccountsManager::kAccountTypeKey, fnd::Value(*account.accountType()));
    }
    entry.set(LTAccountsManager::kUserIDKey, fnd::Value(account.userId().value_or("")));
    return entry;
}

bool saveSessionToken(const std::string& userId, const std::string& token) {
    // An unchanged token is not written again. A missing item compares unequal to any token and
    // goes on to the save.
    if (OVKeyChainUtility::loadValueForKey(sessionTokenKey(userId)) == fnd::Value(token)) {
        return true;
    }
    if (!OVKeyChainUtility::saveValue(fnd::Value(token), sessionTokenKey(userId))) {
        // The message names neither the user nor the token.
        fnd::Log::error(kLogComponent, "the secret store did not take an account's session token");
        return false;
    }
    return true;
}

std::optional<std::string> loadSessionToken(const std::string& userId) {
    const std::optional<fnd::Value> stored = OVKeyChainUtility::loadValueForKey(sessionTokenKey(userId));
    if (stored && stored->isString()) {
        return *stored->asString();
    }
    return std::nullopt;
}

// The token an older build kept in the entry as a keyed archive of a string; any other class is refused.
std::optional<std::string> legacyToken(const fnd::Value& entry) {
    // Gives no archive when the field is absent or holds another type, such as plain text.
    const fnd::Data* archive = entry[LTAccountsManager::kLegacyAccessTokenKey].asData();
    if (!archive) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> value = fnd::KeyedArchive::unarchivedValue(*archive);
    // Covers both an archive that cannot be read and one that holds something else, such as the
    // number 42.
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return *value->asString();
}

std::optional<std::string> textField(const fnd::Value& entry, const char* key) {
    if (const std::string* text = entry[key].asString()) {
        return *text;
    }
    return std::nullopt;
}

void postUpdate() {
    fnd::NotificationCenter::defaultCenter().post(LTAccountsManager::kAccountUpdateNotification);
}

} // namespace

LTAccountsManager& LTAccountsManager::shared() {
    if (!sharedManager()) {
        sharedManager() = std::make_unique<LTAccountsManager>();
    }
    return *sharedManager();
}

void LTAccountsManager::resetShared() {
    sharedManager().reset();
}

LTAccountsManager::LTAccountsManager() = default;

// The account must have a user id, which is read here without a check; callers test it first. A
// known id has its account replaced in place and keeps its position, so signing in again does not
// change which account is first. The pair holds its own copy of the id as the key.
void LTAccountsManager::put(const std::shared_ptr<LTUserAccount>& account) {
    const std::string& userId = *account->userId();
    auto found =
        std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& pair) { return pair.first == userId; });
    if (found != accounts_.end()) {
        found->second = account;
    } else {
        accounts_.emplace_back(userId, account);
    }
}

bool LTAccountsManager::erase(const std::string& userId) {
    auto found =
        std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& pair) { return pair.first == userId; });
    if (found == accounts_.end()) {
        return false;
    }
    accounts_.erase(found);
    return true;
}

void LTAccountsManager::add(const std::shared_ptr<LTUserAccount>& account) {
    // An empty id or token would be stored only to be dropped at the next launch, and meanwhile stand for a
    // signed-in user that no request can act for.
    if (!account || !presentText(account->userId()) || !presentText(account->accessToken())) {
        return;
    }
    // Memory comes first, so the account can be used in this run even if one of the stores refuses
    // it below.
    put(account);
    const std::string& userId = *account->userId();
    if (!saveSessionToken(userId, *account->accessToken())) {
        return;
    }
    // Starts from the stored entries so that other accounts are kept; a missing or unusable table
    // starts empty.
    fnd::Dictionary table = storedTable().value_or(fnd::Dictionary{});
    table[userId] = entryFor(*account);
    if (!writeTable(std::move(table))) {
        // The defaults refuse texts they cannot store; a token without its entry would never be read again.
        OVKeyChainUtility::deleteValueForKey(sessionTokenKey(userId));
        return;
    }
    // Posted last, when memory and both stores hold the account, so observers find it in all of
    // them.
    postUpdate();
}

// Needs only the user id; an account without a token can be removed too.
void LTAccountsManager::remove(const std::shared_ptr<LTUserAccount>& account) {
    if (!account || !account->userId()) {
        return;
    }
    const std::string& userId = *account->userId();
    bool changed = erase(userId);
    // Done whether or not the list held the account, so a token stored in an earlier run goes as
    // well.
    OVKeyChainUtility::deleteValueForKey(sessionTokenKey(userId));
    // The table is written back only if an entry was really erased. Removing an unknown account
    // therefore does not create an empty table.
    if (std::optional<fnd::Dictionary> table = storedTable(); table && table->erase(userId) > 0) {
        writeTable(std::move(*table));
        changed = true;
    }
    if (changed) {
        postUpdate();
    }
}

// Works on storage only. If the caller passes a different object from the one in the list, the
// list keeps its own.
void LTAccountsManager::update(const std::shared_ptr<LTUserAccount>& account) {
    if (!account || !presentText(account->userId()) || !presentText(account->accessToken())) {
        return;
    }
    const std::string& userId = *account->userId();
    std::optional<fnd::Dictionary> table = storedTable();
    if (!table || !table->contains(userId)) {
        return;
    }
    // If the token cannot be saved, the old entry stays as it was.
    if (!saveSessionToken(userId, *account->accessToken())) {
        return;
    }
    (*table)[userId] = entryFor(*account);
    writeTable(std::move(*table));
}

// The caller shares the object with the list. Changes made to it are seen there at once but reach
// storage only through update or add.
std::shared_ptr<LTUserAccount> LTAccountsManager::accountWithWithuserId(std::string_view userId) const {
    auto found =
        std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& pair) { return pair.first == userId; });
    return found != accounts_.end() ? found->second : nullptr;
}

void LTAccountsManager::loadAccountsWithCompletion(const std::function<void(const AccountList& accounts)>& completion) {
    std::optional<fnd::Dictionary> table = storedTable();
    bool migrated = false;
    // value_or yields a copy, and the loop walks that copy. The assignments to *table further down
    // therefore do not disturb the iteration.
    for (auto& [key, entry] : table.value_or(fnd::Dictionary{})) {
        if (!entry.isDictionary()) {
            continue;
        }
        // The account is named by the entry's own field, not by its key in the table, and the two
        // can differ.
        const std::optional<std::string> userId = presentText(textField(entry, kUserIDKey));
        if (!userId) {
            continue;
        }
        std::optional<std::string> token = loadSessionToken(*userId);
        if (entry.contains(kLegacyAccessTokenKey)) {
            // Moved once: the entry loses the archive only after the secret store holds the token.
            const std::optional<std::string> legacy = legacyToken(entry);
            // A token already in the secret store wins over the archive, which is read as a token
            // only when the store has none.
            if (!token && presentText(legacy) && saveSessionToken(*userId, *legacy)) {
                token = legacy;
            }
            // True both for a token just moved and for one that was there before; either way the
            // archive is no longer needed. If the move failed, the entry keeps it for a later
            // load.
            if (token) {
                fnd::Value cleaned = entry;
                cleaned.erase(kLegacyAccessTokenKey);
                (*table)[key] = std::move(cleaned);
                migrated = true;
            }
        }
        // An empty token counts as missing, the same rule that add applies.
        if (!presentText(token)) {
            continue;
        }
        auto account = std::make_shared<LTUserAccount>();
        account->setUserId(userId);
        account->setUserName(textField(entry, kNameKey));
        account->setEmail(textField(entry, kEmailKey));
        account->setAccountType(textField(entry, kAccountTypeKey));
        auto authInfo = std::make_shared<LTAuthInfo>();
        authInfo->setAccessToken(token);
        account->setAuthInfo(std::move(authInfo));
        // Loading again puts a new object in place of the earlier one for the same id, so pointers
        // taken before no longer refer to the listed account.
        put(account);
    }
    // One write covers all moved tokens. The flag can only be set when a table was read, so *table
    // is valid here.
    if (migrated) {
        writeTable(std::move(*table));
    }
    if (completion) {
        // Hands over the whole list, including accounts added in this run that were never stored.
        completion(accounts());
    }
}

std::shared_ptr<LTUserAccount> LTAccountsManager::activeUserAccount() const {
    // When the first account is removed, the next one in order becomes active: with u-1 and u-2,
    // removing u-1 leaves u-2.
    return accounts_.empty() ? nullptr : accounts_.front().second;
}

// The list is a copy, but its pointers lead to the same account objects.
LTAccountsManager::AccountList LTAccountsManager::accounts() const {
    AccountList list;
    list.reserve(accounts_.size());
    for (const auto& pair : accounts_) {
        list.push_back(pair.second);
    }
    return list;
}
