#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/PredicateLexer.h"
#include "platform/store/PredicateNode.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace store {

// Recursive descent over the tokens of a predicate format, resolving keys against the entity as it goes:
//
//   or         := and (("OR" | "||") and)*
//   and        := not (("AND" | "&&") not)*
//   not        := ("NOT" | "!") not | primary
//   primary    := "(" or ")" | "TRUEPREDICATE" | "FALSEPREDICATE" | comparison
//   comparison := ["ANY" | "SOME"] keypath operator ["[" options "]"] constant
//   keypath    := identifier ("." identifier)* | "%K"
//   constant   := "%@" | "%d" | string | number | "nil" | "NULL" | "YES" | "TRUE" | "NO" | "FALSE"
//
// Each "(" and each NOT is one level of recursion here, and once compiled to SQL up to six entries of SQLite's
// parser stack, which holds a hundred; nesting deeper than kMaxNesting is a syntax error rather than a crash now
// or a failed fetch later. Predicates written by people nest a few levels at most.
class PredicateParser {
public:
    using Node = std::shared_ptr<const PredicateNode>;

    static constexpr size_t kMaxNesting = 12;

    static fnd::Expected<Node> parse(const EntityDescription& entity, std::string_view format,
                                     std::vector<fnd::Value> arguments);

private:
    using Token = PredicateLexer::Token;

    PredicateParser(const EntityDescription& entity, std::string_view format, std::vector<Token> tokens,
                    std::vector<fnd::Value> arguments);

    fnd::Expected<Node> parseOr();
    fnd::Expected<Node> parseAnd();
    fnd::Expected<Node> parseNot();
    fnd::Expected<Node> parsePrimary();
    fnd::Expected<Node> parseComparison();
    fnd::Expected<KeyPath> parseKeyPath();
    fnd::Expected<ComparisonOperator> parseOperator(unsigned& options);
    fnd::Expected<fnd::Value> parseConstant();
    fnd::Expected<fnd::Value> nextArgument(const Token& token);
    fnd::Expected<Node> check(PredicateNode node, const Token& at);
    fnd::Expected<fnd::Value> convert(const AttributeDescription& attribute, const fnd::Value& value, unsigned options,
                                      const Token& at);

    const Token& peek() const { return tokens_[position_]; }
    const Token& advance() { return tokens_[position_ < tokens_.size() - 1 ? position_++ : position_]; }
    bool acceptKeyword(std::string_view keyword);
    bool acceptOperator(std::string_view op);
    fnd::Error syntaxError(const Token& at, const std::string& why) const;
    fnd::Error typeError(const Token& at, const std::string& why) const;
    // Enters one more level of "(" or NOT; fails past kMaxNesting.
    fnd::Status enter(const Token& at);

    const EntityDescription& entity_;
    std::string_view format_;
    std::vector<Token> tokens_;
    size_t position_ = 0;
    std::vector<fnd::Value> arguments_;
    size_t nextArgument_ = 0;
    size_t depth_ = 0;
};

} // namespace store
