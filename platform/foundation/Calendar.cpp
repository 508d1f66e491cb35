/*
 * Converts between points in time and calendar fields, in a fixed offset or in the process's local
 * zone, and writes and reads dates as text. breakDown() is the one way from a date to fields, used
 * by components(), the zone queries and format(). date() goes the other way and lets the C library
 * carry fields that are out of range, which endOfDay() and addingDays() rely on. The day and month
 * helpers answer the date they were given when the result cannot be represented. parseISO8601()
 * collects fields and hands them to date() of a calendar with the offset it read.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/Date.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace fnd {

namespace {

// Indexed by tm_mon, which counts from 0. The names are English whatever the locale.
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Indexed by tm_wday, where 0 is Sunday.
constexpr const char* kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// std::tm stops at whole seconds, so the fraction travels beside it as 0 to 999999999 nanoseconds.
struct Broken {
    std::tm tm{};
    long nanosecond = 0;
};

// The width counts digits without the sign and is a minimum: padded(-5, 2) is "-05" and
// padded(2024, 1) is "2024".
std::string padded(long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

// "+0100", "+01:00", or "Z" for zero when allowed.
std::string offsetText(int seconds, bool colon, bool zulu) {
    if (seconds == 0 && zulu) {
        return "Z";
    }
    // The sign is taken off first so that it appears once: -5400 seconds is 90 minutes, written
    // "-0130" or "-01:30".
    const int magnitude = std::abs(seconds) / 60;
    return std::string(seconds < 0 ? "-" : "+") + padded(magnitude / 60, 2) + (colon ? ":" : "") +
           padded(magnitude % 60, 2);
}

// The month must be 1 to 12, since it indexes the table unchecked. 2000 is a leap year and 1900 is
// not.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits.
bool digits(std::string_view& text, int count, int& out) {
    if (static_cast<int>(text.size()) < count) {
        return false;
    }
    // On a bad character out may hold part of the number, but text is shortened only after all
    // digits have passed.
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[static_cast<size_t>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    text.remove_prefix(static_cast<size_t>(count));
    return true;
}

// Leaves the text alone when the character differs, so calls can be chained with || to accept
// alternatives.
bool consume(std::string_view& text, char c) {
    if (!text.empty() && text.front() == c) {
        text.remove_prefix(1);
        return true;
    }
    return false;
}

// Splits a date into fields in this calendar's zone; also answers the zone's offset and abbreviation then.
Broken breakDown(Date date, const std::optional<int>& fixedOffset) {
    Broken broken;
    const double unix = date.unixTime();
    // floor and not truncation, so that the fraction is positive before 1970 too: -0.25 becomes
    // second -1 plus 750000000 ns.
    double whole = std::floor(unix);
    long nanos = std::lround((unix - whole) * 1e9);
    // Rounding can reach a full second, as with a fraction of 0.9999999999; it is carried over so
    // that nanoseconds stay below 1000000000.
    if (nanos >= 1000000000) {
        whole += 1;
        nanos = 0;
    }
    broken.nanosecond = nanos;
    time_t seconds = static_cast<time_t>(whole);
    if (fixedOffset) {
        // Shifting the time and reading it as UTC gives the wall clock of the fixed offset.
        // gmtime_r then reports offset 0 and a UTC name, so both are replaced; the null name makes
        // timeZoneAbbreviation() build one from the offset.
        seconds += *fixedOffset;
        gmtime_r(&seconds, &broken.tm);
        broken.tm.tm_gmtoff = *fixedOffset;
        broken.tm.tm_zone = nullptr;
    } else {
        // localtime_r is not required to look at TZ again, so tzset() makes a changed variable
        // count.
        tzset();
        localtime_r(&seconds, &broken.tm);
    }
    return broken;
}

} // namespace

DateComponents Calendar::components(Date date) const {
    const Broken b = breakDown(date, fixedOffset_);
    DateComponents c;
    c.year = b.tm.tm_year + 1900;
    c.month = b.tm.tm_mon + 1;
    c.day = b.tm.tm_mday;
    c.hour = b.tm.tm_hour;
    c.minute = b.tm.tm_min;
    c.second = b.tm.tm_sec;
    c.nanosecond = static_cast<int>(b.nanosecond);
    // Shifts tm's 0 to 6 to 1 to 7, with Sunday as 1.
    c.weekday = b.tm.tm_wday + 1;
    return c;
}

// Missing fields default to midnight on 1 January of year 1, and the weekday is ignored. Fields
// are not range-checked here: day 32 of January becomes 1 February.
std::optional<Date> Calendar::date(const DateComponents& c) const {
    // Computed in long long so that the subtraction cannot overflow for years near INT_MIN.
    const long long year = static_cast<long long>(c.year.value_or(1)) - 1900;
    if (year < INT_MIN || year > INT_MAX) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = static_cast<int>(year);
    tm.tm_mon = c.month.value_or(1) - 1;
    tm.tm_mday = c.day.value_or(1);
    tm.tm_hour = c.hour.value_or(0);
    tm.tm_min = c.minute.value_or(0);
    tm.tm_sec = c.second.value_or(0);
    // -1 is also the correct answer for one second before 1970, so errno, cleared here, decides
    // whether the call failed.
    errno = 0;
    time_t seconds;
    if (fixedOffset_) {
        seconds = timegm(&tm);
    } else {
        tzset();
        // Asks mktime to work out whether daylight saving time applies on that date.
        tm.tm_isdst = -1;
        seconds = mktime(&tm);
    }
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        return std::nullopt;
    }
    if (fixedOffset_) {
        // The fields were read as if UTC; 01:00 at offset +3600 is therefore 00:00 UTC.
        seconds -= *fixedOffset_;
    }
    return Date::fromUnixTime(static_cast<double>(seconds) + c.nanosecond.value_or(0) / 1e9);
}

Date Calendar::startOfDay(Date date) const {
    DateComponents c = components(date);
    return this->date({c.year, c.month, c.day, 0, 0, 0, 0, {}}).value_or(date);
}

Date Calendar::endOfDay(Date date) const {
    DateComponents c = components(date);
    // Hour 24 is carried to midnight of the next day, so the result is an exclusive end. Working
    // on fields also gets days of 23 or 25 hours right, which adding 86400 seconds would not.
    return this->date({c.year, c.month, c.day, 24, 0, 0, 0, {}}).value_or(date);
}

Date Calendar::addingDays(Date date, int days) const {
    DateComponents c = components(date);
    // Changes the day field and keeps the wall-clock time, even when the clocks change in between.
    c.day = *c.day + days;
    return this->date(c).value_or(date);
}

Date Calendar::addingMonths(Date date, int months) const {
    DateComponents c = components(date);
    // Counts months from year 0 so that year and month carry together: January 2024 minus one is
    // 24287, which splits into 2023 and 11, December 2023.
    const long total = static_cast<long>(*c.year) * 12 + (*c.month - 1) + months;
    long year = total / 12;
    long month = total % 12;
    // C++ division rounds toward zero, so a negative total leaves a negative remainder that is
    // moved into 0 to 11.
    if (month < 0) {
        month += 12;
        year -= 1;
    }
    c.year = static_cast<int>(year);
    c.month = static_cast<int>(month) + 1;
    // Without the limit date() would carry the extra days into the next month: 31 January 2024
    // plus one month must be 29 February, not 2 March.
    c.day = std::min(*c.day, daysInMonth(*c.year, *c.month));
    return this->date(c).value_or(date);
}

// The offset in force at that date, so in a local zone it can differ between summer and winter.
int Calendar::secondsFromGMT(Date date) const {
    return static_cast<int>(breakDown(date, fixedOffset_).tm.tm_gmtoff);
}

std::string Calendar::timeZoneAbbreviation(Date date) const {
    const Broken b = breakDown(date, fixedOffset_);
    // Some zones have a number such as "+03" for a name; those get the GMT form below, as fixed
    // offsets do.
    if (b.tm.tm_zone && *b.tm.tm_zone && b.tm.tm_zone[0] != '+' && b.tm.tm_zone[0] != '-') {
        return b.tm.tm_zone;
    }
    const int offset = static_cast<int>(b.tm.tm_gmtoff);
    if (offset == 0) {
        return "GMT";
    }
    // The hour is not padded here, unlike in offsetText(): 19800 seconds gives "GMT+5:30".
    const int minutes = std::abs(offset) / 60;
    std::string text = std::string("GMT") + (offset < 0 ? "-" : "+") + std::to_string(minutes / 60);
    if (minutes % 60 != 0) {
        text += ':';
        text += padded(minutes % 60, 2);
    }
    return text;
}

// Asks the sources in order of precedence: the fixed offset, TZ, /etc/timezone, the /etc/localtime
// link, and finally "UTC".
std::string Calendar::timeZoneIdentifier() const {
    if (fixedOffset_) {
        return *fixedOffset_ == 0 ? "GMT" : "GMT" + offsetText(*fixedOffset_, false, false);
    }
    auto fromZoneFile = [](std::string path) -> std::string {
        const size_t at = path.find("zoneinfo/");
        // "zoneinfo/" is nine characters long, so /usr/share/zoneinfo/Europe/Paris gives
        // "Europe/Paris".
        return at == std::string::npos ? std::string() : path.substr(at + 9);
    };
    if (const char* tz = std::getenv("TZ")) {
        // POSIX allows a colon before the name; it is not part of the identifier.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (name.empty()) {
            return "UTC";
        }
        if (name.front() == '/') {
            const std::string zone = fromZoneFile(name);
            return zone.empty() ? "UTC" : zone;
        }
        return name;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty()) {
        return name;
    }
    char target[4096];
    const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    // readlink adds no terminating zero, so the length bounds the string. It answers -1 when the
    // path is not a link, which leads to "UTC".
    if (length > 0) {
        const std::string zone = fromZoneFile(std::string(target, static_cast<size_t>(length)));
        if (!zone.empty()) {
            return zone;
        }
    }
    return "UTC";
}

// Walks the pattern by runs of one letter: the letter picks the field and the run's length picks
// its width or form. Characters with no meaning here, such as '-' and ':', are copied as they are.
std::string Calendar::format(Date date, std::string_view pattern) const {
    const Broken b = breakDown(date, fixedOffset_);
    const std::tm& tm = b.tm;
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char letter = pattern[i];
        if (letter == '\'') {
            // Quoted text; '' is a single quote, inside or outside quotes.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            ++i;
            // A quote that is never closed makes the rest of the pattern plain text.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter) {
            ++run;
        }
        i += run;
        const int n = static_cast<int>(run);
        // Midnight and noon both read as 12, and 13 reads as 1.
        const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        switch (letter) {
        case 'y': {
            const int year = tm.tm_year + 1900;
            // Two letters give the last two digits, "24" for 2024; any other count is a minimum
            // width, so "y" gives "2024".
            out += n == 2 ? padded(year % 100, 2) : padded(year, n);
            break;
        }
        case 'M':
        case 'L':
            if (n <= 2) {
                out += padded(tm.tm_mon + 1, n);
            } else {
                const std::string name = kMonthNames[tm.tm_mon];
                // Three letters give "Sep", four "September", five or more "S".
                out += n == 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
            }
            break;
        case 'd':
            out += padded(tm.tm_mday, n);
            break;
        case 'E': {
            const std::string name = kWeekdayNames[tm.tm_wday];
            out += n <= 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
            break;
        }
        case 'H':
            out += padded(tm.tm_hour, n);
            break;
        case 'h':
            out += padded(hour12, n);
            break;
        case 'm':
            out += padded(tm.tm_min, n);
            break;
        case 's':
            out += padded(tm.tm_sec, n);
            break;
        case 'S': {
            // Fractions are truncated, not rounded, so a time never reads as the next second.
            const std::string nanos = padded(b.nanosecond, 9);
            // The number is padded to nine digits before cutting: 5000000 ns is "005000000", so
            // "SSS" gives "005". Places beyond nine are zeros.
            out += n <= 9 ? nanos.substr(0, static_cast<size_t>(n)) : nanos + std::string(run - 9, '0');
            break;
        }
        case 'a':
            out += tm.tm_hour < 12 ? "AM" : "PM";
            break;
        case 'Z': {
            const int offset = static_cast<int>(tm.tm_gmtoff);
            // For +3600 seconds, up to three letters give "+0100", four "GMT+01:00" and five or
            // more "+01:00"; at zero these become "+0000", "GMT" and "Z".
            if (n <= 3) {
                out += offsetText(offset, false, false);
            } else if (n == 4) {
                out += offset == 0 ? "GMT" : "GMT" + offsetText(offset, true, false);
            } else {
                out += offsetText(offset, true, true);
            }
            break;
        }
        case 'z':
            out += timeZoneAbbreviation(date);
            break;
        default:
            out.append(run, letter);
            break;
        }
    }
    return out;
}

std::string Calendar::iso8601(Date date) const {
    // The T is quoted so that it is copied as text, and the five Zs select the form with a colon,
    // or "Z" at zero. Fractions of a second are dropped.
    return format(date, "yyyy-MM-dd'T'HH:mm:ssZZZZZ");
}

// Eats the text from the left. A date alone is midnight; a time needs at least hours and minutes;
// without an offset the fields are read in this calendar's zone.
std::optional<Date> Calendar::parseISO8601(std::string_view text) const {
    DateComponents c;
    int year, month, day;
    // The order matters: the month's range is checked before daysInMonth() uses it as an index.
    if (!digits(text, 4, year) || !consume(text, '-') || !digits(text, 2, month) || !consume(text, '-') ||
        !digits(text, 2, day) || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    c.year = year;
    c.month = month;
    c.day = day;
    double fraction = 0;
    std::optional<int> offset;
    if (consume(text, 'T') || consume(text, 't') || consume(text, ' ')) {
        int hour, minute, second = 0;
        if (!digits(text, 2, hour) || !consume(text, ':') || !digits(text, 2, minute) || hour > 23 || minute > 59) {
            return std::nullopt;
        }
        if (consume(text, ':')) {
            // 60 is let through for leap seconds; date() carries it into the next minute.
            if (!digits(text, 2, second) || second > 60) {
                return std::nullopt;
            }
            if (consume(text, '.') || consume(text, ',')) {
                double scale = 0.1;
                const size_t before = text.size();
                while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
                    // Each digit counts a tenth of the one before: ".25" adds 2 * 0.1 and 5 *
                    // 0.01.
                    fraction += (text.front() - '0') * scale;
                    scale /= 10;
                    text.remove_prefix(1);
                }
                // A point or comma with no digit after it is an error.
                if (text.size() == before) {
                    return std::nullopt;
                }
            }
        }
        c.hour = hour;
        c.minute = minute;
        c.second = second;
        if (consume(text, 'Z') || consume(text, 'z')) {
            offset = 0;
        } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            const int sign = text.front() == '-' ? -1 : 1;
            text.remove_prefix(1);
            int hours, minutes = 0;
            if (!digits(text, 2, hours)) {
                return std::nullopt;
            }
            if (!text.empty()) {
                // The result is ignored because the colon is optional: "+01", "+0100" and "+01:00"
                // all mean one hour.
                consume(text, ':');
                if (!digits(text, 2, minutes)) {
                    return std::nullopt;
                }
            }
            if (hours > 23 || minutes > 59) {
                return std::nullopt;
            }
            // The sign covers the minutes too: "-05:30" is -(18000 + 1800) = -19800 seconds.
            offset = sign * (hours * 3600 + minutes * 60);
        }
    }
    // Anything left over makes the whole text invalid, including an offset after a date without a
    // time.
    if (!text.empty()) {
        return std::nullopt;
    }
    const Calendar calendar = offset ? Calendar(*offset) : *this;
    std::optional<Date> date = calendar.date(c);
    if (!date) {
        return std::nullopt;
    }
    // Added as an interval at the end, so the fraction need not be squeezed into the integer
    // nanosecond field.
    return date->addingTimeInterval(fraction);
}

} // namespace fnd
