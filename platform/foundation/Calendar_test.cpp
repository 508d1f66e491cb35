/*
 * Checks Calendar at fixed instants: fields, day and month arithmetic, zone names, patterns and
 * ISO 8601 text. The fixture sets TZ before each test and restores it afterwards, so local results
 * do not depend on the machine. Some tests change TZ again in their body and rely on the same
 * restore.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace fnd {
namespace {

// Runs each test in central European time, given as a rule so that no time-zone database is needed.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string, since setenv may invalidate the pointer from getenv. An unset TZ
        // becomes nullopt, so that TearDown unsets it again instead of leaving it empty.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", kCentralEurope, 1);
        tzset();
    }
    void TearDown() override {
        saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }

    // POSIX offsets count westward, so CET-1 is one hour ahead of UTC. Summer time runs from the
    // last Sunday of March at 02:00, the default hour, to the last Sunday of October at 03:00.
    static constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
    // 2024-03-05 14:07:09.25 UTC, a Tuesday.
    const Date tuesday_ = Date::fromUnixTime(1709647629.25);
    std::optional<std::string> saved_;
};

TEST_F(CalendarTest, ComponentsInTheLocalZone) {
    const DateComponents c = Calendar::current().components(tuesday_);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.hour, 15);
    EXPECT_EQ(c.minute, 7);
    EXPECT_EQ(c.second, 9);
    EXPECT_EQ(c.nanosecond, 250000000);
    EXPECT_EQ(c.weekday, 3);
    EXPECT_EQ(Calendar::utc().components(tuesday_).hour, 14);
    // Exact equality holds because a quarter second has an exact binary form, so no tolerance is
    // needed.
    EXPECT_EQ(Calendar::current().date(c), tuesday_);

    // There is no tzset here: the calendar has to pick up the new zone by itself.
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(Calendar::current().components(tuesday_).hour, 14) << "TZ is read at each call";
}

TEST_F(CalendarTest, DayBoundariesAcrossADaylightSavingChange) {
    const Calendar calendar = Calendar::current();
    const Date changeDay = Date::fromUnixTime(1711839600 + 12 * 3600); // noon-ish on 2024-03-31
    // 1711839600 is midnight CET, 23:00 UTC the evening before. Clocks skip from 02:00 to 03:00
    // that day, so the next midnight comes 82800 seconds later, not 86400.
    EXPECT_EQ(calendar.startOfDay(changeDay), Date::fromUnixTime(1711839600));
    EXPECT_EQ(calendar.endOfDay(changeDay), Date::fromUnixTime(1711922400));
    EXPECT_EQ(calendar.endOfDay(changeDay).timeIntervalSince(calendar.startOfDay(changeDay)), 23 * 3600);

    // Hour 24 of a day is midnight of the next; missing fields default to the start of the unit.
    DateComponents midnight{2024, 3, 31, 24, 0, 0, {}, {}};
    EXPECT_EQ(calendar.date(midnight), Date::fromUnixTime(1711922400));
    EXPECT_EQ(calendar.date({2024, {}, {}, {}, {}, {}, {}, {}}), calendar.date({2024, 1, 1, 0, 0, 0, 0, {}}));
    EXPECT_EQ(calendar.date({2147483647, 2147483647, 1, 0, 0, 0, 0, {}}), std::nullopt);
}

TEST_F(CalendarTest, AddingDaysAndMonthsKeepsTheWallClock) {
    const Calendar calendar = Calendar::current();
    const Date before = Date::fromUnixTime(1711839600 - 3600 * 14); // 2024-03-30 10:00 CET
    // Only 23 hours separate the two 10:00s; adding 86400 seconds would land on 11:00 CEST.
    const DateComponents after = calendar.components(calendar.addingDays(before, 1));
    EXPECT_EQ(after.day, 31);
    EXPECT_EQ(after.hour, 10);

    const Date january31 = *calendar.date({2024, 1, 31, 10, 0, 0, 0, {}});
    // 2024 is a leap year, so day 31 is clamped to 29. Two months back crosses into 2023, where
    // November clamps it to 30.
    const DateComponents february = calendar.components(calendar.addingMonths(january31, 1));
    EXPECT_EQ(february.month, 2);
    EXPECT_EQ(february.day, 29);
    const DateComponents previousYear = calendar.components(calendar.addingMonths(january31, -2));
    EXPECT_EQ(previousYear.year, 2023);
    EXPECT_EQ(previousYear.month, 11);
    EXPECT_EQ(previousYear.day, 30);
}

TEST_F(CalendarTest, TimeZoneOffsetAbbreviationAndIdentifier) {
    const Calendar calendar = Calendar::current();
    const Date summer = Date::fromUnixTime(1719835200);
    EXPECT_EQ(calendar.secondsFromGMT(tuesday_), 3600);
    EXPECT_EQ(calendar.secondsFromGMT(summer), 7200);
    EXPECT_EQ(calendar.timeZoneAbbreviation(tuesday_), "CET");
    EXPECT_EQ(calendar.timeZoneAbbreviation(summer), "CEST");
    // A TZ rule is its own identifier, while the leading colon of a named zone is dropped.
    EXPECT_EQ(calendar.timeZoneIdentifier(), kCentralEurope);
    setenv("TZ", ":Europe/Paris", 1);
    EXPECT_EQ(calendar.timeZoneIdentifier(), "Europe/Paris");

    EXPECT_EQ(Calendar::withSecondsFromGMT(-19800).secondsFromGMT(summer), -19800);
    EXPECT_EQ(Calendar::withSecondsFromGMT(-19800).timeZoneAbbreviation(summer), "GMT-5:30");
    EXPECT_EQ(Calendar::utc().timeZoneIdentifier(), "GMT");
}

TEST_F(CalendarTest, FormatsDatePatterns) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Inside quotes a doubled quote gives one apostrophe and letters are copied as text. Z writes
    // +0100 where ZZZZZ writes +01:00.
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ssZ", "2024-03-05T15:07:09+0100"},
        {"MMM d, yyyy", "Mar 5, 2024"},
        {"EEEE, MMMM dd yy", "Tuesday, March 05 24"},
        {"EEE h:mm a", "Tue 3:07 PM"},
        {"HH:mm:ss.SSS z", "15:07:09.250 CET"},
        {"'o''clock' hh 'at' ZZZZZ", "o'clock 03 at +01:00"},
        {"d/M/y", "5/3/2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Calendar::current().format(tuesday_, c.pattern), c.expected) << c.pattern;
    }
}

TEST_F(CalendarTest, Iso8601RoundTripsAndRefusesMalformedText) {
    EXPECT_EQ(Calendar::utc().iso8601(tuesday_), "2024-03-05T14:07:09Z");
    EXPECT_EQ(Calendar::current().iso8601(tuesday_), "2024-03-05T15:07:09+01:00");

    struct Case {
        const char* text;
        double unix;
    };
    // Several spellings name one instant: 09:37:09 at -04:30 is 14:07:09 UTC. Text without a zone
    // is read as CET, so the bare date means 23:00 UTC on March 4.
    const Case cases[] = {
        {"2024-03-05T14:07:09Z", 1709647629},     {"2024-03-05T15:07:09+01:00", 1709647629},
        {"2024-03-05T09:37:09-0430", 1709647629}, {"2024-03-05T14:07:09.25Z", 1709647629.25},
        {"2024-03-05T15:07:09", 1709647629},      {"2024-03-05", 1709593200},
        {"2024-03-05T14:07Z", 1709647620},
    };
    for (const Case& c : cases) {
        std::optional<Date> parsed = Calendar::current().parseISO8601(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_DOUBLE_EQ(parsed->unixTime(), c.unix) << c.text;
    }
    // The parser does not carry as date() does: February 30 and hour 25 are refused, and so are an
    // hour without minutes and a one-digit offset.
    for (const char* bad : {"", "2024-3-5", "2024-02-30", "2024-03-05T25:00Z", "2024-03-05T14:07:09+1", "2024-03-05T14",
                            "2024-03-05T14:07:09Zjunk", "2024-03-05T14:07:09."}) {
        EXPECT_EQ(Calendar::current().parseISO8601(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace fnd
