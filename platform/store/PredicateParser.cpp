/*
 * Builds a tree of PredicateNode from a format and its arguments, and refuses what the entity's
 * model does not allow. The static parse() tokenizes, then a short-lived parser object walks the
 * tokens through one method per precedence level, sharing the token position, the argument counter
 * and the nesting depth. Each comparison is read as key path, operator and constant in that order,
 * then goes through check(), which fits the constant to the attribute. The first error is handed
 * back up through every level unchanged.
 */
#include "platform/store/PredicateParser.h"

#include "platform/store/StoreError.h"
#include "platform/store/TextFold.h"

#include <utility>

namespace store {

namespace {

using Kind = PredicateLexer::Kind;

// Only words carry a keyword, so the quoted string 'and' does not match. The keyword passed in
// must be upper case, as the lexer stores it.
bool isKeyword(const PredicateLexer::Token& token, std::string_view keyword) {
    return token.kind == Kind::Identifier && token.keyword == keyword;
}

bool isStringOperator(ComparisonOperator op) {
    return op == ComparisonOperator::Contains || op == ComparisonOperator::BeginsWith ||
           op == ComparisonOperator::EndsWith;
}

bool isOrdering(ComparisonOperator op) {
    return op == ComparisonOperator::Less || op == ComparisonOperator::LessOrEqual ||
           op == ComparisonOperator::Greater || op == ComparisonOperator::GreaterOrEqual;
}

// The node is returned mutable so that the caller can still add children; it becomes const once
// converted to Node.
std::shared_ptr<PredicateNode> makeNode(PredicateNode::Kind kind) {
    auto node = std::make_shared<PredicateNode>();
    node->kind = kind;
    return node;
}

} // namespace

fnd::Expected<PredicateParser::Node> PredicateParser::parse(const EntityDescription& entity, std::string_view format,
                                                            std::vector<fnd::Value> arguments) {
    auto tokens = PredicateLexer::tokenize(format);
    if (!tokens) {
        return tokens.error();
    }
    PredicateParser parser(entity, format, std::move(*tokens), std::move(arguments));
    // Catches a format of nothing but spaces as well, since the lexer drops them.
    if (parser.peek().kind == Kind::End) {
        return parser.syntaxError(parser.peek(), "the predicate is empty");
    }
    auto root = parser.parseOr();
    if (!root) {
        return root;
    }
    // parseOr() stops at the first token it cannot use, so leftovers such as the last word of
    // "name == %@ name" or a stray ")" show up here.
    if (parser.peek().kind != Kind::End) {
        return parser.syntaxError(parser.peek(), "unexpected '" + parser.peek().text + "'");
    }
    // Too few arguments fail earlier, in nextArgument(); what remains to catch is a surplus. Two
    // arguments for the single %@ of "name == %@" leave the counter at 1 against a size of 2.
    if (parser.nextArgument_ != parser.arguments_.size()) {
        return makeStoreError(StoreErrorCode::PredicateArguments,
                              "The predicate \"" + std::string(format) + "\" takes " +
                                  std::to_string(parser.nextArgument_) + " arguments but was given " +
                                  std::to_string(parser.arguments_.size()) + ".");
    }
    return root;
}

PredicateParser::PredicateParser(const EntityDescription& entity, std::string_view format, std::vector<Token> tokens,
                                 std::vector<fnd::Value> arguments)
    : entity_(entity), format_(format), tokens_(std::move(tokens)), arguments_(std::move(arguments)) {}

fnd::Error PredicateParser::syntaxError(const Token& at, const std::string& why) const {
    return makeStoreError(StoreErrorCode::PredicateSyntax, "Unable to parse the predicate \"" + std::string(format_) +
                                                               "\" at offset " + std::to_string(at.offset) + ": " +
                                                               why + ".");
}

fnd::Error PredicateParser::typeError(const Token& at, const std::string& why) const {
    return makeStoreError(StoreErrorCode::PredicateType, "The predicate \"" + std::string(format_) + "\" at offset " +
                                                             std::to_string(at.offset) + ": " + why + ".");
}

// Called before the recursion it guards, so the stack stays bounded however long the format is.
// With a limit of 12, the thirteenth open level finds depth_ at 12 and fails. On success the
// caller must decrement depth_ after its recursive call; on failure the count is untouched.
fnd::Status PredicateParser::enter(const Token& at) {
    if (depth_ >= kMaxNesting) {
        return syntaxError(at, "parentheses and NOT nest deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    ++depth_;
    return {};
}

bool PredicateParser::acceptKeyword(std::string_view keyword) {
    if (isKeyword(peek(), keyword)) {
        advance();
        return true;
    }
    return false;
}

bool PredicateParser::acceptOperator(std::string_view op) {
    if (peek().kind == Kind::Operator && peek().text == op) {
        advance();
        return true;
    }
    return false;
}

// OR binds loosest because its operands are whole AND chains: "a AND b OR c" becomes Or(And(a, b),
// c). The compound node is created only when a second operand appears, so a lone operand is
// returned as it is. A longer chain stays flat: "a OR b OR c" is one node with three children, and
// its length does not count against the nesting limit.
fnd::Expected<PredicateParser::Node> PredicateParser::parseOr() {
    auto first = parseAnd();
    if (!first) {
        return first;
    }
    std::shared_ptr<PredicateNode> compound;
    while (acceptKeyword("OR") || acceptOperator("||")) {
        auto next = parseAnd();
        if (!next) {
            return next;
        }
        if (!compound) {
            compound = makeNode(PredicateNode::Kind::Or);
            compound->children.push_back(*first);
        }
        compound->children.push_back(*next);
    }
    return compound ? Node(compound) : *first;
}

// Works as parseOr() does, one level tighter: its operands come from parseNot(), so in "NOT a AND
// b" the NOT covers only a.
fnd::Expected<PredicateParser::Node> PredicateParser::parseAnd() {
    auto first = parseNot();
    if (!first) {
        return first;
    }
    std::shared_ptr<PredicateNode> compound;
    while (acceptKeyword("AND") || acceptOperator("&&")) {
        auto next = parseNot();
        if (!next) {
            return next;
        }
        if (!compound) {
            compound = makeNode(PredicateNode::Kind::And);
            compound->children.push_back(*first);
        }
        compound->children.push_back(*next);
    }
    return compound ? Node(compound) : *first;
}

fnd::Expected<PredicateParser::Node> PredicateParser::parseNot() {
    // Taken before the keyword is consumed so that a nesting error points at the NOT itself. The
    // reference stays valid because parsing moves position_ and leaves tokens_ alone.
    const Token& start = peek();
    if (acceptKeyword("NOT") || acceptOperator("!")) {
        if (auto status = enter(start); !status) {
            return status.error();
        }
        auto operand = parseNot();
        // Undone before the result is looked at, so the count balances on failure too and siblings
        // start from the same depth.
        --depth_;
        if (!operand) {
            return operand;
        }
        auto node = makeNode(PredicateNode::Kind::Not);
        node->children.push_back(*operand);
        return Node(node);
    }
    return parsePrimary();
}

fnd::Expected<PredicateParser::Node> PredicateParser::parsePrimary() {
    if (peek().kind == Kind::LeftParen) {
        // advance() returns the "(" it steps over, which is the token the error should point at.
        if (auto status = enter(advance()); !status) {
            return status.error();
        }
        auto inner = parseOr();
        --depth_;
        if (!inner) {
            return inner;
        }
        if (peek().kind != Kind::RightParen) {
            return syntaxError(peek(), "expected ')'");
        }
        advance();
        // Parentheses leave no node of their own: "((a))" yields the same tree as "a".
        return inner;
    }
    if (acceptKeyword("TRUEPREDICATE")) {
        return Node(makeNode(PredicateNode::Kind::True));
    }
    if (acceptKeyword("FALSEPREDICATE")) {
        return Node(makeNode(PredicateNode::Kind::False));
    }
    return parseComparison();
}

fnd::Expected<PredicateParser::Node> PredicateParser::parseComparison() {
    const Token start = peek();
    // Both words would fail in parseKeyPath() anyway, as keywords; testing them first gives an
    // error that names the alternative.
    if (isKeyword(start, "ALL") || isKeyword(start, "NONE")) {
        return syntaxError(start, start.keyword + " is not supported; use ANY, with NOT where needed");
    }
    const bool any = acceptKeyword("ANY") || acceptKeyword("SOME");
    PredicateNode node;
    node.kind = PredicateNode::Kind::Comparison;
    auto keyPath = parseKeyPath();
    if (!keyPath) {
        return keyPath.error();
    }
    node.keyPath = std::move(*keyPath);
    // Fails in both directions: ANY on a path without a to-many step, and a to-many path without
    // ANY. "belongs_To.name == 'a'" needs the ANY, while "ANY name == 'a'" must not have it.
    if (any != (node.keyPath.toMany != nullptr)) {
        return typeError(
            start, any ? "ANY needs a key path through a to-many relationship, not '" + node.keyPath.text + "'"
                       : "the key path '" + node.keyPath.text + "' goes through a to-many relationship and needs ANY");
    }
    // Kept for check(), so that type errors found once the constant is known point at the
    // operator.
    const Token opToken = peek();
    auto op = parseOperator(node.options);
    if (!op) {
        return op.error();
    }
    node.op = *op;
    auto constant = parseConstant();
    if (!constant) {
        return constant.error();
    }
    node.constant = std::move(*constant);
    return check(std::move(node), opToken);
}

// Produces one dotted string, either from a %K argument or from the words in the format, and
// resolves both the same way. An argument therefore gets no more freedom than written text: it
// must name a path the entity has.
fnd::Expected<KeyPath> PredicateParser::parseKeyPath() {
    const Token& first = peek();
    std::string text;
    if (first.kind == Kind::Specifier && first.text == "K") {
        advance();
        auto argument = nextArgument(first);
        if (!argument) {
            return argument.error();
        }
        if (!argument->isString()) {
            return typeError(first, "%K takes a key path string");
        }
        text = *argument->asString();
    } else {
        for (;;) {
            const Token& word = peek();
            // Reached again after each dot, so "name. == 1" fails here on the operator. Words and
            // dots are separate tokens, so spaces around a dot are accepted and do not end up in
            // the text.
            if (word.kind != Kind::Identifier || !word.keyword.empty()) {
                return syntaxError(word, word.kind == Kind::End ? "expected a key path"
                                                                : "expected a key path, found '" + word.text + "'");
            }
            text += advance().text;
            if (peek().kind != Kind::Dot) {
                break;
            }
            advance();
            text += '.';
        }
    }
    return KeyPath::resolve(entity_, text);
}

// Reads the operator and, if a bracket follows, its option letters, which are added to the
// caller's options bits.
fnd::Expected<ComparisonOperator> PredicateParser::parseOperator(unsigned& options) {
    const Token& token = advance();
    ComparisonOperator op;
    if (token.kind == Kind::Operator && (token.text == "==" || token.text == "=")) {
        op = ComparisonOperator::Equal;
    } else if (token.kind == Kind::Operator && (token.text == "!=" || token.text == "<>")) {
        op = ComparisonOperator::NotEqual;
    } else if (token.kind == Kind::Operator && token.text == "<") {
        op = ComparisonOperator::Less;
    } else if (token.kind == Kind::Operator && (token.text == "<=" || token.text == "=<")) {
        op = ComparisonOperator::LessOrEqual;
    } else if (token.kind == Kind::Operator && token.text == ">") {
        op = ComparisonOperator::Greater;
    } else if (token.kind == Kind::Operator && (token.text == ">=" || token.text == "=>")) {
        op = ComparisonOperator::GreaterOrEqual;
    } else if (isKeyword(token, "IN")) {
        op = ComparisonOperator::In;
    } else if (isKeyword(token, "CONTAINS")) {
        op = ComparisonOperator::Contains;
    } else if (isKeyword(token, "BEGINSWITH")) {
        op = ComparisonOperator::BeginsWith;
    } else if (isKeyword(token, "ENDSWITH")) {
        op = ComparisonOperator::EndsWith;
    } else if (isKeyword(token, "LIKE") || isKeyword(token, "MATCHES") || isKeyword(token, "BETWEEN")) {
        return syntaxError(token, token.keyword + " is not supported");
    } else {
        return syntaxError(token, token.kind == Kind::End ? "expected an operator"
                                                          : "expected an operator, found '" + token.text + "'");
    }
    if (peek().kind == Kind::LeftBracket) {
        const Token& open = advance();
        const Token& letters = advance();
        // advance() stays on the End token, so a format cut off inside the brackets fails here
        // without reading past the list. Empty brackets fail too, because the "]" is taken where
        // the letters should be.
        if (letters.kind != Kind::Identifier || advance().kind != Kind::RightBracket) {
            return syntaxError(open, "malformed options; expected [c], [d] or [cd]");
        }
        // The bits are or-ed in, so [cd], [dc] and [ccd] mean the same. The letters must be lower
        // case, unlike keywords.
        for (char c : letters.text) {
            if (c == 'c') {
                options |= TextFold::CaseInsensitive;
            } else if (c == 'd') {
                options |= TextFold::DiacriticInsensitive;
            } else {
                return syntaxError(letters, std::string("unknown option '") + c + "'");
            }
        }
        // Refused here rather than in check(), so "name <[c] %@" is a syntax error whatever the
        // attribute's type.
        if (isOrdering(op)) {
            return syntaxError(open, "options apply to equality, IN and the string operators");
        }
    }
    return op;
}

fnd::Expected<fnd::Value> PredicateParser::parseConstant() {
    const Token& token = advance();
    switch (token.kind) {
    case Kind::Specifier: {
        if (token.text == "K") {
            return syntaxError(token, "%K stands for a key path, not a value");
        }
        auto argument = nextArgument(token);
        // A %@ argument passes through with its type unchanged, arrays and null included; check()
        // decides whether it fits. This line also returns the error when no argument is left.
        if (!argument || token.text == "@") {
            return argument;
        }
        if (!argument->isNumber()) {
            return typeError(token, "%d takes a number, not a " + std::string(fnd::typeName(argument->type())));
        }
        return fnd::Value(argument->intValue());
    }
    case Kind::String:
        return fnd::Value(token.text);
    case Kind::Number:
        return token.number;
    case Kind::Identifier:
        if (token.keyword == "NIL" || token.keyword == "NULL") {
            return fnd::Value();
        }
        if (token.keyword == "YES" || token.keyword == "TRUE") {
            return fnd::Value(true);
        }
        if (token.keyword == "NO" || token.keyword == "FALSE") {
            return fnd::Value(false);
        }
        // A bare word on the right, as in "name == identifier", lands here: two keys cannot be
        // compared with each other.
        return syntaxError(token, "the right side must be a constant, not the key '" + token.text + "'");
    case Kind::End:
        return syntaxError(token, "expected a value");
    default:
        return syntaxError(token, "expected a value, found '" + token.text + "'");
    }
}

// Arguments are handed out in the order their specifiers are read, left to right, so a %K takes
// its argument before the %@ of the same comparison.
fnd::Expected<fnd::Value> PredicateParser::nextArgument(const Token& token) {
    if (nextArgument_ >= arguments_.size()) {
        return makeStoreError(StoreErrorCode::PredicateArguments,
                              "The predicate \"" + std::string(format_) + "\" needs an argument for %" + token.text +
                                  " at offset " + std::to_string(token.offset) + ".");
    }
    return arguments_[nextArgument_++];
}

// Fits one non-null constant to the attribute's type, or reports a type error at the operator.
// check() deals with null beforehand, since here it would count as a mismatch.
fnd::Expected<fnd::Value> PredicateParser::convert(const AttributeDescription& attribute, const fnd::Value& value,
                                                   unsigned options, const Token& at) {
    const auto mismatch = [&] {
        return typeError(at, "the " + std::string(attributeTypeName(attribute.type)) + " attribute '" + attribute.name +
                                 "' cannot be compared with a " + std::string(fnd::typeName(value.type())));
    };
    switch (attribute.type) {
    case AttributeType::String:
        if (!value.isString()) {
            return mismatch();
        }
        // Folding the constant once here leaves it ready in the node; without options the string
        // is kept exactly as given.
        return options ? fnd::Value(TextFold::fold(*value.asString(), options)) : value;
    case AttributeType::Date:
        return value.isDate() ? value : fnd::Expected<fnd::Value>(mismatch());
    case AttributeType::Binary:
        return value.isData() ? value : fnd::Expected<fnd::Value>(mismatch());
    case AttributeType::Transformable:
        return typeError(at, "the transformable attribute '" + attribute.name + "' can only be compared with nil");
    default:
        // The remaining attribute types are treated as numeric, so a string given for mediaSource
        // is a mismatch even if it spells a number.
        return value.isNumber() ? attribute.normalized(value) : fnd::Expected<fnd::Value>(mismatch());
    }
}

// Applies the type rules in an order that matters: relationships first, then options, nil, IN and
// the single-value operators. Takes the node by value so that the accepted one can be moved into
// shared ownership.
fnd::Expected<PredicateParser::Node> PredicateParser::check(PredicateNode node, const Token& at) {
    const bool equality = node.op == ComparisonOperator::Equal || node.op == ComparisonOperator::NotEqual;
    // Must come before the attribute is dereferenced below: a path that ends at a to-one
    // relationship is finished within this branch.
    if (node.keyPath.toOneEnd) {
        if (!equality || !node.constant.isNull()) {
            return typeError(at, "the relationship '" + node.keyPath.text + "' can only be compared with nil");
        }
        return Node(std::make_shared<PredicateNode>(std::move(node)));
    }
    const AttributeDescription& attribute = *node.keyPath.attribute;
    if (node.options && attribute.type != AttributeType::String) {
        return typeError(at, "the [c] and [d] options apply to string attributes, not to '" + node.keyPath.text + "'");
    }
    // Nil returns before any conversion. It also stops "name IN nil" and "name CONTAINS nil" with
    // this message instead of a type mismatch.
    if (node.constant.isNull()) {
        if (!equality) {
            return typeError(at, "only == and != compare with nil");
        }
        return Node(std::make_shared<PredicateNode>(std::move(node)));
    }
    if (node.op == ComparisonOperator::In) {
        const fnd::Array* elements = node.constant.asArray();
        if (!elements) {
            return typeError(at, "IN takes an array");
        }
        fnd::Array converted;
        for (const auto& element : *elements) {
            // Null elements are dropped instead of failing the conversion, so an array of nil and
            // "a" becomes just "a", and one of only nils becomes empty.
            if (element.isNull()) {
                continue;
            }
            if (attribute.type == AttributeType::Binary) {
                return typeError(at, "IN cannot compare binary data");
            }
            auto value = convert(attribute, element, node.options, at);
            if (!value) {
                return value.error();
            }
            converted.push_back(std::move(*value));
        }
        node.constant = fnd::Value(std::move(converted));
        return Node(std::make_shared<PredicateNode>(std::move(node)));
    }
    if (isStringOperator(node.op) && attribute.type != AttributeType::String) {
        return typeError(at,
                         "CONTAINS, BEGINSWITH and ENDSWITH need a string attribute, not '" + node.keyPath.text + "'");
    }
    // Checked before the conversion because the constant may have the right type and still be
    // unordered: binary data against a binary attribute with ">" fails here.
    if (isOrdering(node.op) &&
        (attribute.type == AttributeType::Binary || attribute.type == AttributeType::Transformable)) {
        return typeError(at, "the attribute '" + node.keyPath.text + "' has no order");
    }
    auto value = convert(attribute, node.constant, node.options, at);
    if (!value) {
        return value.error();
    }
    node.constant = std::move(*value);
    return Node(std::make_shared<PredicateNode>(std::move(node)));
}

} // namespace store
