#include "app/settings/testsupport/TemporaryHome.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace settings::test {

TemporaryHome::TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-settings-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = buffer.data();
    std::filesystem::create_directories(bundlePath() + "/Resources/data");
    // The configuration the code reads from the bundle comes along from the real one.
    const std::filesystem::path shipped = std::filesystem::path(fnd::Process::executablePath()).parent_path() /
                                          "../share/orvo3d/Resources/data/ServiceKeys.plist";
    std::error_code linkError;
    std::filesystem::create_symlink(std::filesystem::weakly_canonical(shipped),
                                    bundlePath() + "/Resources/data/ServiceKeys.plist", linkError);
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
    setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundlePath().c_str(), 1);
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::install({});
    OVConfig::forgetOneTimeValues();
}

TemporaryHome::~TemporaryHome() {
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::install({});
    OVConfig::forgetOneTimeValues();
    unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TemporaryHome::relaunch() {
    fnd::UserDefaults::resetStandardUserDefaults();
}

} // namespace settings::test
