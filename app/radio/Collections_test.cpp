#include "app/radio/Collections.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> namesOf(const Collections& list) {
    std::vector<std::string> names;
    for (const auto& collection : list.collections()) {
        names.push_back(collection->name() + "|" + collection->permalink());
    }
    return names;
}

TEST(CollectionsTest, SortsByNameCaseBlindAndKeepsTheOrderOfEqualNames) {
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

    for (const char* broken : {"{}", R"({"body":{"content":"x"}})", R"({"content":[{"name":"a"}]})"}) {
        auto value = fnd::Json::parse(broken);
        ASSERT_TRUE(value.ok());
        EXPECT_TRUE(Collections(*value).collections().empty()) << broken;
    }
}

} // namespace
