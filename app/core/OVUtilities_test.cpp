/*
 * Checks the shared helpers through their public functions, mostly with tables of inputs and
 * expected results. Day boundaries are tested with fixed moments in a UTC calendar, so the results
 * do not depend on the clock or time zone of the machine. The architecture test is the one that
 * needs order: it goes from a first probe to a stored boolean and then to a stored string, each
 * step building on the defaults the one before left behind.
 */
#include "app/core/OVUtilities.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Both formats share one table, so a change in how seconds are split shows up in both. 59.9 proves
// truncation instead of rounding, and 3600 is the exact point where the hour part appears.
TEST(OVUtilities, DurationTexts) {
    struct Case {
        double seconds;
        const char* text;
        const char* clock;
    };
    const Case cases[] = {
        {59.9, "0 min 59 sec", "0:59"},       {3600, "1 hr 0 min 0 sec", "1:0:00"},
        {3725, "1 hr 2 min 5 sec", "1:2:05"}, {36000, "10 hr 0 min 0 sec", "10:0:00"},
        {0, "0 min 0 sec", "0:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVUtilities::formatDurationText(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(OVUtilities::formatDurationClock(c.seconds), c.clock) << c.seconds;
    }
}

TEST(OVUtilities, MediaFileTypesByVersion) {
    const std::vector<std::string> before = OVUtilities::supportedMediaFiles(1012);
    // Nine base types in two cases make 18. At 1013 the three added types make it (9 + 3) * 2 =
    // 24.
    EXPECT_EQ(before.size(), 18u);
    // Below 1013 the high-resolution types are not joined in either, so both lists are equal.
    EXPECT_EQ(OVUtilities::supportedAllMediaFiles(1012), before);

    const std::vector<std::string> plain = OVUtilities::supportedMediaFiles(1013);
    ASSERT_EQ(plain.size(), 24u);
    EXPECT_EQ(plain[0], "mp3");
    // The last lower-case entry; the upper-case half starts right after it, in the same order.
    EXPECT_EQ(plain[11], "afic");
    EXPECT_EQ(plain[12], "MP3");
    EXPECT_EQ(OVUtilities::supportedHighResMediaFiles().size(), 12u);

    const std::vector<std::string>& all = OVUtilities::allMediaFileTypes();
    EXPECT_EQ(all.size(), 36u);
    // One lower-case "ogg" comes from the plain list and one from the high-resolution list.
    EXPECT_EQ(std::count(all.begin(), all.end(), "ogg"), 2);
    // The lists hold all-lower and all-upper spellings only; mixed case is matched by folding the
    // extension, not by a list entry.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Mp3"), 0);
}

// One rule for every list: any case, "aifc" for the lists' misspelt entry; a file taken by the high-resolution
// player is also one the program opens.
TEST(OVUtilities, MediaFileExtensionRules) {
    struct Case {
        const char* extension;
        bool supported;
        bool highRes;
    };
    // "afic" itself is refused because the comparable sets hold "aifc" in its place. "mp" and "mp3
    // " show that the whole extension must match, with no prefixes and no trimming.
    const Case cases[] = {
        {"mp3", true, false},  {"MP3", true, false},  {"Mp3", true, false},   {"flac", true, false},
        {"aifc", true, false}, {"AIFC", true, false}, {"afic", false, false}, {"ogg", true, true},
        {"dsf", true, true},   {"DSF", true, true},   {"Dff", true, true},    {"3gp", true, true},
        {"xyz", false, false}, {"", false, false},    {"mp", false, false},   {"mp3 ", false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.extension);
        EXPECT_EQ(OVUtilities::isSupportedMediaFile(test.extension), test.supported);
        EXPECT_EQ(OVUtilities::isHighResMediaFile(test.extension), test.highRes);
    }
}

TEST(OVUtilities, DayBoundariesFollowTheCalendar) {
    const fnd::Calendar utc = fnd::Calendar::utc();
    // Minutes and seconds are left unset, and the date is dereferenced unchecked, so the hour
    // passed must be one the calendar can form.
    const auto at = [&utc](int hour) {
        fnd::DateComponents components;
        components.year = 2024;
        components.month = 3;
        components.day = 5;
        components.hour = hour;
        return *utc.date(components);
    };
    const fnd::Date elevenPm = at(23);
    const fnd::Date midnight = at(0);
    EXPECT_DOUBLE_EQ(OVUtilities::secondsUntilDayEnd(elevenPm, utc, std::nullopt), 3600);
    // At 00:00 the day end is the coming midnight, a full 24 * 3600 seconds away, not the midnight
    // that is now.
    EXPECT_DOUBLE_EQ(OVUtilities::secondsUntilDayEnd(midnight, utc, std::nullopt), 86400);
    EXPECT_EQ(OVUtilities::startOfToday(elevenPm, utc), midnight);

    // The test builds' day-end file moves the boundary; a time already passed gives a negative interval.
    const fnd::Value dayEnd = {{"Hour", 18}, {"Minute", 30}, {"Seconds", 0}};
    const fnd::Date sixPm = at(18);
    const fnd::Date sevenPm = at(19);
    // 18:30 - 18:00 is 1800 seconds; an hour later the same boundary lies 1800 seconds in the
    // past.
    EXPECT_DOUBLE_EQ(OVUtilities::secondsUntilDayEnd(sixPm, utc, dayEnd), 1800);
    EXPECT_DOUBLE_EQ(OVUtilities::secondsUntilDayEnd(sevenPm, utc, dayEnd), -1800);
}

TEST(OVUtilities, FamilyNames) {
    EXPECT_EQ(OVUtilities::macModelFamilyName(0), "imac");
    EXPECT_EQ(OVUtilities::macModelFamilyName(6), "mac studio");
    // 1 is a gap inside the listed range, 7 lies just past it and -1 before it.
    for (int64_t other : {1, 7, -1}) {
        EXPECT_EQ(OVUtilities::macModelFamilyName(other), "macbook pro") << other;
    }
}

TEST(OVUtilities, ArchitectureStateIsDecidedOnceAndKept) {
    core::test::CoreTestHome home;
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    sys::test::FixtureTree tree("orvo-core-cpu");
    tree.write("/proc/cpuinfo", "processor\t: 0\nvendor_id\t: Fixture\nmodel name\t: Fixture Core 9 @ 3.0GHz\n");
    sys::MachineFacts::setCurrentRoot(tree.root());
    // The capture has to exist before the probe, as the brand line is logged during that call.
    fnd::LogCapture log;

    OVUtilities::defineAppleSiliconSystemState();
    // Done before the first ASSERT, whose failure would leave the test early with the fixture root
    // still set.
    sys::MachineFacts::setCurrentRoot("");
    EXPECT_TRUE(log.contains("systemArchitecture: Fixture Core 9 @ 3.0GHz"));
    const fnd::Value probed = defaults->object(OVUtilities::kSystemArchitectureKey);
    ASSERT_TRUE(probed.isBool());
#if defined(__aarch64__) || defined(__arm__)
    EXPECT_TRUE(probed.boolValue());
#else
    EXPECT_FALSE(probed.boolValue());
#endif

    // On an x86 build a second probe would store false, so reading true below shows that the
    // stored value was kept.
    defaults->setBool(OVUtilities::kSystemArchitectureKey, true);
    OVUtilities::defineAppleSiliconSystemState();
    EXPECT_TRUE(OVUtilities::isAppleSiliconSystem());

    // A value that is not a number is left alone and reads as NO.
    defaults->setString(OVUtilities::kSystemArchitectureKey, "arm");
    // The string makes isAppleSiliconSystem() ask for a probe, but the probe gives way to any
    // stored value; the next line checks that the string survived.
    EXPECT_FALSE(OVUtilities::isAppleSiliconSystem());
    EXPECT_EQ(defaults->object(OVUtilities::kSystemArchitectureKey), fnd::Value("arm"));
}

TEST(OVUtilities, JsonObjectsOnly) {
    const auto data = [](std::string_view text) { return fnd::Data(text.begin(), text.end()); };
    // An empty object is a result of its own: a present dictionary without entries, unlike the
    // absent results below.
    EXPECT_EQ(OVUtilities::dictionaryFromJSONData(data("{}")), fnd::Dictionary{});
    EXPECT_EQ(OVUtilities::dictionaryFromJSONData(data(R"({"a": [1, "x"]})"))->at("a")[1], fnd::Value("x"));
    EXPECT_FALSE(OVUtilities::dictionaryFromJSONData(data("")));
    EXPECT_FALSE(OVUtilities::dictionaryFromJSONData(std::nullopt));
    EXPECT_FALSE(OVUtilities::dictionaryFromJSONData(data("{broken")));
    EXPECT_FALSE(OVUtilities::dictionaryFromJSONData(data("[1, 2]")));
}

} // namespace
