/*
 * Builds the single SQLite SELECT that answers a fetch request, together with the values to bind
 * to it. The constructor does all the work: it compiles the predicate, then the sort key paths,
 * and only then assembles the text, because both steps may add to the shared joins_, which has to
 * stand before WHERE. Every table gets its own alias from one counter, and every constant goes
 * through parameter(), so user text stays out of the SQL. The SQL calls orvo_fold, orvo_unhex and
 * orvo_ends_with, which SQLite does not have itself: the connection must define them before it
 * prepares the query.
 */
#include "platform/store/FetchQuery.h"

#include "platform/foundation/Date.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace store {

namespace {

constexpr const char* kRoot = "t0";
// Operands per group of a long AND or OR list: SQLite nests a list one expression level per term (up to 1,000),
// and each group is a level of its parser stack (which holds about thirty of them).
constexpr size_t kGroupSize = 64;
// Levels of parentheses a predicate may need, leaving the parser room for the subqueries of ANY and IN.
constexpr size_t kMaximumNesting = 24;

// Appends one element of an IN list to a JSON array. Values of a type without a case here become
// null, which equals nothing in SQL.
void appendJson(const fnd::Value& value, std::string& out) {
    switch (value.type()) {
    case fnd::Value::Type::Bool:
    case fnd::Value::Type::Integer:
        out += std::to_string(value.intValue());
        return;
    case fnd::Value::Type::Real:
    case fnd::Value::Type::Date: {
        // A date is compared as its seconds since the reference date, so from here on it is
        // treated like any real.
        const double d = value.isDate() ? value.dateValue().timeIntervalSinceReferenceDate() : value.doubleValue();
        // JSON has no way to write infinity or NaN; printing them would make the whole list
        // malformed.
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        char buffer[32];
        // Seventeen significant digits are enough to read back exactly the same double.
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
        out += buffer;
        return;
    }
    case fnd::Value::Type::String: {
        // As hexadecimal digits, which orvo_unhex turns back into the exact bytes: SQLite's JSON functions end a
        // string at an escaped NUL.
        static constexpr char kDigits[] = "0123456789abcdef";
        out.push_back('"');
        for (char c : *value.asString()) {
            // A char may be signed, and a negative one would index before the digit table. As an
            // unsigned byte, 0xc3 gives 'c' and '3'.
            const auto byte = static_cast<unsigned char>(c);
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0xf]);
        }
        out.push_back('"');
        return;
    }
    default:
        out += "null";
        return;
    }
}

} // namespace

FetchQuery::FetchQuery(const StoreSchema& schema, const FetchRequest& request, Result result) : schema_(schema) {
    const EntityDescription& entity = request.entity();
    std::string where;
    if (request.predicate()) {
        where = compile(request.predicate()->root());
    }
    std::string order;
    for (size_t i = 0; i < request.sortKeyPaths().size(); ++i) {
        const KeyPath& keyPath = request.sortKeyPaths()[i];
        // A sort key path has no to-many hop, so the joins over its leading hops reach the end. A
        // path that the predicate uses too, such as played_On.playDate, reuses the alias made for
        // it.
        order += endColumn(topLevelJoins(keyPath.before), keyPath);
        order += request.sortDescriptors()[i].ascending ? " ASC, " : " DESC, ";
    }
    // The primary key comes last as tie-breaker. It makes the order complete, so pages cut with
    // LIMIT and OFFSET neither overlap nor skip rows.
    order += std::string(kRoot) + "." + StoreSchema::kPrimaryKey;

    std::string body = " FROM " + schema.table(entity).name + " AS " + kRoot + joins_;
    if (!where.empty()) {
        body += " WHERE " + where;
    }
    body += " ORDER BY " + order;
    if (request.fetchLimit() > 0 || request.fetchOffset() > 0) {
        // SQLite accepts OFFSET only after a LIMIT, and a negative limit means none. A request
        // with offset 1 and no limit therefore binds -1 and 1.
        const int64_t limit = request.fetchLimit() > 0 ? static_cast<int64_t>(request.fetchLimit()) : -1;
        body += " LIMIT " + parameter(fnd::Value(limit));
        body += " OFFSET " + parameter(fnd::Value(static_cast<int64_t>(request.fetchOffset())));
    }
    if (result == Result::Rows) {
        sql_ = "SELECT " + schema.selectList(entity, kRoot) + body;
    } else {
        // The rows are counted outside the subquery, so limit and offset apply first: seven
        // matches with offset 1 and limit 2 count as 2, not 7.
        sql_ = "SELECT COUNT(*) FROM (SELECT " + std::string(kRoot) + "." + StoreSchema::kPrimaryKey + body + ")";
    }
}

// The counter starts at 1, which keeps t0 for the root. Subqueries draw from it too, so no alias
// inside one can hide an outer table.
std::string FetchQuery::newAlias() {
    return "t" + std::to_string(aliasCount_++);
}

// SQLite numbers parameters from 1, so the size after the push is the number of the value just
// added. Because the numbers are explicit, the text may be put together in another order than the
// values were added.
std::string FetchQuery::parameter(fnd::Value value) {
    bindings_.push_back(std::move(value));
    return "?" + std::to_string(bindings_.size());
}

// Joins are remembered by the path walked so far: "a.b." first looks up "a.", then "a.b.", and
// joins only what is new. LEFT JOIN keeps objects whose relationship is empty; their columns read
// as NULL. With no hops the result is t0.
std::string FetchQuery::topLevelJoins(const std::vector<const RelationshipDescription*>& hops) {
    std::string alias = kRoot;
    std::string path;
    for (const auto* hop : hops) {
        path += hop->name + ".";
        auto it = joinAliases_.find(path);
        if (it == joinAliases_.end()) {
            const std::string next = newAlias();
            joins_ += " LEFT JOIN " + schema_.table(*hop->destination).name + " AS " + next + " ON " + next + "." +
                      StoreSchema::kPrimaryKey + " = " + alias + "." + StoreSchema::quote(hop->name);
            it = joinAliases_.emplace(path, next).first;
        }
        alias = it->second;
    }
    return alias;
}

// Works like topLevelJoins but writes into the FROM text of one subquery. Nothing is shared, since
// an alias made inside a subquery cannot be used outside it.
std::string FetchQuery::localJoins(std::string alias, const std::vector<const RelationshipDescription*>& hops,
                                   std::string& from) {
    for (const auto* hop : hops) {
        const std::string next = newAlias();
        from += " LEFT JOIN " + schema_.table(*hop->destination).name + " AS " + next + " ON " + next + "." +
                StoreSchema::kPrimaryKey + " = " + alias + "." + StoreSchema::quote(hop->name);
        alias = next;
    }
    return alias;
}

// A path that ends at a to-one relationship is compared by the column that stores the link, so
// testing it for nil needs no join to the destination.
std::string FetchQuery::endColumn(const std::string& alias, const KeyPath& keyPath) const {
    const std::string& name = keyPath.attribute ? keyPath.attribute->name : keyPath.toOneEnd->name;
    return alias + "." + StoreSchema::quote(name);
}

std::string FetchQuery::compile(const PredicateNode& root) {
    // A piece of the output: a literal, a node, or a run of an AND/OR node's operands put in a group of their own.
    struct Piece {
        const PredicateNode* node = nullptr;
        std::string text;
        bool insideAnd = false;
        size_t nesting = 0;
        bool run = false;
        size_t begin = 0;
        size_t end = 0;
    };
    std::string sql;
    std::vector<Piece> pending;
    pending.push_back(Piece{&root, {}, false, 0});
    while (!pending.empty()) {
        Piece piece = std::move(pending.back());
        pending.pop_back();
        if (!piece.node) {
            sql += piece.text;
            continue;
        }
        // A chain of NOTs adds one level each, so 24 pass and the 25th stops the work here,
        // however long the chain is. The "0" returned only keeps the text well formed; callers
        // have to look at error() before they run it.
        if (piece.nesting > kMaximumNesting) {
            error_ = makeStoreError(StoreErrorCode::PredicateTooLarge,
                                    "The predicate nests deeper than " + std::to_string(kMaximumNesting) +
                                        " levels of NOT and grouping, more than a fetch can hold.");
            return "0";
        }
        const PredicateNode& node = *piece.node;
        std::vector<Piece> next; // in output order
        switch (node.kind) {
        case PredicateNode::Kind::True:
            sql += "1";
            break;
        case PredicateNode::Kind::False:
            sql += "0";
            break;
        case PredicateNode::Kind::Comparison:
            sql += comparison(node);
            break;
        case PredicateNode::Kind::Not:
            // SQL's NULL would make NOT of an unknown comparison unknown too; a comparison that does not hold is
            // false. Every compiled condition gives 1, 0 or NULL, so "IS NOT 1" is that negation, and it costs
            // SQLite's parser a single level of nesting where NOT COALESCE((...), 0) costs five.
            next.push_back(Piece{nullptr, "("});
            next.push_back(Piece{node.children.front().get(), {}, false, piece.nesting + 1});
            next.push_back(Piece{nullptr, ") IS NOT 1"});
            break;
        case PredicateNode::Kind::And:
        case PredicateNode::Kind::Or: {
            const bool conjunction = node.kind == PredicateNode::Kind::And;
            const size_t begin = piece.run ? piece.begin : 0;
            const size_t end = piece.run ? piece.end : node.children.size();
            // Parentheses only where precedence needs them: each pair is a level of SQLite's parser stack.
            const bool parenthesize = !piece.run && !conjunction && piece.insideAnd;
            const size_t nesting = piece.nesting + (parenthesize ? 1 : 0);
            const size_t count = end - begin;
            // Rounded up, so that at most 64 pieces result. 5,001 operands give runs of 79, which
            // makes 64 groups; a run of 79 splits again into 39 pairs and a single one, and a pair
            // into its two operands. That is two extra levels instead of 5,000.
            const size_t runLength = (count + kGroupSize - 1) / kGroupSize;
            if (parenthesize) {
                next.push_back(Piece{nullptr, "("});
            }
            for (size_t at = begin; at < end; at += runLength) {
                if (at != begin) {
                    next.push_back(Piece{nullptr, conjunction ? " AND " : " OR "});
                }
                const size_t runEnd = std::min(end, at + runLength);
                // Up to 64 operands the run length is 1, so each goes out directly. This ends the
                // splitting.
                if (runEnd - at == 1) {
                    next.push_back(Piece{node.children[at].get(), {}, conjunction, nesting});
                } else {
                    next.push_back(Piece{nullptr, "("});
                    next.push_back(Piece{&node, {}, conjunction, nesting + 1, true, at, runEnd});
                    next.push_back(Piece{nullptr, ")"});
                }
            }
            if (parenthesize) {
                next.push_back(Piece{nullptr, ")"});
            }
            break;
        }
        }
        // The stack hands out its last piece first, so pushing in reverse gives output order, and
        // a node is fully expanded before the text that follows it.
        for (auto it = next.rbegin(); it != next.rend(); ++it) {
            pending.push_back(std::move(*it));
        }
    }
    return sql;
}

// Only a FetchFailed error is reworded. SQLite's message is added when there is one, and the
// original details are passed on.
fnd::Error FetchQuery::refused(const fnd::Error& prepareError) {
    if (prepareError.code() != static_cast<int64_t>(StoreErrorCode::FetchFailed)) {
        return prepareError; // damage, a full disk, a lock: the store's own errors stay what they are
    }
    std::string why;
    if (const std::string* message = prepareError.userInfo()[kSQLiteMessageKey].asString()) {
        why = " (" + *message + ")";
    }
    return makeStoreError(StoreErrorCode::PredicateTooLarge,
                          "The fetch asks more of one query than the store can answer" + why + ".",
                          prepareError.userInfo());
}

// A to-many path becomes an EXISTS over the members linked to the owner. The condition stands
// inside the subquery, so one matching member is enough, and an owner without members does not
// match, not even in a test for nil.
std::string FetchQuery::comparison(const PredicateNode& node) {
    const KeyPath& keyPath = node.keyPath;
    const std::string owner = topLevelJoins(keyPath.before);
    if (!keyPath.toMany) {
        return condition(endColumn(owner, keyPath), node);
    }
    const StoreSchema::ToMany& storage = schema_.toMany(*keyPath.toMany);
    const std::string member = newAlias();
    const std::string memberTable = schema_.table(*keyPath.toMany->destination).name;
    const std::string ownerKey = owner + "." + StoreSchema::kPrimaryKey;
    std::string from;
    std::string link;
    // The link is stored either in a join table with a column for each side, or as a foreign key
    // in the member's own table.
    if (storage.join) {
        const std::string join = newAlias();
        from = storage.join->name + " AS " + join + " JOIN " + memberTable + " AS " + member + " ON " + member + "." +
               StoreSchema::kPrimaryKey + " = " + join + "." + storage.memberColumn;
        link = join + "." + storage.ownerColumn + " = " + ownerKey;
    } else {
        from = memberTable + " AS " + member;
        link = member + "." + storage.foreignKey + " = " + ownerKey;
    }
    const std::string end = localJoins(member, keyPath.after, from);
    return "EXISTS (SELECT 1 FROM " + from + " WHERE " + link + " AND " + condition(endColumn(end, keyPath), node) +
           ")";
}

std::string FetchQuery::condition(std::string column, const PredicateNode& node) {
    // Only the column is folded here. The constant is bound as it is, so it has to arrive folded
    // with the same options or the two would not match.
    if (node.options) {
        column = "orvo_fold(" + column + ", " + std::to_string(node.options) + ")";
    }
    // Only equality has a meaning for nil. An ordering against NULL yields NULL, and such a row is
    // left out.
    const bool isNil = node.constant.isNull();
    switch (node.op) {
    case ComparisonOperator::Equal:
        return isNil ? column + " IS NULL" : column + " = " + parameter(node.constant);
    case ComparisonOperator::NotEqual:
        // Objects without a value differ from every value, as they would when compared one by one.
        return isNil ? column + " IS NOT NULL" : column + " IS NOT " + parameter(node.constant);
    case ComparisonOperator::Less:
        return column + " < " + parameter(node.constant);
    case ComparisonOperator::LessOrEqual:
        return column + " <= " + parameter(node.constant);
    case ComparisonOperator::Greater:
        return column + " > " + parameter(node.constant);
    case ComparisonOperator::GreaterOrEqual:
        return column + " >= " + parameter(node.constant);
    case ComparisonOperator::In: {
        // One JSON parameter holds the whole list, however long it is.
        std::string json = "[";
        // An empty list gives "[]", and IN over no rows is false for every object.
        if (const fnd::Array* elements = node.constant.asArray()) {
            for (size_t i = 0; i < elements->size(); ++i) {
                if (i) {
                    json += ",";
                }
                appendJson((*elements)[i], json);
            }
        }
        json += "]";
        return column + " IN (SELECT CASE type WHEN 'text' THEN orvo_unhex(value) ELSE value END FROM json_each(" +
               parameter(fnd::Value(std::move(json))) + "))";
    }
    case ComparisonOperator::Contains:
        return "instr(" + column + ", " + parameter(node.constant) + ") > 0";
    case ComparisonOperator::BeginsWith:
        // instr gives the position of the first occurrence, counted from 1, and 0 when there is
        // none; 1 therefore means a prefix. Unlike LIKE it has no wildcards.
        return "instr(" + column + ", " + parameter(node.constant) + ") = 1";
    case ComparisonOperator::EndsWith:
        return "orvo_ends_with(" + column + ", " + parameter(node.constant) + ")";
    }
    return "0";
}

} // namespace store
