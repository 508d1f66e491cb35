#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/KeyPath.h"

#include <memory>
#include <vector>

namespace store {

enum class ComparisonOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
    Contains,
    BeginsWith,
    EndsWith,
};

// One node of a parsed predicate. Comparisons hold their key path resolved against the entity and their constant
// already converted to the attribute's kind (and folded, under the [c]/[d] options).
struct PredicateNode {
    enum class Kind { And, Or, Not, Comparison, True, False };

    PredicateNode() = default;
    PredicateNode(PredicateNode&&) = default;
    PredicateNode& operator=(PredicateNode&&) = default;
    // Frees a chain of any depth without recursing once per level.
    ~PredicateNode();

    Kind kind = Kind::True;
    // Levels of compound and NOT nodes from here down (1 for a leaf), kept by the compound API.
    size_t depth = 1;
    std::vector<std::shared_ptr<const PredicateNode>> children;

    KeyPath keyPath;
    ComparisonOperator op = ComparisonOperator::Equal;
    unsigned options = 0; // TextFold::Options
    fnd::Value constant;  // an array for IN
};

} // namespace store
