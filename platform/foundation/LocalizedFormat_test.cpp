#include "platform/foundation/LocalizedFormat.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(LocalizedFormat, FillsEachConversion) {
    const struct {
        const char* format;
        std::vector<Value> arguments;
        const char* expected;
    } cases[] = {
        {"Connected to %@.", {Value("Speakers")}, "Connected to Speakers."},
        {"%d of %ld, %i, %lld, %hd",
         {Value(1), Value(-2), Value(3), Value(int64_t{1} << 40), Value(5)},
         "1 of -2, 3, 1099511627776, 5"},
        {"%u", {Value(-1)}, "18446744073709551615"},
        {"%f|%.2f|%.0f", {Value(0.5), Value(2.0 / 3), Value(2)}, "0.500000|0.67|2"},
        {"100%% sure, %@%%", {Value(7)}, "100% sure, 7%"},
        {"%@ and %@", {Value(Array{Value("a"), Value(2), Value(0.5)}), Value(Array{})}, "a, 2, 0.5 and "},
        // Positions let a translation reorder its arguments; unnumbered conversions keep counting on their own.
        {"%2$@ before %1$@", {Value("one"), Value("two")}, "two before one"},
        {"%2$d/%1$d/%@", {Value(1), Value(2)}, "2/1/1"},
        // Too few arguments leave gaps; too many are ignored.
        {"[%@|%d|%f|%3$@]", {Value("only")}, "[only|||]"},
        {"%@", {Value("a"), Value("b")}, "a"},
        // A value of another type shows its own text.
        {"%d|%f|%d|%u", {Value("twelve"), Value("x"), Value(2.5), Value(true)}, "twelve|x|2.5|1"},
        // Conversions we do not know stay as written and take no argument.
        {"%n %s %x %5d %@", {Value("arg")}, "%n %s %x %5d arg"},
        {"trailing %", {}, "trailing %"},
        {"%0$@", {Value("zero")}, "%0$@"},
        // Arguments are never formats, whatever they hold.
        {"Device %@ at %@",
         {Value("My %n %s %@ device"), Value("http://host/%d%%")},
         "Device My %n %s %@ device at http://host/%d%%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedFormat::format(c.format, c.arguments), c.expected) << c.format;
    }
    EXPECT_EQ(LocalizedFormat::format("%@ has %d tracks", "Album", 12), "Album has 12 tracks");
}

TEST(LocalizedFormat, TextWithoutPlaceholdersIgnoresItsArguments) {
    const struct {
        const char* format;
        std::vector<Value> arguments;
        const char* expected;
    } cases[] = {
        {"Sorry, the player doesn't support this file format", {Value(Array{Value("ape")})},
         "Sorry, the player doesn't support this file format"},
        {"Unknown Error", {Value("Road"), Value(3)}, "Unknown Error"},
        {"An Unknown error occurred", {}, "An Unknown error occurred"},
        {"", {Value("x")}, ""},
        // A name with placeholders of its own is shown as it is, wherever the table puts it.
        {"Unable to add songs to %@", {Value("Road %n %@ %d %%")}, "Unable to add songs to Road %n %@ %d %%"},
        {"%@ wants to control Orvo 3D on %@", {Value("Phone %2$@")}, "Phone %2$@ wants to control Orvo 3D on "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedFormat::format(c.format, c.arguments), c.expected) << c.format;
    }
}

} // namespace
} // namespace fnd
