#pragma once

#include "app/radio/RadiolineObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Value;
}

// The token endpoint's answer. Its texts are secrets: they go to the token handler and nowhere else (no log, no
// description).
class RadiolineAuthDetail : public RadiolineObject {
public:
    explicit RadiolineAuthDetail(const fnd::Value& json);
    static std::shared_ptr<RadiolineAuthDetail> make(const fnd::Value& json);

    const std::string& accessToken() const { return accessToken_; }
    const std::string& tokenType() const { return tokenType_; }
    int32_t expiresIn() const { return expiresIn_; }
    // Empty: the service gave none.
    const std::string& refreshToken() const { return refreshToken_; }

private:
    std::string accessToken_;
    std::string tokenType_;
    int32_t expiresIn_ = 0;
    std::string refreshToken_;
};
