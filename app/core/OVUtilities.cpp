/*
 * Turns durations into text, finds where a day starts and ends, decides which file extensions
 * count as media, remembers the processor kind and reads JSON objects. The type lists flow one
 * way: constant lists gain upper-case copies, are joined and cached once per process, then are
 * folded into lower-case sets that answer the extension questions. The day functions come in
 * pairs: the short form supplies the current time and calendar, the long form does the arithmetic.
 * The processor kind is kept in the user defaults, where a stored number is preferred to a new
 * probe.
 */
#include "app/core/OVUtilities.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/MachineFacts.h"

#include "app/settings/OVConfig.h"

#include <cstdio>
#include <set>

namespace {

constexpr const char* kLogComponent = "OVUtilities";

// The order reaches the callers: with the added types, supportedMediaFiles() has "mp3" at index 0,
// "afic" at 11 and "MP3" at 12.
const std::vector<std::string> kBaseMediaTypes = {"mp3", "alac", "ogg", "m4a", "aiff", "aif", "caf", "wav", "ac3"};
const std::vector<std::string> kAddedMediaTypes = {"flac", "aac", "afic"};
// "ogg" is in the base list too, so the joined list holds it twice; the sets built from that list
// merge the two.
const std::vector<std::string> kHighResMediaTypes = {"dff", "dsf", "ape", "ogg", "tta", "3gp"};

// Appends an upper-case copy of every entry after the originals, so n entries become 2n. Only
// ASCII letters change: "m4a" gives "M4A".
std::vector<std::string> withUpperCase(std::vector<std::string> types) {
    // Taken before the loop because push_back grows the vector; a loop testing types.size() would
    // never catch up.
    const size_t count = types.size();
    for (size_t i = 0; i < count; ++i) {
        std::string upper = types[i];
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        types.push_back(std::move(upper));
    }
    return types;
}

struct Clock3 {
    int64_t hours;
    int64_t minutes;
    int64_t seconds;
};

// Drops the fraction first, then divides as integers: 3725.8 becomes 3725, which gives 1 hour,
// (3725 / 60) % 60 = 2 minutes and 5 seconds. The duration must be finite and fit in 64 bits, as
// converting any other double to int64_t is undefined.
Clock3 split(double duration) {
    const auto s = static_cast<int64_t>(duration);
    return {s / 3600, (s / 60) % 60, s % 60};
}

} // namespace

std::string OVUtilities::formatDurationText(double seconds) {
    const Clock3 c = split(seconds);
    char text[96];
    // Below an hour the hours field is zero and is left out: 3599.9 gives "59 min 59 sec", and
    // 3600 is the first value with an hour part.
    if (static_cast<int64_t>(seconds) < 3600) {
        std::snprintf(text, sizeof text, "%lld min %lld sec", static_cast<long long>(c.minutes),
                      static_cast<long long>(c.seconds));
    } else {
        std::snprintf(text, sizeof text, "%lld hr %lld min %lld sec", static_cast<long long>(c.hours),
                      static_cast<long long>(c.minutes), static_cast<long long>(c.seconds));
    }
    return text;
}

std::string OVUtilities::formatDurationClock(double seconds) {
    const Clock3 c = split(seconds);
    char text[96];
    if (static_cast<int64_t>(seconds) < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(c.minutes),
                      static_cast<long long>(c.seconds));
    } else {
        std::snprintf(text, sizeof text, "%lld:%lld:%02lld", static_cast<long long>(c.hours),
                      static_cast<long long>(c.minutes), static_cast<long long>(c.seconds));
    }
    return text;
}

std::string OVUtilities::dayEndTestFilePath() {
    return fnd::Paths::home() + "/Music/DayEndInterval.plist";
}

double OVUtilities::secondsUntilDayEnd() {
    std::optional<fnd::Value> dayEndOverride;
    // Only test builds look for the file. If it cannot be read or is not a dictionary, the
    // override stays empty and the boundary stays at midnight.
    if (OVConfig::isTestBuild()) {
        if (auto file = fnd::PropertyList::readFile(dayEndTestFilePath()); file && file->isDictionary()) {
            dayEndOverride = *file;
        }
    }
    return secondsUntilDayEnd(fnd::Date::now(), fnd::Calendar::current(), dayEndOverride);
}

// Forms the boundary from today's date in the given calendar and subtracts the moment. At 23:00
// UTC without an override that is 24:00 - 23:00 = 3600 seconds; with an override of 18:30 and a
// moment of 19:00 it is -1800, so callers must expect negative results.
double OVUtilities::secondsUntilDayEnd(fnd::Date now, const fnd::Calendar& calendar,
                                       const std::optional<fnd::Value>& dayEndOverride) {
    const fnd::DateComponents today = calendar.components(now);
    fnd::DateComponents end;
    end.year = today.year;
    end.month = today.month;
    end.day = today.day;
    // Hour 24 relies on the calendar carrying it over into the next day's midnight, so no day has
    // to be added here across a month or year end.
    end.hour = 24;
    end.minute = 0;
    end.second = 0;
    if (dayEndOverride) {
        // A missing or non-number field keeps the midnight value of that field.
        const auto field = [&](const char* key, std::optional<int>& target) {
            if (const fnd::Value& value = (*dayEndOverride)[key]; value.isNumber()) {
                target = static_cast<int>(value.intValue());
            }
        };
        field("Hour", end.hour);
        field("Minute", end.minute);
        field("Seconds", end.second);
    }
    const std::optional<fnd::Date> date = calendar.date(end);
    if (!date) {
        return -1;
    }
    return date->timeIntervalSince(now);
}

fnd::Date OVUtilities::startOfToday() {
    return startOfToday(fnd::Date::now(), fnd::Calendar::current());
}

fnd::Date OVUtilities::startOfToday(fnd::Date now, const fnd::Calendar& calendar) {
    const fnd::DateComponents today = calendar.components(now);
    fnd::DateComponents start;
    start.year = today.year;
    start.month = today.month;
    start.day = today.day;
    start.hour = 0;
    start.minute = 0;
    start.second = 0;
    // If the calendar cannot form midnight, the given moment itself comes back, which is then not
    // the start of a day.
    return calendar.date(start).value_or(now);
}

std::string OVUtilities::macModelFamilyName(int64_t deviceId) {
    switch (deviceId) {
    case 0:
        return "imac";
    case 2:
        return "macbook air";
    case 3:
        return "mac mini";
    case 4:
        return "mac pro";
    case 5:
        return "macbook";
    case 6:
        return "mac studio";
    // Identifier 1 has no case of its own and lands here with the negative and unlisted ones.
    default:
        return "macbook pro";
    }
}

std::vector<std::string> OVUtilities::supportedMediaFiles(int64_t osVersionCode) {
    std::vector<std::string> types = kBaseMediaTypes;
    if (osVersionCode >= kAddedMediaTypesVersionCode) {
        types.insert(types.end(), kAddedMediaTypes.begin(), kAddedMediaTypes.end());
    }
    return withUpperCase(std::move(types));
}

std::vector<std::string> OVUtilities::supportedHighResMediaFiles() {
    return withUpperCase(kHighResMediaTypes);
}

// From version code 1013 on, 24 plain entries are followed by 12 high-resolution ones; below it
// the result is just the 18 plain entries.
std::vector<std::string> OVUtilities::supportedAllMediaFiles(int64_t osVersionCode) {
    std::vector<std::string> types = supportedMediaFiles(osVersionCode);
    if (osVersionCode >= kAddedMediaTypesVersionCode) {
        const std::vector<std::string> highRes = supportedHighResMediaFiles();
        types.insert(types.end(), highRes.begin(), highRes.end());
    }
    return types;
}

const std::vector<std::string>& OVUtilities::allMediaFileTypes() {
    // Built with the default version code on the first call; the language runs this initialization
    // once even when several threads arrive together.
    static const std::vector<std::string> types = supportedAllMediaFiles();
    return types;
}

const std::vector<std::string>& OVUtilities::highResMediaFileTypes() {
    static const std::vector<std::string> types = supportedHighResMediaFiles();
    return types;
}

// Folds ASCII letters without regard to the locale and keeps other bytes as they are, so "mp3 "
// with its space does not match "mp3".
std::string OVUtilities::comparableExtension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The lists' misspelt AIFF-C entry stands for the extension files carry.
std::set<std::string> OVUtilities::comparableMediaTypes(const std::vector<std::string>& types) {
    // The lists carry each type in both cases, so "mp3" and "MP3" fold into one entry and the 36
    // joined entries shrink to 17.
    std::set<std::string> comparable;
    for (const std::string& type : types) {
        const std::string lower = comparableExtension(type);
        comparable.insert(lower == "afic" ? std::string("aifc") : lower);
    }
    return comparable;
}

// The sets are never destroyed: background work (a drop's file collection) may still ask while the process exits.
bool OVUtilities::isSupportedMediaFile(std::string_view extension) {
    // The set owns its strings, so once built it no longer needs the cached vector, which is
    // destroyed at exit.
    static const std::set<std::string>& types = *new std::set<std::string>(comparableMediaTypes(allMediaFileTypes()));
    return types.contains(comparableExtension(extension));
}

// The joined list behind isSupportedMediaFile() contains this list, so an extension accepted here
// is accepted there too.
bool OVUtilities::isHighResMediaFile(std::string_view extension) {
    static const std::set<std::string>& types =
        *new std::set<std::string>(comparableMediaTypes(highResMediaFileTypes()));
    return types.contains(comparableExtension(extension));
}

void OVUtilities::defineAppleSiliconSystemState() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (!defaults->object(kSystemArchitectureKey).isNull()) {
        return;
    }
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "systemArchitecture: %s",
                     sys::MachineFacts::current().cpuBrand().c_str());
    // The product's two kinds are the ARM machines and the x86 ones, whoever made the x86 processor.
    constexpr bool kIsArm = sys::MachineFacts::isArmProcessor();
    // The stored value is a compile-time constant: it follows the processor the program was built
    // for, while the brand text above is just logged.
    defaults->setBool(kSystemArchitectureKey, kIsArm);
}

bool OVUtilities::isAppleSiliconSystem() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    fnd::Value stored = defaults->object(kSystemArchitectureKey);
    if (!stored.isNumber()) {
        defineAppleSiliconSystemState();
        // Read again because the call may have stored a boolean, which passes isNumber() as well.
        // A stored string keeps that call from writing, so it is still no number here and the
        // answer is false.
        stored = defaults->object(kSystemArchitectureKey);
    }
    return stored.isNumber() && stored.boolValue();
}

std::optional<fnd::Dictionary> OVUtilities::dictionaryFromJSONData(const std::optional<fnd::Data>& data) {
    if (!data) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> parsed = fnd::Json::parse(*data);
    if (!parsed || !parsed->isDictionary()) {
        return std::nullopt;
    }
    // The dictionary is copied out, since the parsed value ends with this function. "{}" therefore
    // gives an empty dictionary, not an absent one.
    return *parsed->asDictionary();
}
