/*
 * Holds the launch stage and auto-login flag for the process, and asks the core environment for
 * the account each time.
 */
#include "app/core/OVAppStateRegistry.h"

#include "app/core/OVCoreEnvironment.h"

OVAppStateRegistry& OVAppStateRegistry::appStateRegistry() {
    static OVAppStateRegistry registry;
    return registry;
}

fnd::Value OVAppStateRegistry::activeUserAccount() const {
    // Binding to a member keeps the whole temporary environment alive until the function returns.
    const auto& accounts = OVCoreEnvironment::current().activeUserAccount;
    return accounts ? accounts() : fnd::Value();
}

void OVAppStateRegistry::reset() {
    launchState_.reset();
    isAutoLogin_ = false;
}
