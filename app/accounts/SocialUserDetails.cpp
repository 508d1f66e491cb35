#include "app/accounts/SocialUserDetails.h"

namespace {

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
    const fnd::Value* email = dictionary.isDictionary() ? dictionary.find("email") : nullptr;
    details.email = email ? text(dictionary, "email") : text(dictionary, "link");
    details.imageUrl = text(dictionary, "imageUrl");
    if (const fnd::Value* location = dictionary.isDictionary() ? dictionary.find("location") : nullptr;
        location && location->isDictionary()) {
        details.location = text(*location, "name");
    }
    details.accessToken = sec::SecretValue(text(dictionary, "accessToken"));
    details.refreshToken = sec::SecretValue(text(dictionary, "refreshToken"));
    details.idToken = sec::SecretValue(text(dictionary, "idToken"));
    return details;
}
