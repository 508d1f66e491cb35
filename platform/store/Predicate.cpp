#include "platform/store/Predicate.h"

#include "platform/store/PredicateNode.h"
#include "platform/store/PredicateParser.h"
#include "platform/store/StoreError.h"

#include <utility>

namespace store {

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
    node->children.push_back(predicate.root_);
    return Predicate(*predicate.entity_, std::move(node));
}

fnd::Expected<Predicate> Predicate::compound(const std::vector<Predicate>& predicates, bool conjunction) {
    if (predicates.empty()) {
        return makeStoreError(StoreErrorCode::PredicateArguments, "A compound predicate needs at least one predicate.");
    }
    auto node = std::make_shared<PredicateNode>();
    node->kind = conjunction ? PredicateNode::Kind::And : PredicateNode::Kind::Or;
    for (const auto& predicate : predicates) {
        if (predicate.entity_ != predicates.front().entity_) {
            return makeStoreError(StoreErrorCode::PredicateArguments,
                                  "A compound predicate cannot join predicates of the entities " +
                                      predicates.front().entity_->name() + " and " + predicate.entity_->name() + ".");
        }
        node->children.push_back(predicate.root_);
    }
    return Predicate(*predicates.front().entity_, std::move(node));
}

} // namespace store
