/*
 * Derives two views of the account: the token, read through the optional auth info, and a
 * dictionary in which absent fields have no key.
 */
#include "app/accounts/LTUserAccount.h"

std::optional<std::string> LTUserAccount::accessToken() const {
    return authInfo_ ? authInfo_->accessToken() : std::nullopt;
}

fnd::Value LTUserAccount::environmentValue() const {
    fnd::Value value = fnd::Value::dictionary();
    // Pointers to the optionals, so that building the table copies no strings.
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"userId", &userId_}, {"userName", &userName_}, {"email", &email_}, {"accountType", &accountType_}};
    for (const auto& [key, field] : fields) {
        if (*field) {
            value.set(key, fnd::Value(**field));
        }
    }
    return value;
}
