#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <string>

// The social account as an outside sign-in reports it. The three tokens are secrets: they reach the account server
// once, in the social-login request, and are never logged or stored.
struct SocialUserDetails {
    std::string email;
    std::string name;
    std::string firstName;
    std::string middleName;
    std::string lastName;
    std::string imageUrl;
    std::string location;
    std::string userId;
    std::string username;
    sec::SecretValue accessToken;
    sec::SecretValue refreshToken;
    sec::SecretValue idToken;

    // From a profile dictionary: each field the string under its key, else empty; "location" is read only from a
    // dictionary's "name".
    static SocialUserDetails fromDictionary(const fnd::Value& dictionary);
};
