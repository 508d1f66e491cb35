/*
 * Exercises the precondition macro through a small function that checks its index and then clamps
 * it. The fixture installs a handler that stores each failure and returns, so the clamp after the
 * check can be observed. The death test runs without the fixture and therefore meets the default
 * handler.
 */
#include "platform/foundation/Precondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<fnd::PreconditionFailure> reported;

void record(const fnd::PreconditionFailure& failure) {
    reported.push_back(failure);
}

// A function with a rule its callers can break, and the clamp it keeps for a build without the check.
int elementAt(const std::vector<int>& list, int index) {
    ORVO_PRECONDITION(index >= 0 && static_cast<size_t>(index) < list.size(), "an index inside the list");
    // With three elements, 7 is clamped to 2 and -1 to 0, so the calls below answer 30 and 10.
    return list[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size()) - 1))];
}

class RecordedPreconditions : public ::testing::Test {
protected:
    void SetUp() override {
        reported.clear();
        previous_ = fnd::setPreconditionHandler(&record);
    }
    void TearDown() override { fnd::setPreconditionHandler(previous_); }

    fnd::PreconditionHandler previous_ = nullptr;
};

TEST_F(RecordedPreconditions, ABrokenRuleIsReportedWithItsPlaceAndTheFallbackStillRuns) {
    ASSERT_TRUE(fnd::kPreconditionsChecked) << "tests are built with the checks on";
    const std::vector<int> list{10, 20, 30};
    EXPECT_EQ(elementAt(list, 1), 20);
    EXPECT_TRUE(reported.empty());

    EXPECT_EQ(elementAt(list, 7), 30);
    EXPECT_EQ(elementAt(list, -1), 10);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_STREQ(reported[0].what, "an index inside the list");
    // The macro turns its argument into text as written in the source, so editing the check in
    // elementAt means editing this string too.
    EXPECT_EQ(std::string(reported[0].condition), "index >= 0 && static_cast<size_t>(index) < list.size()");
    EXPECT_NE(std::string(reported[0].file).find("Precondition_test.cpp"), std::string::npos);
    EXPECT_GT(reported[0].line, 0);
}

TEST_F(RecordedPreconditions, TheConditionIsEvaluatedOnceAndTheHandlerCanBeSwappedBack) {
    int evaluated = 0;
    ORVO_PRECONDITION(++evaluated > 0, "counts");
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(reported.empty());

    // Setting returns what it replaces, so a test can put the earlier handler back.
    EXPECT_EQ(fnd::setPreconditionHandler(nullptr), &record);
    EXPECT_EQ(fnd::setPreconditionHandler(&record), nullptr);
}

TEST(PreconditionDeathTest, TheDefaultAnswerNamesTheRuleAndThePlaceAndAborts) {
    // This style runs the test program afresh for the death test instead of continuing in a forked
    // copy, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<int> list{1};
    EXPECT_DEATH(elementAt(list, 3), "Precondition_test\\.cpp:[0-9]+: precondition failed: an index inside the list");
}

} // namespace
