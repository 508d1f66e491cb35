#include "platform/foundation/Expected.h"

#include "platform/foundation/Precondition.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace fnd {
namespace {

std::vector<std::string> brokenRules;

void recordBrokenRule(const PreconditionFailure& failure) {
    brokenRules.emplace_back(failure.what);
}

class ExpectedMisuse : public ::testing::Test {
protected:
    void SetUp() override {
        brokenRules.clear();
        previous_ = setPreconditionHandler(&recordBrokenRule);
    }
    void TearDown() override { setPreconditionHandler(previous_); }

private:
    PreconditionHandler previous_ = nullptr;
};

// Reading the wrong side was an assert that release builds dropped: a failed decode's value was then read as
// whatever the variant threw, with no word of where.
TEST_F(ExpectedMisuse, ReadingTheWrongSideIsReportedAndNeverReadsGarbage) {
    Expected<int> failed(Error::make("test", 3, "no"));
    Expected<int> decoded(42);
    EXPECT_EQ(decoded.value(), 42);
    EXPECT_EQ(failed.error().code(), 3);
    EXPECT_TRUE(brokenRules.empty());

    EXPECT_THROW(static_cast<void>(failed.value()), std::bad_variant_access);
    EXPECT_THROW(static_cast<void>(*std::move(failed)), std::bad_variant_access);
    const Error& none = decoded.error();
    EXPECT_EQ(none, Error());
    ASSERT_EQ(brokenRules.size(), 3u);
    EXPECT_EQ(brokenRules[0], "value() read from a failed Expected");
    EXPECT_EQ(brokenRules[2], "error() read from a successful Expected");
}

// The details moved behind a pointer: an error without them, with them, and copies compare by what they say.
TEST(ErrorDetails, CompareByDomainCodeAndDetails) {
    const Error bare("test", 1);
    EXPECT_TRUE(bare.userInfo().isNull());
    EXPECT_EQ(bare.localizedDescription(), "The operation couldn't be completed. (test error 1.)");
    const Error described = Error::make("test", 1, "Disk full");
    EXPECT_EQ(described.localizedDescription(), "Disk full");
    const Error copy = described;
    EXPECT_EQ(copy, described);
    EXPECT_EQ(copy, Error("test", 1, Value{{Error::kLocalizedDescriptionKey, Value("Disk full")}}));
    EXPECT_NE(described, bare);
    EXPECT_EQ(bare, Error("test", 1, Value()));
    EXPECT_NE(bare, Error("test", 2));
}

} // namespace
} // namespace fnd
