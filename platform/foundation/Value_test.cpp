/*
 * Checks the value type through its public interface: lenient conversions, copies that stay
 * independent, null results for missing entries, equality that respects types, and the exact
 * rendered text. A last case covers error descriptions. Each test builds its own values, so they
 * can run in any order.
 */
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(Value, LenientReadingsFollowUserDefaultsRules) {
    struct Case {
        Value value;
        bool b;
        int64_t i;
        double d;
    };
    // Each row gives a value and its expected bool, integer and double readings with default
    // fallbacks. "YES" expects 1 as an integer but 0.0 as a double, because only the integer
    // reading knows the words.
    const Case cases[] = {
        {Value(true), true, 1, 1.0},       {Value(0), false, 0, 0.0},         {Value(2.75), true, 2, 2.75},
        {Value("YES"), true, 1, 0.0},      {Value("false"), false, 0, 0.0},   {Value(" 42 "), true, 42, 42.0},
        {Value("1.5"), true, 1, 1.5},      {Value(), false, 0, 0.0},          {Value::array(), false, 0, 0.0},
    };
    for (const Case& c : cases) {
        // Names the row's value in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.boolValue(), c.b);
        EXPECT_EQ(c.value.intValue(), c.i);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.d);
    }
    // A fallback other than 0 shows that the result is the fallback and not a parsed zero.
    EXPECT_EQ(Value("junk").intValue(7), 7);
    EXPECT_EQ(Value(1e300).intValue(), INT64_MAX);
    EXPECT_EQ(Value(12).stringValue(), "12");
    EXPECT_EQ(Value::array().stringValue("none"), "none");
}

TEST(Value, CopiesAreIndependent) {
    Value a{{"list", Value(Array{Value(1), Value(2)})}, {"name", Value("x")}};
    Value b = a;
    // Exercises two clones: asDictionary separates b's map from a's, and push_back then separates
    // the nested array, which the cloned map still shares.
    b.asDictionary()->at("list").push_back(Value(3));
    b.set("name", Value("y"));
    EXPECT_EQ(a["list"].size(), 2u);
    EXPECT_EQ(a["name"].stringValue(), "x");
    EXPECT_EQ(b["list"].size(), 3u);
    EXPECT_EQ(b["name"].stringValue(), "y");
    EXPECT_NE(a, b);
}

TEST(Value, MissingKeysAndIndexesReadAsNull) {
    Value v{{"a", Value(1)}};
    EXPECT_TRUE(v["missing"].isNull());
    // Here v["a"] is an integer, so the second lookup runs on a non-dictionary and still gives
    // null.
    EXPECT_TRUE(v["a"]["deeper"].isNull());
    EXPECT_TRUE(v[3].isNull());
    EXPECT_TRUE(v.erase("a"));
    EXPECT_FALSE(v.erase("a"));
    EXPECT_EQ(v.size(), 0u);
}

TEST(Value, EqualityIsTypeAware) {
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_EQ(Value(Date(5)), Value(Date(5)));
    EXPECT_NE(Value(Date(5)), Value(5.0));
    EXPECT_EQ(Value::data("ab", 2), Value(Data{'a', 'b'}));
}

TEST(Value, DescriptionIsReadable) {
    Value v{{"name", Value("Orvo 3D")}, {"n", Value(3)}, {"list", Value(Array{Value(true)})}};
    // The keys come out sorted, not in the order given above; true prints as 1, and the space in
    // the name forces quotes.
    EXPECT_EQ(v.description(), "{\n    list = (\n        1\n    );\n    n = 3;\n    name = \"Orvo 3D\";\n}");
}

TEST(Error, DescriptionComesFromUserInfoOrIsGeneric) {
    EXPECT_EQ(Error::make("Store", 3, "Disk full").localizedDescription(), "Disk full");
    EXPECT_EQ(Error("Store", 3).localizedDescription(), "The operation couldn't be completed. (Store error 3.)");
}

} // namespace
} // namespace fnd
