/*
 * Tests the parser and the compound functions through Predicate's public interface, against the
 * media model from ProductModels. Bad formats are checked by the error code they give, so that
 * syntax, unknown key, type and argument errors stay distinct, while good ones only need to parse.
 * No store is opened and nothing is fetched.
 */
#include "platform/store/Predicate.h"

#include "platform/store/PredicateParser.h"
#include "platform/store/StoreError.h"
#include "platform/store/testsupport/ProductModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace store {
namespace {

using test::ProductModels;

struct BadFormat {
    const char* format;
    std::vector<fnd::Value> arguments;
    StoreErrorCode code;
};

class PredicateTest : public testing::Test {
protected:
    // A model that does not validate fails the test here, before its body runs.
    void SetUp() override { ASSERT_TRUE(model_->validate().ok()); }

    const EntityDescription& media() const { return *model_->entityNamed("OVMedia"); }

    // Predicates keep a plain pointer to their entity, so the model has to outlive them. As a
    // fixture member it does, and each test gets its own.
    std::shared_ptr<ManagedObjectModel> model_ = ProductModels::media();
};

TEST_F(PredicateTest, MalformedFormatsAndUnknownKeysFailAtParseTime) {
    // The rows run from syntax errors through unknown keys and type errors to argument counts.
    // Some pin down which check comes first: "belongs_To == nil" fails while its key path is
    // resolved, before the missing ANY is noticed. The %K row with SQL in its argument shows that
    // the whole string is looked up as a key path and found unknown.
    const std::vector<BadFormat> cases{
        {"", {}, StoreErrorCode::PredicateSyntax},
        {"name ==", {}, StoreErrorCode::PredicateSyntax},
        {"name = = %@", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"(name == %@", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"name == %@ name", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"name == 'unterminated", {}, StoreErrorCode::PredicateSyntax},
        {"name == %x", {}, StoreErrorCode::PredicateSyntax},
        {"name contains[z] %@", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"name <[c] %@", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"name LIKE %@", {fnd::Value("a*")}, StoreErrorCode::PredicateSyntax},
        {"ALL belongs_To.name == %@", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"name == identifier", {}, StoreErrorCode::PredicateSyntax},
        {"%@ == name", {fnd::Value("a")}, StoreErrorCode::PredicateSyntax},
        {"nmae == %@", {fnd::Value("a")}, StoreErrorCode::UnknownKey},
        {"played_On.plyDate != nil", {}, StoreErrorCode::UnknownKey},
        {"name.length == 3", {}, StoreErrorCode::UnknownKey},
        {"belongs_To == nil", {}, StoreErrorCode::UnknownKey},
        {"%K == 1", {fnd::Value("mediaSource; DROP TABLE OVMedia")}, StoreErrorCode::UnknownKey},
        {"belongs_To.identifier == %@", {fnd::Value("a")}, StoreErrorCode::PredicateType},
        {"ANY name == %@", {fnd::Value("a")}, StoreErrorCode::PredicateType},
        {"mediaSource == %@", {fnd::Value("abc")}, StoreErrorCode::PredicateType},
        {"name > %@", {fnd::Value(5)}, StoreErrorCode::PredicateType},
        {"mediaSource contains %@", {fnd::Value("1")}, StoreErrorCode::PredicateType},
        {"mediaSource ==[c] %d", {fnd::Value(1)}, StoreErrorCode::PredicateType},
        {"name < nil", {}, StoreErrorCode::PredicateType},
        {"identifier IN %@", {fnd::Value("a")}, StoreErrorCode::PredicateType},
        {"identifier IN %@", {fnd::Value(fnd::Array{fnd::Value(1)})}, StoreErrorCode::PredicateType},
        {"played_On == %@", {fnd::Value("a")}, StoreErrorCode::PredicateType},
        {"playUrlData > %@", {fnd::Value(fnd::Data{1})}, StoreErrorCode::PredicateType},
        {"creationDate < %@", {fnd::Value(5.0)}, StoreErrorCode::PredicateType},
        {"mediaSource == %d", {fnd::Value("1")}, StoreErrorCode::PredicateType},
        {"%K == 1", {fnd::Value(3)}, StoreErrorCode::PredicateType},
        {"name == %@", {}, StoreErrorCode::PredicateArguments},
        {"name == %@", {fnd::Value("a"), fnd::Value("b")}, StoreErrorCode::PredicateArguments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = Predicate::parse(media(), c.format, c.arguments);
        // Asserted rather than expected, because error() is read right after. The assertion leaves
        // the whole test, so later rows do not run once one of them parses.
        ASSERT_FALSE(predicate.ok());
        EXPECT_EQ(predicate.error().domain(), kErrorDomain);
        EXPECT_EQ(predicate.error().code(), static_cast<int64_t>(c.code));
        EXPECT_FALSE(predicate.error().localizedDescription().empty());
    }
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(PredicateTest, DeepNestingIsASyntaxErrorNotACrash) {
    const size_t limit = PredicateParser::kMaxNesting;
    const std::string comparison = "mediaSource == 1";
    struct Case {
        // A short label for the trace, because the formats themselves run to 400,000 characters.
        const char* what;
        std::string format;
        bool parses;
    };
    // The first three rows use up the limit of 12 exactly; in the mixed one, each "!(" costs two
    // levels, so six of them fill it. The row with 10,050 parentheses has neither a comparison nor
    // a ")", yet must report the nesting, since the thirteenth "(" stops the parse before anything
    // else can be missed.
    const std::vector<Case> cases{
        {"parentheses at the limit", repeated("(", limit) + comparison + repeated(")", limit), true},
        {"NOT at the limit", repeated("NOT ", limit) + comparison, true},
        {"mixed at the limit", repeated("!(", limit / 2) + comparison + repeated(")", limit / 2), true},
        {"one parenthesis too many", repeated("(", limit + 1) + comparison + repeated(")", limit + 1), false},
        {"one NOT too many", repeated("!", limit + 1) + comparison, false},
        {"10,050 open parentheses", repeated("(", 10050), false},
        {"100,000 exclamation marks", repeated("!", 100000) + comparison, false},
        {"100,000 NOT words", repeated("NOT ", 100000) + comparison, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto predicate = Predicate::parse(media(), c.format);
        EXPECT_EQ(predicate.ok(), c.parses);
        if (!predicate) {
            EXPECT_EQ(predicate.error().code(), static_cast<int64_t>(StoreErrorCode::PredicateSyntax));
            // The code alone would also match any other syntax error, so the message is checked
            // too.
            EXPECT_NE(predicate.error().localizedDescription().find("nest deeper"), std::string::npos);
        }
    }
    // Long formats that do not nest stay welcome.
    std::string flat = comparison;
    // Each group closes before the next opens, so the depth never exceeds one while the OR grows
    // to 2,001 operands.
    for (int i = 0; i < 2000; ++i) {
        flat += " OR (" + comparison + ")";
    }
    EXPECT_TRUE(Predicate::parse(media(), flat).ok());
}

TEST_F(PredicateTest, KeywordsIgnoreLetterCaseAndOperatorsHaveTheirSymbolForms) {
    // All three formats receive the same two arguments, so each must hold exactly two specifiers;
    // a third or a missing one would fail on the count and not on the spelling under test.
    for (const char* format : {
             "name CONTAINS[cd] %@ and not mediaSource == 1 or name beginswith %@",
             "(name contains %@ && !(mediaSource <> 1)) || name ENDSWITH %@",
             "some belongs_To.name =< %@ AND mediaSource => -2 AND creationDate != NULL OR artistName = %@",
         }) {
        SCOPED_TRACE(format);
        auto predicate = Predicate::parse(media(), format, {fnd::Value("a"), fnd::Value("b")});
        // The message is read only on failure, since a parsed predicate has no error to describe.
        EXPECT_TRUE(predicate.ok()) << (predicate ? "" : predicate.error().localizedDescription());
    }
    EXPECT_TRUE(Predicate::parse(media(), "TRUEPREDICATE AND NOT FALSEPREDICATE").ok());
}

TEST_F(PredicateTest, CompoundsJoinPredicatesOfOneEntityOnly) {
    auto byName = Predicate::parse(media(), "name == %@", {fnd::Value("a")});
    // The same format parses for both entities, so the refusal below can only come from the
    // entities being different.
    auto collection = Predicate::parse(*model_->entityNamed("OVMediaCollection"), "name == %@", {fnd::Value("a")});
    // Both results are dereferenced below, so a failed parse has to end the test here.
    ASSERT_TRUE(byName && collection);
    EXPECT_TRUE(Predicate::andPredicate({*byName, Predicate::notPredicate(*byName)}).ok());
    EXPECT_FALSE(Predicate::orPredicate({*byName, *collection}).ok());
    // An empty list is an error, not a predicate that is true for every object.
    EXPECT_FALSE(Predicate::andPredicate({}).ok());
}

} // namespace
} // namespace store
