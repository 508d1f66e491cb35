/*
 * Checks how Collections turns a service answer into an ordered list: entries come from
 * body.content, are sorted by folded name, and keep the answer's order where folded names are
 * equal. The tests build their input in memory and use permalinks to tell such entries apart.
 * Broken UTF-8 and answers of the wrong shape are covered too, ending in a fixed order or an empty
 * list.
 */
#include "app/radio/Collections.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The permalink gives the entry's place in the input, so "jazz|3", "JAZZ|4", "Jazz|5" shows that
// the sort was stable.
std::vector<std::string> namesOf(const Collections& list) {
    std::vector<std::string> names;
    for (const auto& collection : list.collections()) {
        names.push_back(collection->name() + "|" + collection->permalink());
    }
    return names;
}

TEST(CollectionsTest, SortsByNameCaseBlindAndKeepsTheOrderOfEqualNames) {
    // Entry 6 has no name: it reads as empty text, which ends before any other name does and so
    // sorts first.
    auto json = fnd::Json::parse(R"({"body":{"content":[
        {"name":"rock","permalink":"1"},{"name":"Blues","permalink":"2"},{"name":"jazz","permalink":"3"},
        {"name":"JAZZ","permalink":"4"},{"name":"Jazz","permalink":"5"},{"permalink":"6"},
        {"name":"blues","permalink":"7"},{"name":"Zouk","permalink":"8"},{"name":"_x","permalink":"9"}]}})");
    ASSERT_TRUE(json.ok());
    Collections list(*json);
    // Folded to lower case, "_" sorts before every letter; a plain byte compare would put "Zouk" before it.
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"|6", "_x|9", "Blues|2", "blues|7", "jazz|3", "JAZZ|4", "Jazz|5",
                                                       "rock|1", "Zouk|8"}));
}

// Letters beyond ASCII fold too, and bytes that are no UTF-8 still sort, the same way every time.
TEST(CollectionsTest, FoldsLettersOfOtherScriptsWithoutALocale) {
    // É (U+00C9) folds to é (U+00E9) by adding 0x20. Entry 4 therefore beats entries 1 and 3 at
    // the second letter, "a" before "l", while 1 and 3 tie and keep their input order.
    auto json = fnd::Json::parse(R"({"body":{"content":[
        {"name":"\u00e9lectro","permalink":"1"},{"name":"Zouk","permalink":"2"},{"name":"\u00c9lectro","permalink":"3"},
        {"name":"\u00c9a","permalink":"4"},{"name":"\u0416\u0430\u0437","permalink":"5"},
        {"name":"\u0436\u0430\u0437","permalink":"6"},{"name":"\u0141\u00f3d\u017a","permalink":"7"},
        {"name":"\u0142\u00f3d\u017a","permalink":"8"},{"name":"\u0130stanbul","permalink":"9"}]}})");
    ASSERT_TRUE(json.ok());
    Collections list(*json);
    std::vector<std::string> permalinks;
    for (const auto& collection : list.collections()) {
        permalinks.push_back(collection->permalink());
    }
    // z < é (U+00E9) < İ (U+0130, left as it is) < ł (U+0142) < ж (U+0436).
    EXPECT_EQ(permalinks, (std::vector<std::string>{"2", "4", "1", "3", "9", "7", "8", "5", "6"}));

    // "a" followed by a byte that starts no UTF-8 sequence, and a sequence cut short.
    fnd::Value content = fnd::Value::array();
    // Built as values instead of parsed, so the raw bytes reach the sort without passing through
    // the JSON parser.
    content.push_back(fnd::Value{{"name", "b"}, {"permalink", "1"}});
    content.push_back(fnd::Value{{"name", std::string("a\xff")}, {"permalink", "2"}});
    // 0xC3 announces two bytes but the text ends after one, so it counts as U+00C3, folds to
    // U+00E3 and sorts after "b" (0x62).
    content.push_back(fnd::Value{{"name", std::string("\xc3")}, {"permalink", "3"}});
    fnd::Value answer;
    answer.set("body", fnd::Value{{"content", content}});
    Collections withBadBytes(answer);
    ASSERT_EQ(withBadBytes.collections().size(), 3u);
    EXPECT_EQ(withBadBytes.collections()[0]->permalink(), "2");
    EXPECT_EQ(withBadBytes.collections()[1]->permalink(), "1");
    EXPECT_EQ(withBadBytes.collections()[2]->permalink(), "3");
}

TEST(CollectionsTest, ReadsEveryFieldOfAnEntryAndIsTheExploreRoot) {
    auto json = fnd::Json::parse(R"({"body":{"content":[{"type":"tag","permalink":"tags/jazz","name":"Jazz",
        "childCount":3,"productCount":5,"searchName":"jazz","logo":"https://img.example.test/j.png"}]}})");
    ASSERT_TRUE(json.ok());
    Collections list(*json);
    EXPECT_EQ(list.identifier(), "Explore Root");
    EXPECT_EQ(list.name(), "Collection");
    EXPECT_TRUE(list.isCollection());
    ASSERT_EQ(list.collections().size(), 1u);
    const RadioCollection& jazz = *list.collections()[0];
    EXPECT_EQ(jazz.type(), "tag");
    EXPECT_EQ(jazz.identifier(), "tags/jazz");
    EXPECT_EQ(jazz.name(), "Jazz");
    EXPECT_EQ(jazz.childCount(), 3);
    EXPECT_EQ(jazz.productCount(), 5);
    EXPECT_EQ(jazz.searchName(), "jazz");
    EXPECT_EQ(jazz.logo(), "https://img.example.test/j.png");
    EXPECT_TRUE(jazz.isCollection());

    // No body, a content that is no array, and a content outside body: each gives an empty list,
    // not an error.
    for (const char* broken : {"{}", R"({"body":{"content":"x"}})", R"({"content":[{"name":"a"}]})"}) {
        auto value = fnd::Json::parse(broken);
        ASSERT_TRUE(value.ok());
        EXPECT_TRUE(Collections(*value).collections().empty()) << broken;
    }
}

} // namespace
