#pragma once

#include <optional>
#include <string>

// The identity that account and privacy requests copy into their parameters: the device, the computer's user, the
// product and its edition, the country, and the API access token when the caller holds one. Built per request.
class LTAPIInfo {
public:
    static constexpr const char* kDefaultProduct = "orvo3d";
    static constexpr const char* kUnknownCountry = "Unknown";

    // A record with every field but deviceToken and apiKey filled.
    static LTAPIInfo generateBasicAPIInfo();
    // The same with deviceToken set to the API access token.
    static LTAPIInfo generateAPIInfo(const std::string& token);

    // The machine's serial number, followed by "[uid:" + the system user id + "]" once a system user id is
    // stored (also an empty one); nothing when the machine answers no serial number. Read afresh at every call.
    static std::optional<std::string> deviceID();
    // The class-level values carry a "class" or "current" prefix so that the record's own accessors keep the
    // field names.
    // The locale's region, or "Unknown"; read afresh at every call.
    static std::string currentCountryCode();
    // Computed at first use by OVConfig::appTypeForServer, until set.
    static std::string classAppType();
    static void setClassAppType(std::string appType);
    // "orvo3d" until set.
    static std::string classProduct();
    static void setClassProduct(std::string product);
    // Computed at first use by OVConfig::productIdentifierForServer, until set.
    static std::string classAppId();
    static void setClassAppId(std::string appId);
    // Tests: the class-level values start over.
    static void resetClassValues();

    bool isTestMode() const { return isTestMode_; }
    void setIsTestMode(bool testMode) { isTestMode_ = testMode; }
    // The API access token; a secret, never logged.
    const std::optional<std::string>& deviceToken() const { return deviceToken_; }
    void setDeviceToken(std::optional<std::string> token) { deviceToken_ = std::move(token); }
    const std::optional<std::string>& deviceId() const { return deviceId_; }
    void setDeviceId(std::optional<std::string> deviceId) { deviceId_ = std::move(deviceId); }
    const std::optional<std::string>& userDeviceId() const { return userDeviceId_; }
    void setUserDeviceId(std::optional<std::string> userDeviceId) { userDeviceId_ = std::move(userDeviceId); }
    const std::optional<std::string>& apiKey() const { return apiKey_; }
    void setApiKey(std::optional<std::string> apiKey) { apiKey_ = std::move(apiKey); }
    const std::optional<std::string>& appId() const { return appId_; }
    void setAppId(std::optional<std::string> appId) { appId_ = std::move(appId); }
    const std::optional<std::string>& appType() const { return appType_; }
    void setAppType(std::optional<std::string> appType) { appType_ = std::move(appType); }
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    void setCountryCode(std::optional<std::string> countryCode) { countryCode_ = std::move(countryCode); }
    const std::optional<std::string>& product() const { return product_; }
    void setProduct(std::optional<std::string> product) { product_ = std::move(product); }
    bool isProduction() const { return isProduction_; }
    void setIsProduction(bool production) { isProduction_ = production; }

private:
    bool isTestMode_ = false;
    std::optional<std::string> deviceToken_;
    std::optional<std::string> deviceId_;
    std::optional<std::string> userDeviceId_;
    std::optional<std::string> apiKey_;
    std::optional<std::string> appId_;
    std::optional<std::string> appType_;
    std::optional<std::string> countryCode_;
    std::optional<std::string> product_;
    bool isProduction_ = true;
};
