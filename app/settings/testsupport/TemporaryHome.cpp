#include "app/settings/testsupport/TemporaryHome.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>

namespace settings::test {

TemporaryHome::TemporaryHome() : home_("orvo-settings") {
    std::filesystem::create_directories(bundlePath() + "/Resources/data");
    // The configuration the code reads from the bundle comes along from the real one.
    const std::filesystem::path shipped = std::filesystem::path(fnd::Process::executablePath()).parent_path() /
                                          "../share/orvo3d/Resources/data/ServiceKeys.plist";
    std::error_code linkError;
    std::filesystem::create_symlink(std::filesystem::weakly_canonical(shipped),
                                    bundlePath() + "/Resources/data/ServiceKeys.plist", linkError);
    setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundlePath().c_str(), 1);
    // The bundle here is empty, so the program's names come as app/main.cpp gives them.
    fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
    fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::reset();
    OVConfig::forgetOneTimeValues();
}

TemporaryHome::~TemporaryHome() {
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::reset();
    OVConfig::forgetOneTimeValues();
    fnd::UserDefaults::setStandardDomain("");
    fnd::Paths::setApplicationName("");
    unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
}

void TemporaryHome::relaunch() {
    fnd::UserDefaults::resetStandardUserDefaults();
}

} // namespace settings::test
