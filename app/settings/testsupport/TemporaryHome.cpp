/*
 * Prepares process-wide state for one test and puts it back at the end. The constructor creates
 * the folders and the secrets file, then points the secrets path, the bundle folder and the names
 * at them, and only then resets the defaults and the settings caches, so nothing read earlier
 * carries over. Since the whole process shares that state, two of these homes must not be alive at
 * once.
 */
#include "app/settings/testsupport/TemporaryHome.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"

#include <cstdlib>
#include <filesystem>

namespace settings::test {

namespace {

constexpr const char* kTestSecrets = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>ltAppSecret</key>
	<dict>
		<key>Standard</key>
		<string>test-secret-standard</string>
		<key>PlatformStore</key>
		<string>test-secret-platform-store</string>
		<key>SubscriptionStore</key>
		<string>test-secret-subscription-store</string>
		<key>GameStore</key>
		<string>test-secret-game-store</string>
		<key>GameStoreTest</key>
		<string>test-secret-game-store-test</string>
	</dict>
	<key>analyticsAppKey</key>
	<string>test-analytics-key</string>
</dict>
</plist>
)";

} // namespace

TemporaryHome::TemporaryHome() : home_("orvo-settings") {
    std::filesystem::create_directories(bundlePath() + "/Resources/data");
    // A deployment's secrets file with made-up values; the real one never enters the source tree.
    fnd::FileSystem::writeAtomically(secretsPath(), std::string_view(kTestSecrets), 0600);
    sec::ConfigurationSecrets::setSharedPath(secretsPath());
    // The last argument replaces a value the variable may already have.
    setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundlePath().c_str(), 1);
    // The bundle here is empty, so the program's names come as app/main.cpp gives them.
    fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
    fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::reset();
    OVConfig::forgetOneTimeValues();
}

TemporaryHome::~TemporaryHome() {
    // The defaults go while their domain is still set; home_ is destroyed after this body, so its
    // folder is still there.
    fnd::UserDefaults::resetStandardUserDefaults();
    OVSettingsEnvironment::reset();
    OVConfig::forgetOneTimeValues();
    fnd::UserDefaults::setStandardDomain("");
    fnd::Paths::setApplicationName("");
    sec::ConfigurationSecrets::setSharedPath("");
    unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
}

void TemporaryHome::relaunch() {
    // OVSettingsEnvironment and the one-time values of OVConfig stay as they are.
    fnd::UserDefaults::resetStandardUserDefaults();
}

} // namespace settings::test
