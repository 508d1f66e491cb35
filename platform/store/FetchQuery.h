#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/PredicateNode.h"
#include "platform/store/StoreSchema.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace store {

// The SQL of a fetch request: whole rows of the entity (alias t0) or their count. To-one key paths become LEFT
// JOINs, ANY comparisons EXISTS subqueries; every constant is a numbered parameter, in `bindings` order.
class FetchQuery {
public:
    enum class Result { Rows, Count };

    FetchQuery(const StoreSchema& schema, const FetchRequest& request, Result result);

    const std::string& sql() const { return sql_; }
    const std::vector<fnd::Value>& bindings() const { return bindings_; }
    // Set when the predicate nests deeper than one query can: nothing is to be run then.
    const std::optional<fnd::Error>& error() const { return error_; }
    // Turns SQLite's refusal of the query (a limit of its parser, its expression trees or its joins) into the
    // predicate's error: the store itself is fine.
    static fnd::Error refused(const fnd::Error& prepareError);

private:
    // Without recursion, however deep the predicate. An OR inside AND takes parentheses; nothing else does, since
    // every other condition binds tighter than AND. Long AND and OR lists become balanced groups, as SQLite nests
    // a flat list one expression level per term.
    std::string compile(const PredicateNode& root);
    std::string comparison(const PredicateNode& node);
    std::string condition(std::string column, const PredicateNode& node);
    std::string parameter(fnd::Value value);
    std::string newAlias();
    // The alias of the entity reached from `alias` through the to-one hops; shared LEFT JOINs at the top level.
    std::string topLevelJoins(const std::vector<const RelationshipDescription*>& hops);
    std::string localJoins(std::string alias, const std::vector<const RelationshipDescription*>& hops,
                           std::string& from);
    std::string endColumn(const std::string& alias, const KeyPath& keyPath) const;

    const StoreSchema& schema_;
    std::string sql_;
    std::vector<fnd::Value> bindings_;
    std::string joins_;
    std::map<std::string, std::string> joinAliases_;
    int aliasCount_ = 1;
    std::optional<fnd::Error> error_;
};

} // namespace store
