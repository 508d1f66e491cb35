#pragma once

#include "platform/audio/hal/Types.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hal {

// A property listener. Copies share one identity, so the copy a caller keeps removes the registration it made, as a
// block kept for removal does on the platform. Called with the changed addresses that matched the registration.
class PropertyListenerBlock {
public:
    using Function = std::function<void(const std::vector<PropertyAddress>& addresses)>;

    PropertyListenerBlock() = default;
    PropertyListenerBlock(Function function)
        : function_(function ? std::make_shared<const Function>(std::move(function)) : nullptr) {}

    explicit operator bool() const { return function_ != nullptr; }
    void operator()(const std::vector<PropertyAddress>& addresses) const { (*function_)(addresses); }
    bool operator==(const PropertyListenerBlock& other) const { return function_ == other.function_; }

private:
    std::shared_ptr<const Function> function_;
};

} // namespace hal
