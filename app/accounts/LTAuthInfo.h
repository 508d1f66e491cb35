#pragma once

#include <optional>
#include <string>

// The authorisation of one sign-in: the session token the account server answered at sign-in, which account
// requests send as the session id. A secret: never logged, and stored only in the secret store.
class LTAuthInfo {
public:
    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(std::optional<std::string> token) { accessToken_ = std::move(token); }

private:
    std::optional<std::string> accessToken_;
};
