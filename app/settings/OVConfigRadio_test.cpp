/*
 * Checks when OVConfig::radioServiceConfiguration() yields a usable service description and when
 * it yields none. Each test makes its own TemporaryHome, and where a deployment is needed it
 * starts from completeSettings(), changes what it is about and passes the result to deploy(). The
 * configuration is then requested, twice where a problem must be logged only once. Log captures
 * also check that configured values stay out of the log.
 */
#include "app/settings/OVConfig.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/security/ConfigurationSecrets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using settings::test::TemporaryHome;

constexpr const char* kAnchor = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

// The starting point for the tests, and the source of the values expectNoValueLogged() searches
// for. The token address has no trailing slash on purpose, while the catalogue address has one, so
// both forms are covered.
std::map<std::string, std::string> completeSettings() {
    return {
        {"RadioTokenBaseURL", "https://token.radio.test/v2"},
        {"RadioCatalogueBaseURL", "https://catalogue.radio.test/"},
        {"RadioClientIdentifier", "made-up-client-identifier"},
        {"RadioClientCertificate", "radio-client.p12"},
        {"RadioClientCertificatePassPhrase", "made-up-pass-phrase"},
        {"TrustAnchors", "anchor-one.pem, anchor-two.pem"},
    };
}

// The deployment's secrets file in the test's bundle folder, with its PEM files beside it.
void deploy(const TemporaryHome& home, const std::map<std::string, std::string>& settings) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : settings) {
        plist += "<key>" + key + "</key><string>" + value + "</string>\n";
    }
    plist += "</dict>\n</plist>\n";
    const std::string path = home.bundlePath() + "/Secrets.plist";
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, std::string_view(plist), 0600));
    // Both anchor files are written whatever TrustAnchors says, so a test can name them, leave
    // them out or name another file. The client certificate file is not written here.
    for (const char* anchor : {"anchor-one.pem", "anchor-two.pem"}) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.bundlePath() + "/" + anchor, std::string_view(kAnchor)));
    }
    sec::ConfigurationSecrets::setSharedPath(path);
}

// The certificate file name and the anchor list are left out of the search, since a log line may
// name a file: the missing-anchor case expects absent.pem in it.
void expectNoValueLogged(const fnd::LogCapture& log) {
    for (const auto& [key, value] : completeSettings()) {
        if (key != "RadioClientCertificate" && key != "TrustAnchors") {
            EXPECT_FALSE(log.contains(value)) << key;
        }
    }
}

TEST(OVConfigRadioTest, CompleteSettingsGiveTheServiceWithFilesFromTheDeploymentFolder) {
    TemporaryHome home;
    fnd::LogCapture log;
    deploy(home, completeSettings());
    auto configuration = OVConfig::radioServiceConfiguration();
    ASSERT_TRUE(configuration);
    // The slash missing from the setting has been added, so v2 becomes v2/; the catalogue address
    // already ends in one and is not given a second.
    EXPECT_EQ(configuration->tokenBaseURL, "https://token.radio.test/v2/");
    EXPECT_EQ(configuration->catalogueBaseURL, "https://catalogue.radio.test/");
    EXPECT_EQ(configuration->clientIdentifier.reveal(), "made-up-client-identifier");
    // The setting holds a bare file name, and the result is that name in the folder of the secrets
    // file. The path is returned although deploy() created no such file.
    EXPECT_EQ(configuration->clientCertificatePath, home.bundlePath() + "/radio-client.p12");
    EXPECT_EQ(configuration->clientCertificatePassPhrase.reveal(), "made-up-pass-phrase");
    EXPECT_EQ(configuration->trustAnchorsPem, (std::vector<std::string>{kAnchor, kAnchor}));
    EXPECT_TRUE(log.entries().empty());
}

TEST(OVConfigRadioTest, MissingOrUnsafeSettingsMakeRadioUnavailableAndAreLoggedOnceWithoutValues) {
    // Each case breaks one key of an otherwise complete deployment, so the single log line can
    // only be about that key. In "catalogue without a host" the third slash starts the path, which
    // leaves the host empty.
    struct Case {
        const char* name;
        const char* key;
        const char* value; // nullptr: the key is left out
        const char* logged;
    };
    const Case cases[] = {
        {"no identifier", "RadioClientIdentifier", nullptr, "RadioClientIdentifier"},
        {"no pass phrase", "RadioClientCertificatePassPhrase", nullptr, "RadioClientCertificatePassPhrase"},
        {"no certificate", "RadioClientCertificate", nullptr, "RadioClientCertificate"},
        {"plain token endpoint", "RadioTokenBaseURL", "http://token.radio.test/", "RadioTokenBaseURL"},
        {"token endpoint with a query", "RadioTokenBaseURL", "https://token.radio.test/?a=b", "RadioTokenBaseURL"},
        {"catalogue of another scheme", "RadioCatalogueBaseURL", "ftp://catalogue.radio.test/",
         "RadioCatalogueBaseURL"},
        {"catalogue without a host", "RadioCatalogueBaseURL", "https:///Pillow", "RadioCatalogueBaseURL"},
        {"anchor file missing", "TrustAnchors", "absent.pem", "absent.pem"},
    };
    // A new home and a new capture for each case. Two neighbouring cases break RadioTokenBaseURL,
    // and each still expects a log line of its own.
    for (const auto& c : cases) {
        TemporaryHome home;
        fnd::LogCapture log;
        auto settings = completeSettings();
        if (c.value) {
            settings[c.key] = c.value;
        } else {
            settings.erase(c.key);
        }
        deploy(home, settings);
        EXPECT_FALSE(OVConfig::radioServiceConfiguration()) << c.name;
        // The repeated request must fail again without a second line.
        EXPECT_FALSE(OVConfig::radioServiceConfiguration()) << c.name;
        ASSERT_EQ(log.entries().size(), 1u) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        expectNoValueLogged(log);
    }
}

// The path names a file that was never written, so there are no settings at all; the answer is no
// configuration rather than a half-filled one.
TEST(OVConfigRadioTest, AnAbsentSecretsFileMakesRadioUnavailable) {
    TemporaryHome home;
    sec::ConfigurationSecrets::setSharedPath(home.path() + "/absent.plist");
    EXPECT_FALSE(OVConfig::radioServiceConfiguration());
}

// The catalogue may use plain http, unlike the token address, which is refused for it in the case
// table above. The price is one warning. Without TrustAnchors the service is still available, with
// an empty anchor list.
TEST(OVConfigRadioTest, APlainHttpCatalogueIsTakenAsConfiguredAndWarnedOnce) {
    TemporaryHome home;
    fnd::LogCapture log;
    auto settings = completeSettings();
    settings["RadioCatalogueBaseURL"] = "http://catalogue.radio.test/Pillow-root";
    settings.erase("TrustAnchors");
    deploy(home, settings);
    // Two rounds: both must return the full configuration, but only the first may warn.
    for (int i = 0; i < 2; ++i) {
        auto configuration = OVConfig::radioServiceConfiguration();
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->catalogueBaseURL, "http://catalogue.radio.test/Pillow-root/");
        EXPECT_TRUE(configuration->trustAnchorsPem.empty());
    }
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains("plain http"));
}

} // namespace
