/*
 * Gives a test an isolated process environment and puts the shared state back afterwards. The
 * constructor moves the runtime folder into the temporary home, resets the singletons and then
 * installs a headless application; the destructor removes the application first and resets again.
 * Both ends share one reset routine, so a test neither inherits nor leaves behind that state.
 */
#include "app/core/testsupport/CoreTestHome.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/OrvoApplication.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace core::test {

namespace {

void resetSharedState() {
    OVCoreEnvironment::reset();
    OVServiceEnvironment::reset();
    OVSettingsEnvironment::reset();
    OVConfig::forgetOneTimeValues();
    OVRouterBase::setShared(nullptr);
    OVAppStateRegistry::appStateRegistry().reset();
    AppDelegate::resetServiceFactories();
    // Its services hold stores opened under the previous test's home.
    OVServiceLocator::sharedServiceLocator().reset();
    // Tests never reach the user's keyring: each starts with an empty store in memory.
    sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>()));
}

} // namespace

CoreTestHome::CoreTestHome() : home_("orvo-core-test") {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        savedRuntimeDir_ = runtime;
    }
    const std::string runtime = home_.file("run");
    // The XDG rules want the runtime folder accessible to its owner alone.
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    fnd::UserDefaults::resetStandardUserDefaults();
    resetSharedState();
    ui::Application::setShared(std::make_shared<OrvoApplication>(std::make_unique<ui::HeadlessWindowServer>()));
}

CoreTestHome::~CoreTestHome() {
    ui::Application::setShared(nullptr);
    resetSharedState();
    fnd::UserDefaults::resetStandardUserDefaults();
    // An empty optional means the variable was not set at the start, so it is removed. home_ is
    // destroyed after this body, so the resets above still run with the temporary folder in place.
    if (savedRuntimeDir_) {
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir_->c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

} // namespace core::test
