#include "app/eqpanels/OVFloatValueFormatter.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using OVFloatValueFormatterTest = ui::test::UiTest;

// What a dB box lets through as it is typed: the beginnings of one number, never a second sign. Each refusal is
// heard, acceptance is silent.
TEST_F(OVFloatValueFormatterTest, LetsOnlyTheBeginningsOfOneNumberThrough) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"", true},     {"-", true},     {"-1", true},     {"1.5", true},   {"-2.5", true},  {"12", true},
        {"7.", true},   {" 3", true},    {"--1", false},   {"-+1", false},  {"1-", false},   {"a", false},
        {"1.2.3", false}, {"+", false},  {"-a", false},    {"1e", false},   {"- 1", false},
    };
    OVFloatValueFormatter formatter;
    int beeps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatter.isPartialStringValid(c.text), c.accepted);
        beeps += c.accepted ? 0 : 1;
        EXPECT_EQ(headless().beepCount(), beeps);
    }
}

// A committed text stands for a value only when it is a whole number; an empty or lone "-" keeps the band's value
// (a lone "-" used to commit 0).
TEST_F(OVFloatValueFormatterTest, OnlyAWholeNumberCommitsAValue) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    const Case cases[] = {{"", std::nullopt},  {"-", std::nullopt}, {"7.5", 7.5f},
                          {"-3", -3.0f},       {" 40 ", 40.0f},     {"+2", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVFloatValueFormatter::valueForString(c.text), c.value);
    }
}

} // namespace
