/*
 * Turns plain values into keyed archives and back, and gathers the facts about the machine and
 * application that are sent to servers. Both archive calls turn a library error into a log line
 * and an empty optional, so callers have no error object to handle. The device dictionary is
 * assembled from OVSettingsEnvironment's functions, the current locale, the clock and the main
 * bundle. A source that is missing gives an empty text or zero, so the set of keys stays the same.
 */
#include "app/settings/OVConstants.h"

#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

#include <ctime>

namespace {

constexpr const char* kLogComponent = "OVConstants";
constexpr const char* kArchiveErrorText = "ORVODEBUG archivedData error ";
constexpr const char* kUnarchiveErrorText = "unarchive Error: ";
constexpr const char* kOSName = "OSX";

// Offset in seconds east of GMT, including any daylight saving in force now: one hour ahead gives
// 3600. It can therefore change during the year. A failed conversion gives 0, the same as GMT
// itself.
int64_t timeZoneOffsetFromGMT() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

// Calling an empty std::function throws, so a source that was never installed is answered with an
// empty text.
std::string textOf(const std::function<std::string()>& source) {
    return source ? source() : std::string();
}

} // namespace

std::optional<fnd::Data> OVConstants::archiveObject(const fnd::Value& value) {
    fnd::Expected<fnd::Data> archive = fnd::KeyedArchive::archivedData(value);
    if (!archive) {
        fnd::Log::error(kLogComponent, kArchiveErrorText + archive.error().localizedDescription());
        return std::nullopt;
    }
    return std::move(*archive);
}

std::optional<fnd::Value> OVConstants::unarchiveObject(const fnd::Data& data) {
    fnd::Expected<fnd::Value> value = fnd::KeyedArchive::unarchivedValue(data);
    if (!value) {
        fnd::Log::error(kLogComponent, kUnarchiveErrorText + value.error().localizedDescription());
        return std::nullopt;
    }
    // An archive that holds null also reads as none, but without a log line, since the reading
    // itself succeeded.
    if (value->isNull()) {
        return std::nullopt;
    }
    return std::move(*value);
}

std::string OVConstants::appVersion() {
    const fnd::Value& version = fnd::Bundle::main()->objectForInfoDictionaryKey(fnd::Bundle::kShortVersionKey);
    // Null when the entry is missing or is not a string; both end as an empty text.
    const std::string* text = version.asString();
    return text ? *text : std::string();
}

fnd::Dictionary OVConstants::deviceInfoDictionary() {
    const OVSettingsEnvironment environment = OVSettingsEnvironment::current();
    // Without an installed function the version is value-initialized, which makes OSVersion 0.
    const OVSettingsEnvironment::OperatingSystemVersion os = environment.operatingSystemVersion
                                                                 ? environment.operatingSystemVersion()
                                                                 : OVSettingsEnvironment::OperatingSystemVersion{};
    const fnd::Locale locale = fnd::Locale::current();
    // OSVersion packs major and minor into one number: 15.2.1 becomes 15 * 100 + 2 = 1502, and the
    // patch number is dropped. A locale without a region yields an empty code, and its country
    // name is empty as well.
    return {
        {"MacSerialNumber", textOf(environment.macSerialNumber)},
        {"DeviceModel", textOf(environment.hardwareModel)},
        {"TimeZone", timeZoneOffsetFromGMT()},
        {"OSName", kOSName},
        {"OSVersion", os.major * 100 + os.minor},
        {"CountryCode", locale.regionCode().value_or("")},
        // The servers group by the English name; a locale without a region has none.
        {"CountryName", fnd::Locale::englishRegionName(locale.regionCode().value_or("")).value_or("")},
        {"LanguageCode", locale.languageCode()},
        {"ApplicationId", fnd::Bundle::main()->bundleIdentifier()},
        {"ApplicationVersion", appVersion()},
    };
}
