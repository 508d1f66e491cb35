#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Broken-down calendar fields. An unset field means "not given": building a date fills year 1, month 1, day 1 and
// zero time for what is missing. Weekday: 1 = Sunday ... 7 = Saturday.
struct DateComponents {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> nanosecond;
    std::optional<int> weekday;
};

// The Gregorian calendar in the local time zone (TZ, read at each call) or in a fixed offset from GMT.
class Calendar {
public:
    static Calendar current() { return Calendar(); }
    static Calendar withSecondsFromGMT(int seconds) { return Calendar(seconds); }
    static Calendar utc() { return Calendar(0); }

    DateComponents components(Date date) const;
    // Fields out of range carry over (hour 24 is midnight of the next day); nullopt when the result does not fit.
    std::optional<Date> date(const DateComponents& components) const;
    Date startOfDay(Date date) const;
    // The first instant of the next day: the exclusive end of the given day.
    Date endOfDay(Date date) const;
    Date addingDays(Date date, int days) const;
    // Keeps the time of day; a day past the end of the new month is clamped (Jan 31 + 1 month = Feb 28/29).
    Date addingMonths(Date date, int months) const;

    int secondsFromGMT(Date date) const;
    // "CET", "PDT", "GMT+2"...
    std::string timeZoneAbbreviation(Date date) const;
    // "Europe/Paris", or "GMT" / "GMT+0100" for a fixed offset.
    std::string timeZoneIdentifier() const;

    // Formats with date-format pattern letters (yyyy yy MMMM MMM MM M dd d EEEE EEE HH H hh h mm m ss s SSS a Z
    // ZZZZZ z, text in '...'), in English names, e.g. "yyyy-MM-dd'T'HH:mm:ssZ" or "MMM d, yyyy".
    std::string format(Date date, std::string_view pattern) const;
    // "2024-03-05T14:07:09Z" in UTC, "2024-03-05T15:07:09+01:00" in another zone.
    std::string iso8601(Date date) const;
    // Accepts "YYYY-MM-DD", "YYYY-MM-DDThh:mm[:ss[.fff]]" with "Z", "+hh:mm", "+hhmm" or "+hh"; no zone means this
    // calendar's zone.
    std::optional<Date> parseISO8601(std::string_view text) const;

private:
    Calendar() = default;
    explicit Calendar(int secondsFromGMT) : fixedOffset_(secondsFromGMT) {}

    std::optional<int> fixedOffset_;
};

} // namespace fnd
