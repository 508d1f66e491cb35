/*
 * Checks the stored search lists through the standard user defaults. A new holder is made for each
 * call, so whatever is read back must have come from the defaults and not from the holder. Some
 * tests write to the defaults directly to set up values that adding a search would not produce.
 */
#include "app/media/OVRecentSearchHolder.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

fnd::Array arrayOf(const Texts& texts) {
    fnd::Array list;
    for (const std::string& text : texts) {
        list.emplace_back(text);
    }
    return list;
}

class RecentSearchHolderTest : public ::testing::Test {
protected:
    // Declared before the defaults so that it is set up first and torn down last.
    settings::test::TemporaryHome home_;
    std::shared_ptr<fnd::UserDefaults> defaults_ = fnd::UserDefaults::standardUserDefaults();
};

TEST_F(RecentSearchHolderTest, KeepsFiveNewestFirstWithoutMovingRepeats) {
    EXPECT_FALSE(OVRecentSearchHolder().recentSearches());
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        OVRecentSearchHolder().addSearch(text);
    }
    EXPECT_EQ(OVRecentSearchHolder().recentSearches(), (Texts{"e", "d", "c", "b", "a"}));

    // "a" is already listed, so it stays last. "A" differs in letter case and counts as new: it
    // goes to the front and pushes out the oldest, "a".
    OVRecentSearchHolder().addSearch("a");
    OVRecentSearchHolder().addSearch("A");
    EXPECT_EQ(OVRecentSearchHolder().recentSearches(), (Texts{"A", "e", "d", "c", "b"}));
    // The two lists are apart.
    EXPECT_FALSE(OVRecentSearchHolder().recentRadioSearches());
    OVRecentSearchHolder().addRadioSearch("jazz");
    EXPECT_EQ(OVRecentSearchHolder().recentRadioSearches(), (Texts{"jazz"}));
    EXPECT_EQ(defaults_->object(OVRecentSearchHolder::kRecentListKey), fnd::Value(arrayOf({"A", "e", "d", "c", "b"})));
}

TEST_F(RecentSearchHolderTest, AValueOfAnotherTypeReadsAsNoneAndIsReplaced) {
    // The last value is a list with one number in it, which makes the whole list read as none.
    const std::vector<fnd::Value> wrong = {fnd::Value("text"), fnd::Value(int64_t{5}),
                                           fnd::Value(fnd::Array{fnd::Value("a"), fnd::Value(int64_t{1})})};
    for (const fnd::Value& value : wrong) {
        defaults_->setObject(OVRecentSearchHolder::kRadioRecentListKey, value);
        EXPECT_FALSE(OVRecentSearchHolder().recentRadioSearches());
        // Nothing of the wrong value survives: the new list holds this text alone.
        OVRecentSearchHolder().addRadioSearch("rock");
        EXPECT_EQ(OVRecentSearchHolder().recentRadioSearches(), (Texts{"rock"}));
    }
}

TEST_F(RecentSearchHolderTest, AnOverlongListIsNotCutBack) {
    // Stored directly, past the limit of five; the next add then gives seven texts.
    defaults_->setArray(OVRecentSearchHolder::kRecentListKey, arrayOf({"1", "2", "3", "4", "5", "6"}));
    OVRecentSearchHolder().addSearch("new");
    EXPECT_EQ(OVRecentSearchHolder().recentSearches(), (Texts{"new", "1", "2", "3", "4", "5", "6"}));
}

} // namespace
