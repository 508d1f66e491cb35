#include "frameworks/pushkit/LTRemoteNotificationRegistration.h"

#include "frameworks/pushkit/LTPushDeviceToken.h"
#include "platform/foundation/DispatchQueue.h"

#include <mutex>

namespace {

std::mutex& handlersMutex() {
    static std::mutex mutex;
    return mutex;
}

LTRemoteNotificationRegistration::Handlers& installedHandlers() {
    static LTRemoteNotificationRegistration::Handlers handlers;
    return handlers;
}

LTRemoteNotificationRegistration::Handlers currentHandlers() {
    std::lock_guard lock(handlersMutex());
    return installedHandlers();
}

} // namespace

void LTRemoteNotificationRegistration::setHandlers(Handlers handlers) {
    std::lock_guard lock(handlersMutex());
    installedHandlers() = std::move(handlers);
}

void LTRemoteNotificationRegistration::registerForRemoteNotifications(std::shared_ptr<sec::SecretStore> store) {
    // The store may block on the keyring's D-Bus calls, as the system's own registration would; the report still
    // comes later, as the program's delegate expects it.
    auto token = LTPushDeviceToken(std::move(store)).tokenCreatingIfNeeded();
    fnd::DispatchQueue::main()->async([token = std::move(token)] {
        Handlers handlers = currentHandlers();
        if (token) {
            if (handlers.didRegister) {
                handlers.didRegister(*token);
            }
        } else if (handlers.didFailToRegister) {
            handlers.didFailToRegister(token.error());
        }
    });
}
