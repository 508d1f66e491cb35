/*
 * Checks the JSON reader and writer against each other and against fixed text. The cases cover
 * round trips in both layouts, input forms that other writers produce, values that must be refused
 * on writing, and malformed text that must be refused on reading. Failures are checked by error
 * code as well as by the absence of a result.
 */
#include "platform/foundation/Json.h"

#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace fnd {
namespace {

TEST(Json, RoundTripsNestedValuesKeepingNumberKinds) {
    const Value value{
        {"PresetName", Value("Bass Boost – Ünïcødé ☃ 𝄞")},
        {"PresetType", Value(2)},
        {"Gain", Value(-3.5)},
        {"Whole", Value(4.0)},
        {"Large", Value(INT64_MIN)},
        {"On", Value(true)},
        {"Nothing", Value()},
        {"Quote", Value("say \"hi\"\n\t\\ /")},
        {"PresetDetails", Value{{"2", Value(1.5)}, {"5", Value(Array{Value(1), Value::array(), Value::dictionary()})}}},
    };
    // Both layouts must read back to the same value, since whitespace between tokens carries no
    // meaning.
    for (bool pretty : {false, true}) {
        Expected<std::string> text = Json::stringify(value, pretty);
        ASSERT_TRUE(text.ok()) << text.error().localizedDescription();
        Expected<Value> back = Json::parse(*text);
        ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
        EXPECT_EQ(*back, value) << *text;
        EXPECT_TRUE((*back)["Whole"].isReal());
        EXPECT_TRUE((*back)["PresetType"].isInteger());
    }
}

TEST(Json, PrettyOutputPutsOneMemberOnALine) {
    const Value value{{"RemoteContextInfo", Value{{"MacVolumeMuteState", Value(true)}}}, {"n", Value(Array{Value(1)})}};
    // "RemoteContextInfo" comes before "n" because nlohmann's default object sorts its keys by
    // byte, and capitals sort before small letters.
    EXPECT_EQ(*Json::stringify(value, true),
              "{\n  \"RemoteContextInfo\": {\n    \"MacVolumeMuteState\": true\n  },\n  \"n\": [\n    1\n  ]\n}");
    EXPECT_EQ(*Json::stringify(value), R"({"RemoteContextInfo":{"MacVolumeMuteState":true},"n":[1]})");
}

TEST(Json, ParsesWhatOthersWrite) {
    // The text opens with a UTF-8 byte order mark, which the parser skips. 2.5e1 must become the
    // real 25.0, -0 the integer 0, and the escaped surrogate pair a single character.
    Expected<Value> value = Json::parse("\xEF\xBB\xBF { \"a\" : [1, 2.5e1, -0, null, \"\\u00e9\\ud834\\udd1e\"],"
                                        " \"big\": 18446744073709551615, \"a2\": {} }");
    ASSERT_TRUE(value.ok()) << value.error().localizedDescription();
    EXPECT_EQ((*value)["a"], Value(Array{Value(1), Value(25.0), Value(0), Value(), Value("é𝄞")}));
    // This is 2^64 - 1, too large for int64_t, so it is expected as a real.
    EXPECT_TRUE((*value)["big"].isReal());
    EXPECT_EQ((*value)["a2"], Value::dictionary());
    EXPECT_EQ(*Json::parse("{}"), Value::dictionary());
    EXPECT_EQ(*Json::parse("\"fragment\""), Value("fragment"));
}

TEST(Json, ValuesWithoutJsonFormAreRefused) {
    // The first four are refused by toJson, two of them from inside a container. The last is an
    // ordinary string to toJson and fails in dump, because its bytes aren't UTF-8.
    for (const Value& value : {Value(Data{1, 2}), Value(Date(5)), Value(Array{Value(NAN)}),
                               Value{{"inf", Value(INFINITY)}}, Value("\xff\xfe bad utf-8")}) {
        Expected<std::string> text = Json::stringify(value);
        ASSERT_FALSE(text.ok()) << value.description();
        EXPECT_EQ(text.error().domain(), Json::kErrorDomain);
        EXPECT_EQ(text.error().code(), Json::kWriteInvalidError);
    }
}

TEST(Json, MalformedTextIsAnError) {
    // 600 levels exceed the limit of 512. The brackets balance, so depth is the one reason to
    // refuse this text.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string allowed = std::string(Json::kMaximumDepth, '[') + std::string(Json::kMaximumDepth, ']');
    const std::string cases[] = {
        "", "{", "[1,]", "{\"a\" 1}", "{} trailing", "\"\xff\"", "tru", "{\"a\":1,}", "'single'", "01", deep,
    };
    for (const std::string& text : cases) {
        Expected<Value> value = Json::parse(text);
        ASSERT_FALSE(value.ok()) << text;
        EXPECT_EQ(value.error().code(), Json::kReadCorruptError);
        EXPECT_FALSE(value.error().localizedDescription().empty());
    }
    // Exactly 512 levels must still be read, which pins the limit from the other side.
    EXPECT_TRUE(Json::parse(allowed).ok());
}

} // namespace
} // namespace fnd
