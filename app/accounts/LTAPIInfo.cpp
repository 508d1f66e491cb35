/*
 * Gathers the identity that requests send from the device, the user defaults, the build
 * configuration and a few process-wide values. App type, product and app id live in one static
 * record that all callers share, and they keep a computed or set value until they are reset.
 * Serial number, system user id and country are asked for again at each call. generateAPIInfo
 * starts from the basic record and only adds the token.
 */
#include "app/accounts/LTAPIInfo.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "frameworks/devicekit/LTDeviceInfo.h"

namespace {

// An empty optional means "not computed yet". The product has a constant default and so needs no
// such state.
struct ClassValues {
    std::optional<std::string> appType;
    std::string product = LTAPIInfo::kDefaultProduct;
    std::optional<std::string> appId;
};

ClassValues& classValues() {
    static ClassValues values;
    return values;
}

} // namespace

std::optional<std::string> LTAPIInfo::deviceID() {
    std::optional<std::string> serial = LTDeviceInfo::serialNumber();
    if (!serial) {
        return std::nullopt;
    }
    const std::optional<std::string> systemUserId = OVDefaults::sharedDefaults()->readSystemUserId();
    // Only a missing id leaves out the suffix. With serial "C02XYZ", the id "ada" gives
    // "C02XYZ[uid:ada]" and an empty stored id gives "C02XYZ[uid:]".
    if (!systemUserId) {
        return serial;
    }
    return *serial + "[uid:" + *systemUserId + "]";
}

std::string LTAPIInfo::currentCountryCode() {
    return LTDeviceInfo::countryCode().value_or(kUnknownCountry);
}

std::string LTAPIInfo::classAppType() {
    // A value set before the first read wins, and OVConfig is then not asked at all.
    if (!classValues().appType) {
        classValues().appType = OVConfig::appTypeForServer();
    }
    return *classValues().appType;
}

void LTAPIInfo::setClassAppType(std::string appType) {
    classValues().appType = std::move(appType);
}

std::string LTAPIInfo::classProduct() {
    return classValues().product;
}

void LTAPIInfo::setClassProduct(std::string product) {
    classValues().product = std::move(product);
}

std::string LTAPIInfo::classAppId() {
    if (!classValues().appId) {
        classValues().appId = OVConfig::productIdentifierForServer();
    }
    return *classValues().appId;
}

void LTAPIInfo::setClassAppId(std::string appId) {
    classValues().appId = std::move(appId);
}

void LTAPIInfo::resetClassValues() {
    // Assigning a fresh record empties both optionals, so the next read asks OVConfig again.
    classValues() = ClassValues{};
}

LTAPIInfo LTAPIInfo::generateBasicAPIInfo() {
    LTAPIInfo info;
    info.setDeviceId(deviceID());
    info.setUserDeviceId(LTDeviceInfo::userDeviceIdentifier());
    info.setIsTestMode(OVConfig::isTestBuild());
    info.setIsProduction(OVConfig::isProductionModeBuild());
    info.setAppType(classAppType());
    info.setProduct(classProduct());
    info.setAppId(classAppId());
    info.setCountryCode(currentCountryCode());
    return info;
}

LTAPIInfo LTAPIInfo::generateAPIInfo(const std::string& token) {
    LTAPIInfo info = generateBasicAPIInfo();
    // The token is stored as given: an empty text becomes a present but empty token, not a missing
    // one.
    info.setDeviceToken(token);
    return info;
}
