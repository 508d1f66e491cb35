#pragma once

#include "platform/foundation/ValueFwd.h"

#include <functional>
#include <memory>

namespace fnd {
class Error;
}
namespace sec {
class SecretStore;
}

// The desktop's part of push registration, which the product expects from the system: asked to register, it hands
// the computer's token (LTPushDeviceToken) to the program's handlers on the main queue, or the reason it could not.
// The program installs handlers that forward to its application delegate's remote-notification events.
class LTRemoteNotificationRegistration {
public:
    struct Handlers {
        std::function<void(const fnd::Data& token)> didRegister;
        std::function<void(const fnd::Error& error)> didFailToRegister;
    };

    // Replaces the handlers (empty ones: reports go nowhere). Main thread.
    static void setHandlers(Handlers handlers);
    // Makes the token at the first call, keeps it, and reports it (or the store's failure) on the main queue,
    // never inside this call. nullptr: sec::SecretStore::shared().
    static void registerForRemoteNotifications(std::shared_ptr<sec::SecretStore> store = nullptr);
};
