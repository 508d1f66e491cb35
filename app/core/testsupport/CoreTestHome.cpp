#include "app/core/testsupport/CoreTestHome.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OrvoApplication.h"
#include "app/core/OrvoDirector.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace core::test {

namespace {

void resetSharedState() {
    OVCoreEnvironment::install({});
    OVSettingsEnvironment::install({});
    OVConfig::forgetOneTimeValues();
    OVRouterBase::setShared(nullptr);
    OVAppStateRegistry::appStateRegistry().reset();
    OrvoDirector::director().reset();
    AppDelegate::resetServiceFactories();
}

} // namespace

CoreTestHome::CoreTestHome() {
    std::string pattern = "/tmp/orvo-core-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
    const std::string runtime = path_ + "/run";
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
    (void)fnd::FileSystem::remove(path_);
}

} // namespace core::test
