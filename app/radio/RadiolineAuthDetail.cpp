/*
 * Reads the token answer's top-level keys into the members. A missing text stays empty, and a
 * lifetime too wide for 32 bits, such as 4294967296, reads as 0.
 */
#include "app/radio/RadiolineAuthDetail.h"

#include "app/radio/RadiolineJson.h"

RadiolineAuthDetail::RadiolineAuthDetail(const fnd::Value& json)
    : accessToken_(RadiolineJson::text(json, "access_token")), tokenType_(RadiolineJson::text(json, "token_type")),
      expiresIn_(RadiolineJson::number<int32_t>(json, "expires_in")),
      refreshToken_(RadiolineJson::text(json, "refresh_token")) {}

std::shared_ptr<RadiolineAuthDetail> RadiolineAuthDetail::make(const fnd::Value& json) {
    return std::make_shared<RadiolineAuthDetail>(json);
}
