/*
 * Reads facts about the machine, system version and locale anew on each call, and builds a device
 * identifier from the serial number and a random UUID. The UUID is stored twice: the user defaults
 * are asked first, and the secret store is the backup that refills them. userDeviceIdentifier()
 * ties this together by looking up the UUID, or making and storing one, under a single lock. The
 * serial part is not stored, so it can change while the UUID part stays the same.
 */
#include "frameworks/devicekit/LTDeviceInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Random.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Screen.h"

#include <ctime>
#include <mutex>

namespace {

constexpr const char* kLogComponent = "devicekit";
constexpr const char* kDeviceIDSuffix = "DeviceID";
// The program's id for the platform UUID; the same one the application core uses, so both name the same machine.
constexpr const char* kPlatformUUIDApplicationId = "8C3E5B1A-7D24-4F69-B0E1-52A9C6D8F317";
constexpr double kRetinaScale = 2.0;
constexpr int64_t kUnknownVersionId = 8;

// The key serves as both service and account. storeDeviceID() writes its item under the same pair,
// so finding, removing and adding all address one entry.
sec::SecretQuery deviceIDQuery() {
    sec::SecretQuery query;
    query.service = LTDeviceInfo::deviceIDKey();
    query.account = query.service;
    return query;
}

} // namespace

std::string LTDeviceInfo::deviceModel() {
    return sys::MachineFacts::current().modelIdentifier();
}

std::string LTDeviceInfo::systemName() {
    return sys::MachineFacts::current().hostName();
}

std::string LTDeviceInfo::deviceModelName() {
    return sys::MachineFacts::current().machineName();
}

// The offset is the one in force now, daylight saving included: Berlin gives 3600 in winter and
// 7200 in summer.
int64_t LTDeviceInfo::timeZone() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

std::optional<std::string> LTDeviceInfo::countryCode() {
    return fnd::Locale::current().regionCode();
}

std::string LTDeviceInfo::countryName() {
    const auto code = countryCode();
    if (!code) {
        return kUnknownCountry;
    }
    // A region code without an English name ends in the same fallback as a missing region.
    return fnd::Locale::englishRegionName(*code).value_or(kUnknownCountry);
}

std::string LTDeviceInfo::languageCode() {
    const std::string language = fnd::Locale::current().languageCode();
    return language.empty() ? kUnknownLanguage : language;
}

// Takes the first preferred language with its region, so a German user in Austria gives "de-AT"
// where languageCode() gives "de". The list is tested before front(), which is undefined on an
// empty one.
std::string LTDeviceInfo::localizationLanguageCode() {
    const auto languages = fnd::Locale::preferredLanguages();
    return languages.empty() || languages.front().empty() ? kUnknownLanguage : languages.front();
}

std::optional<std::string> LTDeviceInfo::osVersion() {
    const auto version = sys::PlatformVersion::current();
    // All zeros stands for a version that could not be read. Otherwise all three parts are
    // written, so 11.2 becomes "11.2.0".
    if (version.major == 0 && version.minor == 0 && version.patch == 0) {
        return std::nullopt;
    }
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

int64_t LTDeviceInfo::osVersionId() {
    const auto version = sys::PlatformVersion::current();
    return osVersionId(version.major, version.minor);
}

int64_t LTDeviceInfo::osVersionId(int64_t major, int64_t minor) {
    if (major == 11) {
        return 6;
    }
    if (major == 12) {
        return 7;
    }
    // For 10.x the number is the minor version less 10: 10.10 gives 0 and 10.15 gives 5. 10.9
    // gives -1, outside the range, and so the unknown number 8.
    const int64_t step = minor - 10;
    return step >= 0 && step <= 5 ? step : kUnknownVersionId;
}

std::optional<std::string> LTDeviceInfo::serialNumber() {
    const sys::MachineFacts facts = sys::MachineFacts::current();
    if (auto serial = facts.serialNumber()) {
        return serial;
    }
    std::string uuid = facts.platformUUID(kPlatformUUIDApplicationId);
    // An empty UUID becomes nullopt, so callers have one way to see that nothing identifies the
    // machine.
    return uuid.empty() ? std::nullopt : std::optional<std::string>(std::move(uuid));
}

// Stored identifiers are found only through this key. Changing how it is built would leave them
// behind, and the next call would make a new identifier.
std::string LTDeviceInfo::deviceIDKey() {
    const std::string identifier = fnd::Bundle::main()->bundleIdentifier();
    return fnd::Paths::lastComponent(identifier) + "_" + kDeviceIDSuffix;
}

std::optional<std::string> LTDeviceInfo::retrieveStoredDeviceID() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const std::string key = deviceIDKey();
    if (auto stored = defaults->stringForKey(key)) {
        return stored;
    }
    sec::SecretItem item;
    // A failed lookup and an empty item both count as nothing stored, which makes
    // userDeviceIdentifier() create an identifier.
    if (sec::SecretStore::shared()->find(deviceIDQuery(), &item) != sec::kSecSuccess || item.data.empty()) {
        return std::nullopt;
    }
    std::string identifier(item.data.begin(), item.data.end());
    // Writing the copy back lets the next call finish at the defaults without asking the secret
    // store.
    defaults->setObject(key, fnd::Value(identifier));
    defaults->synchronize();
    return identifier;
}

void LTDeviceInfo::storeDeviceID(const std::string& identifier) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setObject(deviceIDKey(), fnd::Value(identifier));
    defaults->synchronize();
    auto store = sec::SecretStore::shared();
    // Removing first lets the add below replace an earlier item. There may be none, so the result
    // is not checked.
    store->remove(deviceIDQuery());
    // The store's default protection for the user: the identifier is not needed before the user has logged in.
    sec::SecretItem item;
    item.service = deviceIDKey();
    item.account = item.service;
    item.data = fnd::Data(identifier.begin(), identifier.end());
    const int32_t status = store->add(item);
    // A failure is only logged: the defaults were written above and still serve the identifier,
    // but there is no new backup copy should they be lost.
    if (status != sec::kSecSuccess) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "Device ID can not be stored! %d", status);
    } else {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "Device ID successfully stored: %s", identifier.c_str());
    }
}

std::string LTDeviceInfo::userDeviceIdentifier() {
    const std::optional<std::string> serial = serialNumber();
    std::string identifier;
    {
        // Two first calls at once would otherwise each make an identifier, and the last stored would win.
        static std::mutex creation;
        // The lock spans both lookup and creation, so a second caller waits and then finds what
        // the first one stored. The serial number is read before it, as it takes no part in
        // creation.
        std::lock_guard lock(creation);
        if (auto stored = retrieveStoredDeviceID()) {
            identifier = *stored;
        } else {
            identifier = sec::Random::uuidString();
            storeDeviceID(identifier);
        }
    }
    return serial.value_or("Unknown") + "_" + identifier;
}

// Without a main screen the answer is false.
bool LTDeviceInfo::isDisplayRetina() {
    const auto screen = ui::Screen::mainScreen();
    return screen && isTargetDisplayRetina(screen->screenNumber());
}

void lt_copySerialNumber(std::optional<std::string>* serial) {
    if (serial == nullptr) {
        return;
    }
    *serial = std::nullopt;
    *serial = LTDeviceInfo::serialNumber();
}

bool isTargetDisplayRetina(uint32_t displayId) {
    for (const ui::Screen& screen : ui::Screen::screens()) {
        // The number must match as well, so a dense second screen does not count for the one asked
        // about. An unknown number gives false.
        if (screen.screenNumber() == displayId && screen.backingScaleFactor() >= kRetinaScale) {
            return true;
        }
    }
    return false;
}
