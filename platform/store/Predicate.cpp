/*
 * Builds predicates as trees of shared nodes, each tree tied to the entity it is about. parse()
 * makes a tree from text and its arguments, while the and, or and not forms put one new node above
 * the roots of existing predicates, so subtrees are shared and not copied. Nodes carry their
 * depth, which compound() checks against a limit.
 */
#include "platform/store/Predicate.h"

#include "platform/store/PredicateNode.h"
#include "platform/store/PredicateParser.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <utility>

namespace store {

// Works through a list instead of letting each node destroy its children in turn, so that a deep
// tree cannot use up the call stack.
PredicateNode::~PredicateNode() {
    std::vector<std::shared_ptr<const PredicateNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::shared_ptr<const PredicateNode> node = std::move(pending.back());
        pending.pop_back();
        // A node with other owners is just let go: its children stay in place for the predicates
        // that still use it.
        if (node.use_count() == 1) {
            // The last owner: its children are taken over here, so that it dies without any. Nodes are made
            // mutable and only shared as const, so taking them is sound.
            auto& owned = const_cast<PredicateNode&>(*node).children;
            for (auto& child : owned) {
                pending.push_back(std::move(child));
            }
            owned.clear();
        }
    }
}

// Keeps the entity's address, so the description has to outlive the predicate.
Predicate::Predicate(const EntityDescription& entity, std::shared_ptr<const PredicateNode> root)
    : entity_(&entity), root_(std::move(root)) {}

fnd::Expected<Predicate> Predicate::parse(const EntityDescription& entity, std::string_view format,
                                          std::vector<fnd::Value> arguments) {
    auto root = PredicateParser::parse(entity, format, std::move(arguments));
    if (!root) {
        return root.error();
    }
    return Predicate(entity, std::move(*root));
}

fnd::Expected<Predicate> Predicate::andPredicate(const std::vector<Predicate>& predicates) {
    return compound(predicates, true);
}

fnd::Expected<Predicate> Predicate::orPredicate(const std::vector<Predicate>& predicates) {
    return compound(predicates, false);
}

Predicate Predicate::notPredicate(const Predicate& predicate) {
    auto node = std::make_shared<PredicateNode>();
    node->kind = PredicateNode::Kind::Not;
    node->depth = predicate.root_->depth + 1;
    node->children.push_back(predicate.root_);
    return Predicate(*predicate.entity_, std::move(node));
}

fnd::Expected<Predicate> Predicate::compound(const std::vector<Predicate>& predicates, bool conjunction) {
    // The result takes its entity from the first predicate, so an empty list has none to offer.
    if (predicates.empty()) {
        return makeStoreError(StoreErrorCode::PredicateArguments, "A compound predicate needs at least one predicate.");
    }
    auto node = std::make_shared<PredicateNode>();
    node->kind = conjunction ? PredicateNode::Kind::And : PredicateNode::Kind::Or;
    for (const auto& predicate : predicates) {
        // Entities are compared by address, so two descriptions with the same name still count as
        // different.
        if (predicate.entity_ != predicates.front().entity_) {
            return makeStoreError(StoreErrorCode::PredicateArguments,
                                  "A compound predicate cannot join predicates of the entities " +
                                      predicates.front().entity_->name() + " and " + predicate.entity_->name() + ".");
        }
        // One level above the deepest child: roots of depth 3 and 5 give 6.
        node->depth = std::max(node->depth, predicate.root_->depth + 1);
        node->children.push_back(predicate.root_);
    }
    if (node->depth > kMaximumDepth) {
        return makeStoreError(StoreErrorCode::PredicateArguments, "A compound predicate cannot nest deeper than " +
                                                                      std::to_string(kMaximumDepth) + " levels.");
    }
    return Predicate(*predicates.front().entity_, std::move(node));
}

} // namespace store
