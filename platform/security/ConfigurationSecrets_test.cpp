/*
 * Writes small property lists into a temporary home and reads them back through
 * ConfigurationSecrets, checking values, error codes and what error messages contain. The shared
 * instance is process-wide state, so its test resets the path before and after use. A last test
 * covers how SecretValue prints and compares.
 */
#include "platform/security/ConfigurationSecrets.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sec {
namespace {

// Holds a plain secret, a per-variant dictionary and an empty string, so that the lookups below
// can succeed and fail in different ways.
constexpr const char* kFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>analyticsAppKey</key>
	<string>made-up-analytics-key</string>
	<key>ltAppSecret</key>
	<dict>
		<key>Store</key>
		<string>made-up-store-secret</string>
	</dict>
	<key>empty</key>
	<string></string>
</dict>
</plist>
)";

TEST(ConfigurationSecrets, ReadsNamedAndPerVariantSecrets) {
    fnd::test::TemporaryHome home;
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.file("secrets.plist"), std::string_view(kFile), 0600).ok());
    auto secrets = ConfigurationSecrets::load(home.file("secrets.plist"));
    ASSERT_TRUE(secrets.ok());
    EXPECT_EQ(secrets->secret("analyticsAppKey")->reveal(), "made-up-analytics-key");
    EXPECT_EQ(secrets->secret("ltAppSecret", "Store")->reveal(), "made-up-store-secret");

    // Four ways to be missing: an unknown name, an empty string, an unknown variant, and a variant
    // asked of a plain string.
    for (auto missing : {secrets->secret("nope"), secrets->secret("empty"), secrets->secret("ltAppSecret", "Other"),
                         secrets->secret("analyticsAppKey", "Store")}) {
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code(), ConfigurationSecrets::kMissingSecretError);
    }
}

TEST(ConfigurationSecrets, MissingOrDamagedFilesFailWithoutShowingValues) {
    fnd::test::TemporaryHome home;
    auto missing = ConfigurationSecrets::load(home.file("absent.plist"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ConfigurationSecrets::kMissingFileError);
    // An empty path is refused before the file system is touched.
    EXPECT_FALSE(ConfigurationSecrets::load("").ok());

    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.file("bad.plist"), std::string_view("<plist>made-up"), 0600).ok());
    auto damaged = ConfigurationSecrets::load(home.file("bad.plist"));
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code(), ConfigurationSecrets::kDamagedFileError);
    // The text made-up stands in the file's contents, so finding it in the message would mean that
    // contents leak into errors.
    EXPECT_EQ(damaged.error().localizedDescription().find("made-up"), std::string::npos);
}

TEST(ConfigurationSecrets, SharedSecretsComeFromTheConfiguredPath) {
    fnd::test::TemporaryHome home;
    // Setting the path also drops the cache, so nothing loaded earlier in the process can satisfy
    // the next call.
    ConfigurationSecrets::setSharedPath("");
    EXPECT_FALSE(ConfigurationSecrets::shared().ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.file("secrets.plist"), std::string_view(kFile), 0600).ok());
    // The failed call above must not stick: after a new path is set, the same call has to succeed.
    ConfigurationSecrets::setSharedPath(home.file("secrets.plist"));
    auto shared = ConfigurationSecrets::shared();
    ASSERT_TRUE(shared.ok());
    EXPECT_EQ((*shared)->secret("analyticsAppKey")->reveal(), "made-up-analytics-key");
    // Later tests in this process must not see a cached secret or a path into this temporary home.
    ConfigurationSecrets::setSharedPath("");
}

TEST(SecretValue, DescribesItselfRedacted) {
    const SecretValue value("hunter2");
    std::ostringstream out;
    out << value;
    EXPECT_EQ(out.str(), SecretValue::kRedacted);
    EXPECT_EQ(value.description(), SecretValue::kRedacted);
    // Only an explicit reveal gives the text back; streaming and describing give the fixed
    // replacement.
    EXPECT_EQ(value.reveal(), "hunter2");
    EXPECT_TRUE(value == SecretValue("hunter2"));
    EXPECT_FALSE(value == SecretValue("hunter3"));
}

} // namespace
} // namespace sec
