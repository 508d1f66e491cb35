/*
 * Answers what depends on the edition, the deployment and the user's settings: service addresses,
 * secrets, feature switches and the reseller's name. Edition facts are looked up in tables indexed
 * by `Build::edition`. Deployment values come from the shared `ConfigurationSecrets`; when one is
 * absent or unusable, callers get a built-in value, an empty one or nullopt, depending on the
 * method. Values worked out once and "already logged" flags share one `OneTimeValues` behind one
 * mutex, which is not recursive, so code holding it must not call a method that locks it again.
 */
#include "app/settings/OVConfig.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <sys/xattr.h>
#include <utility>

// The edition is chosen when the program is built: 0 standard, 1 platform store, 2 subscription store, 3 game
// store.
#ifndef ORVO_EDITION
#define ORVO_EDITION 0
#endif

namespace {

// The edition indexes tables of four entries, so a value outside 0 to 3 would read past their end;
// the build stops here instead.
static_assert(ORVO_EDITION >= 0 && ORVO_EDITION <= 3, "ORVO_EDITION names one of the four editions");

constexpr OVConfig::Build kThisBuild{.edition = static_cast<OVConfig::Edition>(ORVO_EDITION)};

// One entry per edition, in the order of the edition numbers. Reordering a table silently gives an
// edition another one's values.
template <typename T> using PerEdition = std::array<T, 4>;

// No range check is made: a `Build` put together by a caller must carry one of the four editions.
size_t index(const OVConfig::Build& build) {
    return static_cast<size_t>(build.edition);
}

constexpr PerEdition<const char*> kAppTypesForServer = {"mac", "xas", "suitely", "playdockmac"};
constexpr PerEdition<const char*> kAnalyticsStoreNames = {"WebStore", "AppStore", "Suitely", "WebStore"};
constexpr PerEdition<const char*> kPromotionAppListNames = {"PromotionAppList", "PromotionAppList_appstore",
                                                            "PromotionAppList_suitely", "PromotionAppList"};
// The application secrets are configuration, not code: they come from the deployment's secrets file, so no secret
// sits in the source tree and none ever reaches a log.
constexpr PerEdition<const char*> kSecretKeysByEdition = {"Standard", "PlatformStore", "SubscriptionStore",
                                                          "GameStore"};

// An empty variant asks for the plain name. On failure the reason is logged at each call and an
// empty value is returned, so callers must be ready for an empty secret.
sec::SecretValue configuredSecret(const std::string& name, const std::string& variant) {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        fnd::Log::error("OVConfig", secrets.error().localizedDescription());
        return {};
    }
    auto value = variant.empty() ? (*secrets)->secret(name) : (*secrets)->secret(name, variant);
    if (!value) {
        fnd::Log::error("OVConfig", value.error().localizedDescription());
        return {};
    }
    return std::move(value).value();
}

struct EditionIdentity {
    const char* bundleIdentifier;
    const char* serverIdentifier;
};
constexpr PerEdition<EditionIdentity> kIdentities = {{
    {"com.lumentide.Orvo3D", "com.lumentide.orvo3dweb"},
    {"com.lumentide.Orvo3DXAS", "com.lumentide.orvo3dxas"},
    {"com.lumentide.Orvo3D-suitely", "com.lumentide.orvo3dsuitely"},
    {"com.lumentide.Orvo3D.Playdock", "com.lumentide.Orvo3D.Playdock"},
}};

// Hosts. Every endpoint is https, the test twins included.
constexpr const char* kApiHost = "https://api.lumentide.com";
constexpr const char* kDevelopmentApiHost = "https://api-dev.lumentide.com";
constexpr const char* kWebSite = "https://www.lumentide.com";
constexpr const char* kBlog = "https://blog.lumentide.com";
constexpr const char* kContentHost = "https://cdn.lumentide.com";
constexpr const char* kSupportMail = "support@lumentide.com";

constexpr const char* kUpdateCheckPath = "/v1/native/queryupdate/";
constexpr const char* kLaunchTrackPath = "/track/install";
constexpr const char* kPushTokenRegisterPath = "/v1/tracking/web/notification/";
constexpr const char* kPushPlatform = "MACOS";
constexpr const char* kPushSandboxPlatform = "MACOS_SANDBOX";
constexpr const char* kPushApplication = "orvo3d-push/MACOS/Orvo3D";
constexpr const char* kPushSandboxApplication = "orvo3d-push/MACOS_SANDBOX/Orvo3D";

constexpr const char* kPrivacyPolicyPath = "/orvo/privacy-policy";
constexpr const char* kHelpPath = "/orvo/help/mac/";
constexpr const char* kFAQPath = "/faq/orvo3dmac/";
constexpr const char* kManualPath = "/orvo3d/manual/manual";
constexpr const char* kAppleSiliconBlogPath = "/post/100000000000000001/troubleshooting-orvo-audio-component";
constexpr const char* kIntelBlogPath = "/post/100000000000000002/troubleshooting-orvo-audio-component";
constexpr const char* kVoiceIsolationImagePath = "/Orvo3D/images/VoiceIsolation.png";

// Vendor configuration and reseller.
constexpr const char* kStoreVendorKey = "kStoreVendorKey";
constexpr const char* kVendorBehaviourConfigKey = "VendorBehaviourConfig";
// Lookups use this exact spelling, so a vendor configuration must carry the key as written here.
constexpr const char* kVendorNameKey = "VenderName";
constexpr const char* kDefaultBehaviour = "Default";
constexpr const char* kDefaultReseller = "WebStore";
constexpr const char* kQuillmarkBehaviour = "Quillmark";
constexpr const char* kTavoliBehaviour = "Tavoli";
// The comment a reseller attaches to its copy of the program: the desktop's file-comment attribute.
constexpr const char* kCommentAttribute = "user.xdg.comment";

// Switches backed by user defaults.
constexpr const char* kProductionLogsKey = "tls";

// Created on first use, so it is ready even for code that runs while other statics are still being
// set up.
std::mutex& oneTimeMutex() {
    static std::mutex mutex;
    return mutex;
}

// An unset optional means "not worked out yet"; a flag set to true means the matching line has
// been logged in this process. Access needs `oneTimeMutex()` held.
struct OneTimeValues {
    std::optional<fnd::Value> vendorConfig;
    std::optional<std::string> resellerName;
    bool radioUnavailableLogged = false;
    bool radioPlainCatalogueWarned = false;
    // Index 0 is the production server, 1 the test server, so a warning about one does not silence
    // the other.
    bool accountBaseWarned[2] = {false, false};
    bool communicatorKeyMissingLogged = false;
    bool trustAnchorsUnreadableLogged = false;
    bool updateCheckURLWarned = false;
    bool pushTokenRegisterURLWarned = false;
    bool pushPollURLWarned = false;
};

OneTimeValues& oneTimeValues() {
    static OneTimeValues values;
    return values;
}

// The caller must hold `oneTimeMutex()`. A missing source is remembered as a null value, so a
// source installed later is not asked until `forgetOneTimeValues()`. The source runs under the
// lock and must not call back into a method that takes it.
fnd::Value vendorConfigLocked() {
    OneTimeValues& values = oneTimeValues();
    if (!values.vendorConfig) {
        auto source = OVSettingsEnvironment::current().vendorConfig;
        values.vendorConfig = source ? source() : fnd::Value();
    }
    return *values.vendorConfig;
}

std::optional<std::string> bundleComment() {
    const std::string path = fnd::Bundle::main()->bundlePath();
    // The attribute comes without a closing zero, so the returned size sets the text's length. A
    // missing attribute, an empty one and one longer than 1024 bytes all end as nullopt, since
    // `getxattr` reports an error when the buffer is too small.
    std::array<char, 1024> buffer{};
    const ssize_t size = getxattr(path.c_str(), kCommentAttribute, buffer.data(), buffer.size());
    if (size <= 0) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(size));
}

std::string apiHost(bool production) {
    return production ? kApiHost : kDevelopmentApiHost;
}

} // namespace

OVConfig::Build OVConfig::currentBuild() {
    return kThisBuild;
}

std::string OVConfig::appTypeForServer(const Build& build) {
    return kAppTypesForServer[index(build)];
}
std::string OVConfig::analyticsStoreName(const Build& build) {
    return kAnalyticsStoreNames[index(build)];
}
std::string OVConfig::promotionAppListName(const Build& build) {
    return kPromotionAppListNames[index(build)];
}

sec::SecretValue OVConfig::ltAppSecret(const Build& build) {
    // The game store edition alone has a separate secret outside production mode; the other three
    // use the same one in both modes.
    if (build.edition == Edition::GameStore && !build.isProductionModeBuild) {
        return configuredSecret("ltAppSecret", "GameStoreTest");
    }
    return configuredSecret("ltAppSecret", kSecretKeysByEdition[index(build)]);
}

namespace {

constexpr const char* kRadioTokenBaseURLKey = "RadioTokenBaseURL";
constexpr const char* kRadioCatalogueBaseURLKey = "RadioCatalogueBaseURL";
constexpr const char* kRadioClientIdentifierKey = "RadioClientIdentifier";
constexpr const char* kRadioClientCertificateKey = "RadioClientCertificate";
constexpr const char* kRadioClientCertificatePassPhraseKey = "RadioClientCertificatePassPhrase";
constexpr const char* kTrustAnchorsKey = "TrustAnchors";
// 1 shifted left by 20 is 1,048,576 bytes, one mebibyte per anchor file.
constexpr size_t kTrustAnchorReadLimit = size_t{1} << 20;

constexpr const char* kCommunicatorEncryptionKeyKey = "CommunicatorEncryptionKey";
constexpr const char* kAccountAPIKey = "AccountAPI";
constexpr const char* kAccountAPITestKey = "AccountAPITest";
constexpr const char* kWebLoginHostKey = "WebLoginHost";
constexpr const char* kSocialRedirectSchemeKey = "SocialRedirectScheme";
constexpr const char* kUpdateCheckURLKey = "UpdateCheckURL";
constexpr const char* kPushTokenRegisterURLKey = "PushTokenRegisterURL";
constexpr const char* kPushPollURLKey = "PushPollURL";
constexpr const char* kProductionModeSubscriptionBuildKey = "ProductionModeSubscriptionBuild";
// The product's own web-login host, for deployments that name none.
constexpr const char* kWebLoginHost = "login.lumentide.com";

// Logs why radio cannot be used, once per process: a broken deployment would otherwise repeat it on every request.
void logRadioUnavailable(const std::string& why) {
    std::lock_guard lock(oneTimeMutex());
    // `exchange` sets the flag and gives its former value: false on the first call, which logs,
    // and true afterwards. The flag is shared by all reasons, so the log shows the first one
    // alone, and fixing it may bring up another at the next start.
    if (std::exchange(oneTimeValues().radioUnavailableLogged, true)) {
        return;
    }
    fnd::Log::error("OVConfig", "Radio is unavailable: " + why);
}

// Files the deployment names live beside its secrets file, in the bundle's folder, unless given in full.
std::string deploymentFile(const std::string& name) {
    // "client.pem" becomes a path inside the bundle's folder, while "/etc/orvo/client.pem" is kept
    // as it is.
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    return fnd::Bundle::main()->bundlePath() + "/" + name;
}

// A base address: http(s) with a host, no query, fragment or credentials, ending in "/" so paths join by
// concatenation.
std::optional<std::string> radioBaseAddress(const std::string& text, bool allowPlainHttp) {
    auto url = fnd::Url::parse(text);
    if (!url || !url->host() || url->host()->empty() || url->query() || url->fragment() || url->user()) {
        return std::nullopt;
    }
    // Plain http passes solely when the caller allows it; other schemes are refused in both cases.
    if (url->scheme() != "https" && !(allowPlainHttp && url->scheme() == "http")) {
        return std::nullopt;
    }
    std::string address = url->absoluteString();
    // The slash is added when missing, so a path can be appended without checking. `back()` has a
    // character to read because a scheme and a host were required above.
    if (address.back() != '/') {
        address += '/';
    }
    return address;
}

std::optional<std::string> readTrustAnchor(const std::string& path) {
    // Looks for the PEM marker and does not parse the certificates, so a damaged certificate body
    // passes here and shows up later, where the text is used.
    auto pem = fnd::FileSystem::readText(path, kTrustAnchorReadLimit);
    if (!pem || pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return std::nullopt;
    }
    return std::move(*pem);
}

// "TrustAnchors": PEM file names separated by commas, spaces or line breaks.
std::vector<std::string> listedNames(const std::string& text) {
    std::vector<std::string> names;
    std::string current;
    // The comma added at the end flushes the last name. "a.pem, b.pem" gives a.pem at the first
    // comma, nothing at the space because `current` is empty, and b.pem at the added comma.
    for (char c : text + ",") {
        if (c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            if (!current.empty()) {
                names.push_back(std::exchange(current, {}));
            }
        } else {
            current += c;
        }
    }
    return names;
}

} // namespace

// Gives a complete configuration or none: one missing setting, wrong address or unreadable anchor
// file makes radio unavailable, with the reason logged. The secrets are read anew at each call.
std::optional<RadioServiceConfiguration> OVConfig::radioServiceConfiguration() {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        logRadioUnavailable(secrets.error().localizedDescription());
        return std::nullopt;
    }
    auto setting = [&](const char* key) -> std::optional<sec::SecretValue> {
        auto value = (*secrets)->secret(key);
        if (!value) {
            logRadioUnavailable("the setting \"" + std::string(key) + "\" is missing");
            return std::nullopt;
        }
        return std::move(value).value();
    };
    // Each setting is read only if the one before it was found, so a pass phrase in hand proves
    // that all five are there, and the dereferences below rely on that. The log names the first
    // missing setting.
    auto tokenBase = setting(kRadioTokenBaseURLKey);
    auto catalogueBase = tokenBase ? setting(kRadioCatalogueBaseURLKey) : std::nullopt;
    auto identifier = catalogueBase ? setting(kRadioClientIdentifierKey) : std::nullopt;
    auto certificate = identifier ? setting(kRadioClientCertificateKey) : std::nullopt;
    auto passPhrase = certificate ? setting(kRadioClientCertificatePassPhraseKey) : std::nullopt;
    if (!passPhrase) {
        return std::nullopt;
    }

    RadioServiceConfiguration configuration;
    // The token address must be https, while the catalogue may also be http.
    auto token = radioBaseAddress(tokenBase->reveal(), false);
    if (!token) {
        logRadioUnavailable("the setting \"" + std::string(kRadioTokenBaseURLKey) + "\" is not an https address");
        return std::nullopt;
    }
    auto catalogue = radioBaseAddress(catalogueBase->reveal(), true);
    if (!catalogue) {
        logRadioUnavailable("the setting \"" + std::string(kRadioCatalogueBaseURLKey) +
                            "\" is not an https or http address");
        return std::nullopt;
    }
    // Plain http is accepted with one warning per process and does not stop the configuration. The
    // lock ends with this block, which matters because `logRadioUnavailable` below takes the same
    // mutex.
    if (catalogue->rfind("http:", 0) == 0) {
        std::lock_guard lock(oneTimeMutex());
        if (!std::exchange(oneTimeValues().radioPlainCatalogueWarned, true)) {
            fnd::Log::error("OVConfig", "The radio catalogue is configured over plain http: its bearer token and "
                                        "answers travel unprotected");
        }
    }
    configuration.tokenBaseURL = std::move(*token);
    configuration.catalogueBaseURL = std::move(*catalogue);
    configuration.clientIdentifier = std::move(*identifier);
    configuration.clientCertificatePath = deploymentFile(certificate->reveal());
    configuration.clientCertificatePassPhrase = std::move(*passPhrase);

    // Optional: the system's store applies either way.
    if (auto anchors = (*secrets)->secret(kTrustAnchorsKey)) {
        // An unreadable anchor refuses the whole configuration instead of being left out of the
        // list.
        for (const auto& name : listedNames(anchors->reveal())) {
            const std::string path = deploymentFile(name);
            auto pem = readTrustAnchor(path);
            if (!pem) {
                logRadioUnavailable("the trust anchor file " + path + " cannot be read as PEM certificates");
                return std::nullopt;
            }
            configuration.trustAnchorsPem.push_back(std::move(*pem));
        }
    }
    return configuration;
}

// Reads the same setting as the radio configuration, for callers that need the anchors alone. An
// empty list stands for "none named", "no secrets" and "a file could not be read" alike; the log
// tells the last case apart.
std::vector<std::string> OVConfig::deploymentTrustAnchorsPem() {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        return {};
    }
    auto anchors = (*secrets)->secret(kTrustAnchorsKey);
    if (!anchors) {
        return {};
    }
    std::vector<std::string> anchorsPem;
    for (const auto& name : listedNames(anchors->reveal())) {
        const std::string path = deploymentFile(name);
        auto pem = readTrustAnchor(path);
        if (!pem) {
            // All or none: a partial list would fail some servers' checks in a way that is hard to trace.
            std::lock_guard lock(oneTimeMutex());
            if (!std::exchange(oneTimeValues().trustAnchorsUnreadableLogged, true)) {
                fnd::Log::error("OVConfig", "The trust anchor file " + path + " cannot be read as PEM certificates");
            }
            return {};
        }
        anchorsPem.push_back(std::move(*pem));
    }
    return anchorsPem;
}

namespace {

// The deployment's https address under `key`; nullopt when it names none. A setting that is present but not an
// https address without credentials is ignored, with one log line naming it.
std::optional<std::string> deploymentHttpsURL(const char* key, bool OneTimeValues::*warned, const char* fallback) {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        return std::nullopt;
    }
    // An absent setting is normal and passes without a log line; the warning below is for one that
    // is present but unusable.
    auto configured = (*secrets)->secret(key);
    if (!configured) {
        return std::nullopt;
    }
    auto url = fnd::Url::parse(configured->reveal());
    // A full address, not a base: a query or fragment is allowed and no slash is added, unlike in
    // `radioBaseAddress`.
    if (url && url->scheme() == "https" && url->host() && !url->host()->empty() && !url->user()) {
        return url->absoluteString();
    }
    std::lock_guard lock(oneTimeMutex());
    // `warned` is a pointer to a member and picks this setting's own flag in the shared values.
    // `fallback` is just the end of the log sentence; the replacement itself is chosen by the
    // caller.
    if (!std::exchange(oneTimeValues().*warned, true)) {
        fnd::Log::error("OVConfig", "The setting \"" + std::string(key) + "\" is not an https address; " + fallback);
    }
    return std::nullopt;
}

} // namespace

std::string OVConfig::updateCheckURL() {
    return deploymentHttpsURL(kUpdateCheckURLKey, &OneTimeValues::updateCheckURLWarned,
                              "the update service's own is used")
        .value_or(updateCheckPath());
}

std::string OVConfig::pushTokenRegisterURL() {
    return deploymentHttpsURL(kPushTokenRegisterURLKey, &OneTimeValues::pushTokenRegisterURLWarned,
                              "the product's own is used")
        .value_or(pushNotificationTokenRegisterPath());
}

// There is no built-in address to fall back on, so callers must handle nullopt.
std::optional<std::string> OVConfig::pushPollURL() {
    return deploymentHttpsURL(kPushPollURLKey, &OneTimeValues::pushPollURLWarned, "no notification is delivered");
}

// Gives an empty value when the key cannot be read. The lock is taken on the failing path alone,
// and the message carries the error's text, not the key.
sec::SecretValue OVConfig::communicatorEncryptionKey() {
    auto secrets = sec::ConfigurationSecrets::shared();
    std::optional<sec::SecretValue> key;
    std::string why;
    if (!secrets) {
        why = secrets.error().localizedDescription();
    } else if (auto value = (*secrets)->secret(kCommunicatorEncryptionKeyKey)) {
        key = std::move(value).value();
    } else {
        why = value.error().localizedDescription();
    }
    if (key) {
        return std::move(*key);
    }
    std::lock_guard lock(oneTimeMutex());
    if (!std::exchange(oneTimeValues().communicatorKeyMissingLogged, true)) {
        fnd::Log::error("OVConfig", "Enciphered requests cannot be sent: " + why);
    }
    return {};
}

bool OVConfig::isProductionModeSubscriptionBuild(const Build& build) {
    // Builds that are not test builds ignore the stored switch altogether.
    if (!build.isTestBuild) {
        return true;
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const fnd::Value stored = defaults->object(kProductionModeSubscriptionBuildKey);
    // The first reading in a test build writes true, so from then on the key exists in the user
    // defaults and can be switched off there.
    if (stored.isNull()) {
        defaults->setBool(kProductionModeSubscriptionBuildKey, true);
        return true;
    }
    return stored.boolValue();
}

std::string OVConfig::accountAPIBaseURL(bool production) {
    const char* key = production ? kAccountAPIKey : kAccountAPITestKey;
    // Ends in a slash just as `radioBaseAddress` leaves a configured address, so callers can
    // append a path to either.
    const std::string fallback = apiHost(production) + "/";
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        return fallback;
    }
    auto configured = (*secrets)->secret(key);
    if (!configured) {
        return fallback;
    }
    // False refuses plain http, for the test server as well.
    if (auto base = radioBaseAddress(configured->reveal(), false)) {
        return *base;
    }
    std::lock_guard lock(oneTimeMutex());
    if (!std::exchange(oneTimeValues().accountBaseWarned[production ? 0 : 1], true)) {
        fnd::Log::error("OVConfig", "The setting \"" + std::string(key) +
                                        "\" is not an https address; the account server's own is used");
    }
    return fallback;
}

// The configured text is returned as written, without parsing; it is a host, so it should carry no
// scheme or path.
std::string OVConfig::webLoginHost() {
    if (auto secrets = sec::ConfigurationSecrets::shared()) {
        if (auto host = (*secrets)->secret(kWebLoginHostKey)) {
            return host->reveal();
        }
    }
    return kWebLoginHost;
}

std::optional<std::string> OVConfig::socialRedirectScheme() {
    if (auto secrets = sec::ConfigurationSecrets::shared()) {
        if (auto scheme = (*secrets)->secret(kSocialRedirectSchemeKey)) {
            return scheme->reveal();
        }
    }
    return std::nullopt;
}

bool OVConfig::useSandboxBasedSettingsScreen(const Build& build) {
    return build.edition != Edition::Standard;
}
bool OVConfig::supportsBuiltInUpdate(const Build& build) {
    return build.edition == Edition::Standard;
}
// Differs from `supportsLaunchAtLogin`: the subscription and game store editions support it but
// start with it off, and the platform store edition does not support it at all.
bool OVConfig::defaultStateForLaunchAtLogin(const Build& build) {
    return build.edition == Edition::Standard;
}

bool OVConfig::supportsChannelLayout(const Build& build) {
    return build.edition == Edition::Standard && !build.isTestBuild;
}

std::string OVConfig::productIdentifierForServer() {
    return productIdentifierForServer(fnd::Bundle::main()->bundleIdentifier());
}

// The whole identifier must match, case included: "com.lumentide.Orvo3DXAS" gives
// "com.lumentide.orvo3dxas". An identifier not in the table is returned unchanged.
std::string OVConfig::productIdentifierForServer(const std::string& bundleIdentifier) {
    for (const EditionIdentity& identity : kIdentities) {
        if (bundleIdentifier == identity.bundleIdentifier) {
            return identity.serverIdentifier;
        }
    }
    return bundleIdentifier;
}

// Sources are tried in order: this process's memory, the user defaults, the comment on the bundle,
// the vendor configuration, then the default name. The lock is held throughout, so two threads
// cannot settle on different names.
std::string OVConfig::resellerName() {
    std::lock_guard lock(oneTimeMutex());
    OneTimeValues& values = oneTimeValues();
    if (values.resellerName) {
        return *values.resellerName;
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // A stored name wins over the bundle's comment, so changing the comment after the first run
    // has no effect.
    if (const std::string* stored = defaults->object(kStoreVendorKey).asString()) {
        values.resellerName = *stored;
        return *stored;
    }
    std::optional<std::string> name = bundleComment();
    if (!name) {
        fnd::Value config = vendorConfigLocked();
        if (const std::string* vendor = config[kVendorNameKey].asString()) {
            name = *vendor;
        }
    }
    values.resellerName = name.value_or(kDefaultReseller);
    // The default name is stored too, which fixes the answer for later runs even if a comment or
    // vendor configuration appears afterwards.
    defaults->setString(kStoreVendorKey, *values.resellerName);
    return *values.resellerName;
}

std::string OVConfig::vendorBehaviourConfig() {
    std::lock_guard lock(oneTimeMutex());
    // The copy must stay alive while `behaviour` points into it. A missing entry, or one that is
    // not text, gives "Default".
    fnd::Value config = vendorConfigLocked();
    const std::string* behaviour = config[kVendorBehaviourConfigKey].asString();
    return behaviour ? *behaviour : kDefaultBehaviour;
}

bool OVConfig::isQuillmarkBuild() {
    return vendorBehaviourConfig() == kQuillmarkBehaviour;
}
bool OVConfig::isTavoliBuild() {
    return vendorBehaviourConfig() == kTavoliBehaviour;
}
sec::SecretValue OVConfig::analyticsAppKey() {
    return configuredSecret("analyticsAppKey", "");
}
bool OVConfig::isSandboxed(const Build& build) {
    return build.edition == Edition::PlatformStore;
}
bool OVConfig::supportsLaunchAtLogin(const Build& build) {
    return !isSandboxed(build);
}

// Follows its own flag, `isUpdateProductionServer`, while the launch and push addresses below
// follow `isProductionModeBuild`; a build can therefore mix the two hosts.
std::string OVConfig::updateCheckPath(const Build& build) {
    return apiHost(build.isUpdateProductionServer) + kUpdateCheckPath;
}

std::string OVConfig::launchTrackURL(const Build& build) {
    return apiHost(build.isProductionModeBuild) + kLaunchTrackPath;
}

std::string OVConfig::pushNotificationTokenRegisterPath(const Build& build) {
    return apiHost(build.isProductionModeBuild) + kPushTokenRegisterPath;
}

// Chosen by the same flag as the environment value below, so the application and the platform name
// agree on sandbox or production.
std::string OVConfig::pushNotificationappARN(const Build& build) {
    return build.isProductionModeBuild ? kPushApplication : kPushSandboxApplication;
}

std::string OVConfig::pushNotificationAPNSEnvironmentValue(const Build& build) {
    return build.isProductionModeBuild ? kPushPlatform : kPushSandboxPlatform;
}

std::string OVConfig::privacyPolicyURL() {
    return std::string(kWebSite) + kPrivacyPolicyPath;
}
std::string OVConfig::helpLink() {
    return std::string(kWebSite) + kHelpPath;
}
std::string OVConfig::FAQLink() {
    return std::string(kWebSite) + kFAQPath;
}
std::string OVConfig::downloadManualLink() {
    return std::string(kWebSite) + kManualPath;
}

std::string OVConfig::blogLink() {
    auto isAppleSilicon = OVSettingsEnvironment::current().isAppleSiliconSystem;
    // With no hook installed to tell the processor, the Intel page is given.
    return std::string(kBlog) + (isAppleSilicon && isAppleSilicon() ? kAppleSiliconBlogPath : kIntelBlogPath);
}

std::string OVConfig::micModeDisableHelperLink() {
    return std::string(kContentHost) + kVoiceIsolationImagePath;
}
std::string OVConfig::supportMailIdForBlock() {
    return kSupportMail;
}

double OVConfig::updateCheckInterval(const Build& build) {
    return build.isProductionModeBuild ? 172800 : 300;
}
double OVConfig::launchTrackPostTickInterval(const Build& build) {
    return build.isProductionModeBuild ? 14400 : 60;
}

double OVConfig::launchTrackPostTickToleranceInterval(const Build& build) {
    // In production the tolerance is 600 against an interval of 14400, one twenty-fourth;
    // otherwise it is 60, as long as the interval itself.
    return build.isProductionModeBuild ? 600 : 60;
}

bool OVConfig::supportsAppsVolumeControl() {
    // The two exclude each other: volume control per application is offered just when tap input is
    // not in use.
    return !OVDefaults::sharedDefaults()->shouldUseTapInput();
}
bool OVConfig::enableBluetoothSyncFix() {
    return OVDefaults::sharedDefaults()->enableBluetoothSyncFixState();
}

bool OVConfig::supportsMicrophoneRecordUsingOrvoAudio() {
    return OVDefaults::sharedDefaults()->supportsMicrophoneRecordingUsingOrvOAudio();
}

bool OVConfig::shouldHideDriverOnOrvoUnload() {
    return OVDefaults::sharedDefaults()->shouldHideDriverOnAppQuit();
}

bool OVConfig::shouldApplyFXNotAppliedFix() {
    return OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kShouldApplyFXNotAppliedFix, true);
}

bool OVConfig::shouldApplyBTNoAudioFix() {
    return OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kShouldApplyBTNoAudioFix, true);
}

bool OVConfig::shouldEnableProductionLogs() {
    fnd::Value level = fnd::UserDefaults::standardUserDefaults()->object(kProductionLogsKey);
    // Only the number 1 turns the logs on: true, the text "1" and 2 do not. Booleans are ruled out
    // separately, so that a stored true cannot count as 1.
    return level.isNumber() && !level.isBool() && level.doubleValue() == 1.0;
}

bool OVConfig::isNotificationServiceOptedOut() {
    return OVDefaults::sharedDefaults()->isNotificationServiceOptedOut();
}
bool OVConfig::isAnalyticsServiceOptedOut() {
    return OVDefaults::sharedDefaults()->isAnalyticsServiceOptedOut();
}

void OVConfig::setIsNotificationServiceOptedOutWithState(bool state) {
    // The choice is stored before the service is told, so a listener that reads the setting back
    // sees the new state. With no listener installed the choice is still kept. The analytics
    // setter below keeps the same order.
    OVDefaults::sharedDefaults()->setIsNotificationServiceOptedOut(state);
    if (auto tell = OVSettingsEnvironment::current().notificationServicesOptOut) {
        tell(state);
    }
}

void OVConfig::setIsAnalyticsServiceOptedOutWithState(bool state) {
    OVDefaults::sharedDefaults()->setIsAnalyticsServiceOptedOut(state);
    if (auto tell = OVSettingsEnvironment::current().analyticsServicesOptOut) {
        tell(state);
    }
}

bool OVConfig::supportsLiquidGlass() {
    return OVSettingsEnvironment::current().isOperatingSystemAtLeast(26, 0, 0);
}

void OVConfig::forgetOneTimeValues() {
    std::lock_guard lock(oneTimeMutex());
    // Clears the remembered values and the log flags together, so warnings can appear again. A
    // reseller name already written to the user defaults survives and is read back at the next
    // call.
    oneTimeValues() = OneTimeValues{};
}
