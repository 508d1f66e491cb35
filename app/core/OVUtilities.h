#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Shared class-level helpers of the main program: duration texts, day boundaries, the media file types the program
// opens, the processor-architecture state and JSON to dictionary.
class OVUtilities {
public:
    static constexpr const char* kSystemArchitectureKey = "SystemArchitecture";
    // Version code from which the added media types count (10.13). The Linux media layer decodes them everywhere.
    static constexpr int64_t kAddedMediaTypesVersionCode = 1013;

    // "%d min %d sec", or "%d hr %d min %d sec" from an hour on; the seconds are truncated toward zero.
    static std::string formatDurationText(double seconds);
    // "%d:%02d", or "%d:%d:%02d" from an hour on (only the seconds are padded).
    static std::string formatDurationClock(double seconds);

    // Seconds from now until midnight at the end of today; -1 when the calendar cannot form that date. In test
    // builds a day-end file in the Music folder ("Hour", "Minute", "Seconds") moves the boundary.
    static double secondsUntilDayEnd();
    // The same for a given moment and calendar, with the day-end override dictionary (test builds) when present.
    static double secondsUntilDayEnd(fnd::Date now, const fnd::Calendar& calendar,
                                     const std::optional<fnd::Value>& dayEndOverride);
    // 00:00:00 of the current day, local time.
    static fnd::Date startOfToday();
    static fnd::Date startOfToday(fnd::Date now, const fnd::Calendar& calendar);
    // The path of the day-end file that test builds read.
    static std::string dayEndTestFilePath();

    // The lower-case family name for a device identifier of the supported-computer list (0 "imac" ... 6 "mac
    // studio"); anything else is "macbook pro".
    static std::string macModelFamilyName(int64_t deviceId);

    // File-name extensions without the dot: the plain list in lower case then upper case; the high-resolution list
    // likewise; and the two joined. The version code decides whether the added types count.
    static std::vector<std::string> supportedMediaFiles(int64_t osVersionCode = kAddedMediaTypesVersionCode);
    static std::vector<std::string> supportedHighResMediaFiles();
    static std::vector<std::string> supportedAllMediaFiles(int64_t osVersionCode = kAddedMediaTypesVersionCode);
    // Computed once per process.
    static const std::vector<std::string>& allMediaFileTypes();
    static const std::vector<std::string>& highResMediaFileTypes();
    // Whether a file-name extension (without the dot) is one the program opens (any of the lists above) or one the
    // high-resolution player takes. One rule for every list: the extension is compared in lower case, and the
    // lists' "afic" stands for the AIFF-C extension "aifc".
    static bool isSupportedMediaFile(std::string_view extension);
    static bool isHighResMediaFile(std::string_view extension);
    // The same rule for a list of the caller's own: the list in comparable form, and an extension in comparable form
    // (lower case), to be looked up in it.
    static std::set<std::string> comparableMediaTypes(const std::vector<std::string>& types);
    static std::string comparableExtension(std::string_view extension);

    // The stored architecture state: YES for an ARM processor, NO for an x86 one. Probed and stored on first need.
    static bool isAppleSiliconSystem();
    // Probes the processor and stores the state under "SystemArchitecture" unless any value is stored there.
    static void defineAppleSiliconSystemState();

    // The top-level JSON object as a dictionary; nothing for absent data, data that does not parse, or a
    // top level that is not an object.
    static std::optional<fnd::Dictionary> dictionaryFromJSONData(const std::optional<fnd::Data>& data);
};
