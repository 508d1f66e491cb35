#include "platform/foundation/Error.h"

#include <utility>

namespace fnd {

Error::Error(std::string domain, int64_t code, Value userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

Error Error::make(std::string domain, int64_t code, std::string description) {
    Value info = Value::dictionary();
    info.set(kLocalizedDescriptionKey, Value(std::move(description)));
    return Error(std::move(domain), code, std::move(info));
}

std::string Error::localizedDescription() const {
    if (const std::string* text = userInfo_[kLocalizedDescriptionKey].asString()) {
        return *text;
    }
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

} // namespace fnd
