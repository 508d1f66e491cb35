#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/PredicateNode.h"
#include "platform/store/StoreSchema.h"

#include <map>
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

private:
    // insideAnd: the node is an operand of AND, where an OR needs parentheses; nothing else does, since every
    // other condition binds tighter than AND.
    std::string compile(const PredicateNode& node, bool insideAnd = false);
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
};

} // namespace store
