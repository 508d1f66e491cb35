#pragma once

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
};
