#pragma once

#include "platform/foundation/Url.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class UserDefaults;
}
namespace sec {
class SecretStore;
}

// Where the product's push server is and what the library keeps its state in. The program fills it from its
// deployment file; tests point it at a loopback server, a memory secret store and defaults of their own.
struct LTPushConfiguration {
    // Registration and withdrawal of tokens (https only; any other address fails every request unsent).
    fnd::Url tokenReceptorURL;
    // The long poll that delivers notifications (https only); absent: nothing is delivered.
    std::optional<fnd::Url> pollURL;
    // PEM certificates trusted besides the system's store.
    std::vector<std::string> trustAnchorsPem;
    // Where the device token lives; nullptr: sec::SecretStore::shared().
    std::shared_ptr<sec::SecretStore> secretStore;
    // Where the registered token's hash lives; nullptr: the standard user defaults.
    std::shared_ptr<fnd::UserDefaults> userDefaults;
};
