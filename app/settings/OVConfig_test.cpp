/*
 * Exercises OVConfig's answers that depend on the build, the system, stored user defaults and a
 * vendor configuration. Build-dependent getters are given a Build value directly, so one test
 * binary can cover editions other than its own. The system, the vendor configuration and the
 * opt-out services are replaced through functions installed in OVSettingsEnvironment. User
 * defaults are read and written behind OVConfig's back with stored() and store(), which shows what
 * a getter saved and not just what it returned.
 */
#include "app/settings/OVConfig.h"

#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <tuple>
#include <vector>

namespace {

using settings::test::TemporaryHome;
using Edition = OVConfig::Edition;

// Reads the raw entry without going through OVConfig, so a missing key shows as null and can be
// told from a stored false.
fnd::Value stored(std::string_view key) {
    return fnd::UserDefaults::standardUserDefaults()->object(key);
}
// Puts a value in place as if an earlier run or another writer had left it there.
void store(std::string_view key, fnd::Value value) {
    fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
}

// One edition with the answers expected for it. The secret texts must match the secrets file that
// TemporaryHome provides, since this file does not write one.
struct EditionRow {
    Edition edition;
    const char* appType;
    const char* analyticsStore;
    const char* promotionList;
    const char* secret;
    bool sandboxSettings;
    bool builtInUpdate;
    bool launchAtLogin;
    bool channelLayout;
};

TEST(OVConfigTest, AnswersPerEditionAsTabled) {
    TemporaryHome home;
    const std::vector<EditionRow> rows = {
        {Edition::Standard, "mac", "WebStore", "PromotionAppList",
         "test-secret-standard", false, true, true, true},
        {Edition::PlatformStore, "xas", "AppStore", "PromotionAppList_appstore",
         "test-secret-platform-store", true, false, false, false},
        {Edition::SubscriptionStore, "suitely", "Suitely", "PromotionAppList_suitely",
         "test-secret-subscription-store", true, false, false, false},
        {Edition::GameStore, "playdockmac", "WebStore", "PromotionAppList",
         "test-secret-game-store", true, false, false, false},
    };
    for (const EditionRow& row : rows) {
        // Only the edition is set; the other fields keep their defaults, which describe a
        // production build and not a test build.
        const OVConfig::Build build{.edition = row.edition};
        SCOPED_TRACE(row.appType);
        EXPECT_EQ(OVConfig::appTypeForServer(build), row.appType);
        EXPECT_EQ(OVConfig::analyticsStoreName(build), row.analyticsStore);
        EXPECT_EQ(OVConfig::promotionAppListName(build), row.promotionList);
        EXPECT_EQ(OVConfig::ltAppSecret(build).reveal(), row.secret);
        EXPECT_EQ(OVConfig::useSandboxBasedSettingsScreen(build), row.sandboxSettings);
        EXPECT_EQ(OVConfig::supportsBuiltInUpdate(build), row.builtInUpdate);
        EXPECT_EQ(OVConfig::defaultStateForLaunchAtLogin(build), row.launchAtLogin);
        EXPECT_EQ(OVConfig::supportsChannelLayout(build), row.channelLayout);
    }
    // The secret depends on the mode as well as the edition: GameStore gives
    // test-secret-game-store in production and the name ending in -test here.
    const OVConfig::Build gameStoreTest{.edition = Edition::GameStore, .isProductionModeBuild = false};
    EXPECT_EQ(OVConfig::ltAppSecret(gameStoreTest).reveal(), "test-secret-game-store-test");
    // Being a test build is enough to lose the channel layout, which the Standard row above has.
    EXPECT_FALSE(OVConfig::supportsChannelLayout({.isTestBuild = true}));
    EXPECT_EQ(OVConfig::analyticsAppKey().reveal(), "test-analytics-key");
}

TEST(OVConfigTest, MissingSecretsAreEmptyAndSayWhyWithoutShowingAny) {
    TemporaryHome home;
    fnd::LogCapture log;
    // The log line must name the absent file, so that the cause of the empty key can be found.
    sec::ConfigurationSecrets::setSharedPath(home.path() + "/absent.plist");
    EXPECT_TRUE(OVConfig::analyticsAppKey().empty());
    EXPECT_TRUE(log.contains("absent.plist"));
    // Pointing back to an existing file must work at once: the earlier failure may not be
    // remembered as an empty answer.
    sec::ConfigurationSecrets::setSharedPath(home.secretsPath());
    EXPECT_FALSE(OVConfig::ltAppSecret({.edition = OVConfig::Edition::Standard}).empty());
    EXPECT_FALSE(log.contains("test-secret"));
    EXPECT_FALSE(log.contains("test-analytics-key"));
}

// Describes the test binary itself, so it holds only while that is built as the Standard
// production edition, outside a sandbox.
TEST(OVConfigTest, ThisBuildIsTheStandardProductionEdition) {
    const OVConfig::Build build = OVConfig::currentBuild();
    EXPECT_EQ(build.edition, Edition::Standard);
    EXPECT_TRUE(OVConfig::isProductionModeBuild());
    EXPECT_FALSE(OVConfig::isTestBuild());
    EXPECT_FALSE(OVConfig::isSandboxed());
    EXPECT_TRUE(OVConfig::supportsLaunchAtLogin());
}

TEST(OVConfigTest, EndpointsAreHttpsAndTestBuildsUseTheDevelopmentHostAndShortIntervals) {
    const OVConfig::Build production;
    // Designated initializers must follow the order in which Build declares its fields, here
    // isTestBuild, isProductionModeBuild, isUpdateProductionServer.
    const OVConfig::Build test{.isTestBuild = true, .isProductionModeBuild = false, .isUpdateProductionServer = false};
    for (const auto& build : {production, test}) {
        // The first three addresses take the build; the others take none and are simply checked
        // again in the second round.
        for (const std::string& url : {OVConfig::updateCheckPath(build), OVConfig::launchTrackURL(build),
                                       OVConfig::pushNotificationTokenRegisterPath(build), OVConfig::privacyPolicyURL(),
                                       OVConfig::helpLink(), OVConfig::FAQLink(), OVConfig::downloadManualLink(),
                                       OVConfig::blogLink(), OVConfig::micModeDisableHelperLink()}) {
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // address begins with https, and anything else gives npos.
            EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        }
    }
    // The two builds must use different addresses, while the test one keeps the expected path at
    // its end.
    EXPECT_NE(OVConfig::launchTrackURL(production), OVConfig::launchTrackURL(test));
    EXPECT_TRUE(OVConfig::launchTrackURL(test).ends_with("/track/install"));
    EXPECT_TRUE(OVConfig::updateCheckPath(test).ends_with("/v1/native/queryupdate/"));
    EXPECT_EQ(OVConfig::pushNotificationAPNSEnvironmentValue(production), "MACOS");
    EXPECT_EQ(OVConfig::pushNotificationAPNSEnvironmentValue(test), "MACOS_SANDBOX");

    EXPECT_EQ(OVConfig::updateCheckInterval(production), 172800);
    EXPECT_EQ(OVConfig::launchTrackPostTickInterval(production), 14400);
    EXPECT_EQ(OVConfig::launchTrackPostTickToleranceInterval(production), 600);
    // A test build polls far more often, 300 against 172800. Its post tick tolerance equals the
    // interval itself, 60 and 60, where production allows 600 on 14400.
    EXPECT_EQ(OVConfig::updateCheckInterval(test), 300);
    EXPECT_EQ(OVConfig::launchTrackPostTickInterval(test), 60);
    EXPECT_EQ(OVConfig::launchTrackPostTickToleranceInterval(test), 60);
}

TEST(OVConfigTest, ServerProductIdentifierFromTheBundleIdentifier) {
    // The known identifiers are matched exactly, including case. Orvo3D gains the ending web and
    // -suitely loses its hyphen, so the mapping is more than lower-casing. An identifier that is
    // not known, such as the Playdock one or an already lower-case one, comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.lumentide.Orvo3D", "com.lumentide.orvo3dweb"},
        {"com.lumentide.Orvo3DXAS", "com.lumentide.orvo3dxas"},
        {"com.lumentide.Orvo3D-suitely", "com.lumentide.orvo3dsuitely"},
        {"com.lumentide.Orvo3D.Playdock", "com.lumentide.Orvo3D.Playdock"},
        {"com.lumentide.orvo3d", "com.lumentide.orvo3d"},
    };
    for (const auto& [bundle, server] : cases) {
        EXPECT_EQ(OVConfig::productIdentifierForServer(bundle), server) << bundle;
    }
}

TEST(OVConfigTest, SystemDependentLinksAndSwitches) {
    TemporaryHome home;
    for (bool appleSilicon : {true, false}) {
        // Captured by value, because the installed function stays in place after this turn of the
        // loop has ended.
        OVSettingsEnvironment::setIsAppleSiliconSystem([appleSilicon] { return appleSilicon; });
        const char* article = appleSilicon ? "/post/100000000000000001/" : "/post/100000000000000002/";
        EXPECT_NE(OVConfig::blogLink().find(article), std::string::npos) << OVConfig::blogLink();
    }
    // Major version 15 is answered with false and 26 with true. The versions in between are not
    // covered, so this test does not fix where the change happens.
    for (auto [version, expected] : {std::pair{OVSettingsEnvironment::OperatingSystemVersion{15, 7, 0}, false},
                                     std::pair{OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0}, true}}) {
        OVSettingsEnvironment::setOperatingSystemVersion([version] { return version; });
        EXPECT_EQ(OVConfig::supportsLiquidGlass(), expected) << version.major;
    }
}

TEST(OVConfigTest, SwitchesBackedByUserDefaults) {
    TemporaryHome home;
    // On a new home the first read returns the default and also writes it, which the next line
    // sees as a stored false rather than null.
    EXPECT_FALSE(OVConfig::isAnalyticsServiceOptedOut());
    EXPECT_EQ(stored("ovIsAnalyticsServiceOptedOut"), fnd::Value(false));

    // The stored switch has the opposite sense: ShouldUseTapPlaythrough false means the volume
    // control is supported, and true turns it off.
    EXPECT_TRUE(OVConfig::supportsAppsVolumeControl());
    EXPECT_EQ(stored("ShouldUseTapPlaythrough"), fnd::Value(false));
    store("ShouldUseTapPlaythrough", true);
    EXPECT_FALSE(OVConfig::supportsAppsVolumeControl());

    // Four more defaults, three on and one off. The stored value is checked for one of them.
    EXPECT_TRUE(OVConfig::shouldHideDriverOnOrvoUnload());
    EXPECT_TRUE(OVConfig::shouldApplyFXNotAppliedFix());
    EXPECT_TRUE(OVConfig::shouldApplyBTNoAudioFix());
    EXPECT_FALSE(OVConfig::enableBluetoothSyncFix());
    EXPECT_EQ(stored("shouldApplyBTNoAudioFix"), fnd::Value(true));

    EXPECT_FALSE(OVConfig::shouldEnableProductionLogs());
    EXPECT_TRUE(stored("tls").isNull()) << "the production-logs switch never writes";
    // Of the levels tried only 1 turns the logs on. Both 2 and 0 leave them off, so the level is
    // not read as a plain yes or no, nor as a minimum.
    for (auto [level, expected] :
         {std::pair{fnd::Value(2), false}, std::pair{fnd::Value(1), true}, std::pair{fnd::Value(0), false}}) {
        store("tls", level);
        EXPECT_EQ(OVConfig::shouldEnableProductionLogs(), expected) << level.description();
    }
}

TEST(OVConfigTest, OptOutSettersStoreTheFlagThenTellTheServices) {
    TemporaryHome home;
    std::vector<std::pair<std::string, bool>> told;
    // Runs inside the setter and asks OVConfig for the flag again. Were the services told before
    // the flag was stored, this would still read the old state. It captures told by reference and
    // so must not be called once this test has returned.
    OVSettingsEnvironment::setNotificationServicesOptOut([&](bool optedOut) {
        EXPECT_EQ(OVConfig::isNotificationServiceOptedOut(), optedOut) << "stored before the services hear of it";
        told.emplace_back("notification", optedOut);
    });
    OVSettingsEnvironment::setAnalyticsServicesOptOut([&](bool optedOut) { told.emplace_back("analytics", optedOut); });

    OVConfig::setIsNotificationServiceOptedOutWithState(true);
    OVConfig::setIsAnalyticsServiceOptedOutWithState(true);
    OVConfig::setIsNotificationServiceOptedOutWithState(false);

    // One list for both services, so the order across them is checked too, and a call made twice
    // would show as an extra entry.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{
                        {"notification", true}, {"analytics", true}, {"notification", false}}));
    EXPECT_EQ(stored("ovIsAnalyticsServiceOptedOut"), fnd::Value(true));

    // Removes the installed functions. The setter must then still store the flag, with no service
    // to tell.
    OVSettingsEnvironment::reset();
    OVConfig::setIsAnalyticsServiceOptedOutWithState(false);
    EXPECT_FALSE(OVConfig::isAnalyticsServiceOptedOut());
}

// The sources of the reseller name, in the order in which they win: stored vendor, bundle comment,
// vendor configuration, then WebStore. A null storedVendor or a nullptr bundleComment means that
// source is not set up at all.
struct ResellerCase {
    const char* name;
    fnd::Value storedVendor;
    const char* bundleComment;
    fnd::Value vendorConfig;
    const char* expected;
};

TEST(OVConfigTest, ResellerNameIsDecidedOnceAndRemembered) {
    const std::vector<ResellerCase> cases = {
        {"nothing known", {}, nullptr, {}, "WebStore"},
        {"stored text wins over the comment", "Shop A", "Shop B", {}, "Shop A"},
        {"bundle comment", {}, "Shop B", {{"VenderName", "Shop C"}}, "Shop B"},
        {"vendor configuration", {}, nullptr, {{"VenderName", "Shop C"}}, "Shop C"},
    };
    for (const ResellerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects a newly decided name although OVConfig keeps the first one it decides,
        // so every case needs a new home of its own.
        TemporaryHome home;
        if (!c.storedVendor.isNull()) {
            store("kStoreVendorKey", c.storedVendor);
        }
        // The comment is an extended attribute on the bundle folder, written without a terminating
        // zero. The null check comes first because strlen must not be given nullptr. Where the
        // file system refuses user attributes the whole case is skipped, not failed.
        if (c.bundleComment &&
            setxattr(home.bundlePath().c_str(), "user.xdg.comment", c.bundleComment, strlen(c.bundleComment), 0) != 0) {
            GTEST_LOG_(INFO) << "no user attributes on this file system; comment case skipped";
            continue;
        }
        OVSettingsEnvironment::setVendorConfig([config = c.vendorConfig] { return config; });

        EXPECT_EQ(OVConfig::resellerName(), c.expected);
        // The decision is written back under kStoreVendorKey, whichever source it came from. In
        // the third case Shop B beats Shop C and is then the stored vendor.
        EXPECT_EQ(stored("kStoreVendorKey"), fnd::Value(c.expected));
        // Changing the stored text afterwards must have no effect, which shows that the answer is
        // also held in memory.
        store("kStoreVendorKey", "changed later");
        EXPECT_EQ(OVConfig::resellerName(), c.expected) << "kept for the rest of the process";
    }
}

TEST(OVConfigTest, PartnerBehaviourComesFromTheVendorConfiguration) {
    // Each row holds the vendor configuration, the behaviour text expected, and whether the build
    // counts as Quillmark or Tavoli. The text is returned as it stands, but the comparison
    // respects case: quillmark comes back unchanged and matches neither partner. Without a
    // configuration the text is Default.
    const std::vector<std::tuple<fnd::Value, std::string, bool, bool>> cases = {
        {fnd::Value(), "Default", false, false},
        {fnd::Value{{"VendorBehaviourConfig", "Quillmark"}}, "Quillmark", true, false},
        {fnd::Value{{"VendorBehaviourConfig", "quillmark"}}, "quillmark", false, false},
        {fnd::Value{{"VendorBehaviourConfig", "Tavoli"}}, "Tavoli", false, true},
    };
    for (const auto& [config, behaviour, quillmark, tavoli] : cases) {
        TemporaryHome home;
        OVSettingsEnvironment::setVendorConfig([config] { return config; });
        EXPECT_EQ(OVConfig::vendorBehaviourConfig(), behaviour);
        EXPECT_EQ(OVConfig::isQuillmarkBuild(), quillmark) << behaviour;
        EXPECT_EQ(OVConfig::isTavoliBuild(), tavoli) << behaviour;
    }
}

} // namespace
