/*
 * Builds error values from a domain, a code and optional user info. The info is held through a
 * shared pointer to const, so copies of an error share it.
 */
#include "platform/foundation/Error.h"

#include "platform/foundation/Value.h"

#include <utility>

namespace fnd {

Error::Error(std::string domain, int64_t code) : domain_(std::move(domain)), code_(code) {}

Error::Error(std::string domain, int64_t code, Value userInfo) : domain_(std::move(domain)), code_(code) {
    // Null info is stored as no pointer, so both constructors give equal errors.
    if (!userInfo.isNull()) {
        userInfo_ = std::make_shared<const Value>(std::move(userInfo));
    }
}

Error Error::make(std::string domain, int64_t code, std::string description) {
    Value info = Value::dictionary();
    info.set(kLocalizedDescriptionKey, Value(std::move(description)));
    return Error(std::move(domain), code, std::move(info));
}

const Value& Error::userInfo() const {
    return userInfo_ ? *userInfo_ : Value::null();
}

bool Error::operator==(const Error& other) const {
    return domain_ == other.domain_ && code_ == other.code_ && userInfo() == other.userInfo();
}

std::string Error::localizedDescription() const {
    if (const std::string* text = userInfo()[kLocalizedDescriptionKey].asString()) {
        return *text;
    }
    // Used when the info has no description string: domain "Net" with code 7 ends in "(Net error
    // 7.)".
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

} // namespace fnd
