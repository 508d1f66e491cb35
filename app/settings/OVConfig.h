#pragma once

#include "app/settings/RadioServiceConfiguration.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <optional>
#include <string>
#include <vector>

// The build configuration of the running edition: identity, server endpoints, intervals, layout constants and
// feature switches. Class-level only. Values that depend on the edition or on the build kind take a `Build`,
// defaulting to this build's, so that every edition's answers can be checked from any build.
class OVConfig {
public:
    OVConfig() = delete;

    enum class Edition {
        Standard,          // "com.lumentide.Orvo3D", the maker's web store
        PlatformStore,     // "com.lumentide.Orvo3DXAS"
        SubscriptionStore, // "com.lumentide.Orvo3D-suitely"
        GameStore,         // "com.lumentide.Orvo3D.Playdock"
    };

    // The flags fixed when a build is made.
    struct Build {
        Edition edition = Edition::Standard;
        bool isTestBuild = false;
        bool isProductionModeBuild = true;
        bool isUpdateProductionServer = true;
    };

    // This build's edition and kind.
    static Build currentBuild();

    // Build kind.
    static bool isTestBuild() { return currentBuild().isTestBuild; }
    static bool isProductionModeBuild() { return currentBuild().isProductionModeBuild; }
    static bool isUpdateProductionServer() { return currentBuild().isUpdateProductionServer; }
    static bool isBetaBuild() { return false; }
    static bool is3DConfigTestBuild() { return false; }
    static bool isBuildingForLowerOS() { return false; }
    static bool shouldEnableLogs() { return false; }

    // Values per edition.
    static std::string appTypeForServer(const Build& build = currentBuild());
    static std::string analyticsStoreName(const Build& build = currentBuild());
    static std::string promotionAppListName(const Build& build = currentBuild());
    // The account client's application secret, from the deployment's secrets file (empty, with the reason logged,
    // when the file or the secret is missing). Never logged.
    static sec::SecretValue ltAppSecret(const Build& build = currentBuild());
    static bool useSandboxBasedSettingsScreen(const Build& build = currentBuild());
    static bool supportsBuiltInUpdate(const Build& build = currentBuild());
    static bool defaultStateForLaunchAtLogin(const Build& build = currentBuild());
    static bool supportsChannelLayout(const Build& build = currentBuild());

    // Identity and edition.
    static std::string productName() { return "orvo3d"; }
    // The server's name for a main-bundle identifier; the main bundle's when none is given.
    static std::string productIdentifierForServer();
    static std::string productIdentifierForServer(const std::string& bundleIdentifier);
    static std::string storeName() { return "WebStore"; }
    static std::string resellerName();
    static std::string vendorBehaviourConfig();
    static bool isQuillmarkBuild();
    static bool isTavoliBuild();
    // The analytics client's application key, from the deployment's secrets file. Never logged.
    static sec::SecretValue analyticsAppKey();
    // The radio service's endpoints, client identity and extra trust anchors, from the deployment's secrets file;
    // files it names are found in the deployment folder (the main bundle's) unless given as absolute paths.
    // nullopt when a setting is missing or unusable: radio is then unavailable, and the reason is logged once per
    // process (naming the setting, never a value).
    static std::optional<RadioServiceConfiguration> radioServiceConfiguration();
    // The PEM certificates the deployment's "TrustAnchors" names, trusted besides the system's store by every
    // session of the maker's services; empty when there are none or one cannot be read (logged once).
    static std::vector<std::string> deploymentTrustAnchorsPem();
    // The key of enciphered request bodies ("CommunicatorEncryptionKey"); empty, with the reason logged once, when
    // the deployment has none. Never logged.
    static sec::SecretValue communicatorEncryptionKey();
    // The platform-store edition runs sandboxed.
    static bool isSandboxed(const Build& build = currentBuild());
    static bool isInAppDeviceInstall() { return true; }
    static bool supportsUpdate() { return true; }
    static bool autoCheckForUpdateDefaultValue() { return true; }
    static bool supportsLaunchAtLogin(const Build& build = currentBuild());
    static bool showWhatsNew() { return false; }
    static bool supportsLogin() { return true; }
    static bool shouldEnableOTPLogin() { return true; }
    static bool isRadioLoginBased() { return true; }
    static bool enableOrvoOnLaunch() { return false; }
    static bool canShowStatusMenu() { return true; }
    static bool shouldEnableProfileFeature() { return true; }

    // Whether account requests go to the production server. Only a test build follows the user-defaults value
    // "ProductionModeSubscriptionBuild" (storing YES when it is absent); any other build always answers true, so no
    // user-writable value can send account traffic to the test server.
    static bool isProductionModeSubscriptionBuild(const Build& build = currentBuild());
    // The account server's base (https, ending in "/"): the deployment's "AccountAPI" or, for the test server,
    // "AccountAPITest"; the API hosts when the deployment has none or names an unusable address (logged once).
    static std::string accountAPIBaseURL(bool production);
    // The host of the web-login callback link: the deployment's "WebLoginHost", else the product's own.
    static std::string webLoginHost();
    // The social sign-in's redirect scheme, the deployment's "SocialRedirectScheme"; nullopt when it has none.
    static std::optional<std::string> socialRedirectScheme();

    // Endpoints (https in every build; test builds use the development host).
    static std::string updateCheckPath(const Build& build = currentBuild());
    // The update service's address: the deployment's "UpdateCheckURL" when it is an https address, else
    // updateCheckPath(). A setting that is present but not https is ignored, with one log line naming the setting.
    static std::string updateCheckURL();
    static std::string launchTrackURL(const Build& build = currentBuild());
    static std::string pushNotificationTokenRegisterPath(const Build& build = currentBuild());
    // The push token server: the deployment's "PushTokenRegisterURL" when it is an https address, else
    // pushNotificationTokenRegisterPath() (a present but unusable setting is logged once, naming it).
    static std::string pushTokenRegisterURL();
    // The push server's long poll: the deployment's "PushPollURL" when it is an https address; nullopt otherwise,
    // and then nothing is delivered.
    static std::optional<std::string> pushPollURL();
    static std::string pushNotificationappARN(const Build& build = currentBuild());
    static std::string pushNotificationAPNSEnvironmentValue(const Build& build = currentBuild());

    // Fixed links.
    static std::string privacyPolicyURL();
    static std::string helpLink();
    static std::string FAQLink();
    static std::string downloadManualLink();
    static std::string blogLink();
    static std::string micModeDisableHelperLink();
    static std::string supportMailIdForBlock();
    // The surround browser extension's two store addresses; both lead to the product's own pages, which send the
    // user on to the store of the browser in use.
    static std::string surroundExtensionWebstoreLink() {
        return "https://www.lumentide.com/orvo3d/surround-extension/webstore";
    }
    static std::string surroundExtensionAppstoreLink() {
        return "https://www.lumentide.com/orvo3d/surround-extension/appstore";
    }
    // The article that explains the headphone equalizer (the Auto-EQ explanation's "Learn More").
    static std::string headphoneEQArticleLink() { return "https://www.lumentide.com/orvo3d/headphone-eq"; }
    // The companion phone application's page (the Remote tab's "Show me", the remote tutorial's download button),
    // and the help page about remote control (the tutorial's "See how").
    static std::string remoteAppStoreLink() { return "https://www.lumentide.com/orvo3d/remote/app"; }
    static std::string remoteHelpLink() { return "https://www.lumentide.com/orvo3d/remote/help"; }

    // Intervals in seconds.
    static double updateCheckInterval(const Build& build = currentBuild());
    static double launchTrackPostTickInterval(const Build& build = currentBuild());
    static double launchTrackPostTickToleranceInterval(const Build& build = currentBuild());

    // Switches backed by user defaults, read anew on every call.
    static bool supportsAppsVolumeControl();
    static bool enableBluetoothSyncFix();
    static bool supportsMicrophoneRecordUsingOrvoAudio();
    static bool shouldHideDriverOnOrvoUnload();
    static bool shouldApplyFXNotAppliedFix();
    static bool shouldApplyBTNoAudioFix();
    static bool shouldEnableProductionLogs();

    // Privacy opt-outs. The setters store the flag, then tell the registered services.
    static bool isNotificationServiceOptedOut();
    static bool isAnalyticsServiceOptedOut();
    static void setIsNotificationServiceOptedOutWithState(bool state);
    static void setIsAnalyticsServiceOptedOutWithState(bool state);

    // Fixed feature switches.
    static bool supportsInternalSpeakerDeviceProfileForHdpnType() { return true; }
    static bool supportVirtualVolumeControlForExternalDisplay() { return true; }
    static bool shouldEnableScrollGestureForEffects() { return true; }
    static bool canEnableSurroundTypeFXFor5_1() { return true; }
    static bool shouldUseNativePage() { return true; }
    static bool shouldUseOldPresetList() { return true; }
    static bool supportsIndependentBassSlider() { return false; }
    static bool supportsAudioAppsListingForTapInput() { return false; }
    static bool supportsBandAdjustEffect() { return false; }
    static bool supportsTranscendModeEffect() { return false; }
    static bool supportsBassBoostEffect() { return false; }
    static bool supportsImportExportPreset() { return false; }
    static bool supportSideSpeakers() { return false; }
    static bool useSharedMemoryApproach() { return false; }
    static bool isDriverVersionEarlierToVolumeFix() { return false; }
    static bool shouldSupportEmailNagging() { return false; }
    static bool shouldUseLiquidGlassSlider() { return false; }
    static bool supportsLiquidGlass();
    static double customTitlebarHeight() { return 36; }

    // Layout constants of the account and login windows, in points.
    static float featureTextFieldWidth() { return 189; }
    static float createAccountSocialLoginStatusWidthOffset() { return 54; }
    static float createAccountSocialLoginStatusHeightOffset() { return 24; }
    static float loginWindowHeightOffset() { return 54; }
    static float loginWindowHeightOffsetForOldUser() { return 20; }

    // Simulated server answers of the account flows; off in every build.
    static bool isTestMode_PreFetch_LoginEmail_InvalidToken() { return false; }
    static bool isTestMode_PreFetch_LoginEmail_TokenError() { return false; }
    static bool isTestMode_PreFetch_LoginEmail_Success() { return false; }
    static bool isTestMode_PreFetch_LoginEmail_Error() { return false; }
    static bool isTestMode_PreFetch_LoginEmail_InvalidSession_Error() { return false; }
    static bool isTestMode_PreFetch_LoginEmail_Error_LoginRegister() { return false; }
    static bool isTestMode_Logout_TokenGenerationError() { return false; }
    static bool isTestMode_Logout_Error() { return false; }
    static bool isTestMode_RegisterLogin() { return false; }
    static bool isTestMode_LoginRegister() { return false; }

    // Forgets the values computed once per process (reseller, vendor configuration), for tests that change
    // the environment between cases.
    static void forgetOneTimeValues();
};
