/*
 * Turns a profile dictionary of uncertain shape into plain text fields; a missing or wrongly typed
 * entry empties its own field and does not fail the rest.
 */
#include "app/accounts/SocialUserDetails.h"

namespace {

// The type check comes before the lookup, so a value that is no dictionary also gives empty text.
// A number is not converted: an "id" of 42 gives "".
std::string text(const fnd::Value& dictionary, std::string_view key) {
    const fnd::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString() ? value->stringValue() : std::string();
}

} // namespace

SocialUserDetails SocialUserDetails::fromDictionary(const fnd::Value& dictionary) {
    SocialUserDetails details;
    details.username = text(dictionary, "username");
    details.userId = text(dictionary, "id");
    details.name = text(dictionary, "name");
    details.firstName = text(dictionary, "first_name");
    details.middleName = text(dictionary, "middle_name");
    details.lastName = text(dictionary, "last_name");
    // Only an e-mail address is one: a profile link sent as the e-mail would name an account nobody can reach.
    details.email = text(dictionary, "email");
    details.imageUrl = text(dictionary, "imageUrl");
    if (const fnd::Value* location = dictionary.isDictionary() ? dictionary.find("location") : nullptr;
        location && location->isDictionary()) {
        details.location = text(*location, "name");
    }
    // A missing token becomes a secret holding empty text.
    details.accessToken = sec::SecretValue(text(dictionary, "accessToken"));
    details.refreshToken = sec::SecretValue(text(dictionary, "refreshToken"));
    details.idToken = sec::SecretValue(text(dictionary, "idToken"));
    return details;
}
