#include "platform/security/SecretLibrary.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/testsupport/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace sec {
namespace {

fnd::Expected<fnd::Process::Result> runProbe(const std::map<std::string, std::string>& environment = {}) {
    fnd::Process::Options options;
    options.arguments = {ORVO_SECURITY_LAZYLOAD_PROBE};
    options.environment = environment;
    options.timeout = 60.0;
    return fnd::Process::run(options);
}

// The probe links the library without libsecret, as the player does: a start maps no libsecret, and the first use
// of the secret store opens it and keeps the secret in the desktop's keyring through it.
TEST(SecretLibraryTest, LibsecretIsMappedOnlyFromTheFirstUseOfTheStore) {
    fnd::test::TemporaryHome home("orvo-secret-lazy");
    if (const std::string& why = test::PrivateKeyring::shared(); !why.empty()) {
        if (std::getenv("CI")) {
            FAIL() << "the keyring test cannot run: " << why;
        }
        GTEST_SKIP() << why;
    }
    auto result = runProbe();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_EQ(result->standardOutput, "mapped-at-start 0\n"
                                      "keeps keyring round-trip 1\n"
                                      "mapped-after-first-use 1\n")
        << result->standardError;
}

// A library that is not libsecret stands under libsecret's name where the loader looks first: the store keeps its
// secrets in its own file instead, and the log says why the keyring was passed over.
TEST(SecretLibraryTest, WithoutLibsecretTheStoreKeepsSecretsInItsFile) {
    fnd::test::TemporaryHome home("orvo-secret-nolib");
    const std::string impostor = fnd::SharedLibrary::loadedPath("libm.so.6");
    ASSERT_FALSE(impostor.empty());
    std::filesystem::create_directories(home.file("lib"));
    std::filesystem::copy_file(impostor, home.file("lib/libsecret-1.so.0"));

    auto result = runProbe(
        {{"LD_LIBRARY_PATH", home.file("lib")}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus")}});
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_NE(result->standardOutput.find("mapped-at-start 0\nkeeps file round-trip 1\n"), std::string::npos)
        << result->standardOutput;
    EXPECT_NE(result->standardError.find("keyring unavailable: libsecret-1.so.0 has no secret_service_get_sync"),
              std::string::npos)
        << result->standardError;
}

TEST(SecretLibraryTest, LoadingResolvesEveryForwardedFunction) {
    ASSERT_EQ(SecretLibrary::load(), "");
    EXPECT_NE(SecretLibrary::function(0), nullptr);
}

} // namespace
} // namespace sec
