#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/store/EntityDescription.h"

#include <memory>
#include <string_view>
#include <vector>

namespace store {

struct PredicateNode;

// A condition on the objects of one entity, parsed from a format string such as
//
//     "name contains[c] %@ AND played_On.playDate != nil"
//     "ANY belongs_To.identifier == %@"
//
// Comparisons: == (=), != (<>), <, <=, >, >=, IN, CONTAINS, BEGINSWITH, ENDSWITH, the last five and the equalities
// with the [c] (case-insensitive) and [d] (diacritic-insensitive) options; combined with AND (&&), OR (||),
// NOT (!) and parentheses; TRUEPREDICATE and FALSEPREDICATE. The left side is a key path of the entity, through
// to-one relationships, or through one to-many relationship under ANY (or SOME); the right side is a constant:
// %@ (any value; an array for IN), %d (an integer), a quoted string, a number, nil, YES/TRUE or NO/FALSE. %K puts
// a key path from the arguments on the left. Keys are checked against the model here, so a bad key or a malformed
// format is an error now, never at fetch time; so is nesting of parentheses and NOT deeper than
// PredicateParser::kMaxNesting levels. Constants reach SQLite only as bound parameters.
class Predicate {
public:
    static fnd::Expected<Predicate> parse(const EntityDescription& entity, std::string_view format,
                                          std::vector<fnd::Value> arguments = {});
    // Compounds of one or more predicates of one entity.
    // How deep compound predicates may nest (NOT counting as a level); deeper ones are refused, and a NOT chain
    // that goes deeper fails when it is fetched, each with a predicate error.
    static constexpr size_t kMaximumDepth = 24;
    static fnd::Expected<Predicate> andPredicate(const std::vector<Predicate>& predicates);
    static fnd::Expected<Predicate> orPredicate(const std::vector<Predicate>& predicates);
    static Predicate notPredicate(const Predicate& predicate);

    const EntityDescription& entity() const { return *entity_; }
    const PredicateNode& root() const { return *root_; }

private:
    Predicate(const EntityDescription& entity, std::shared_ptr<const PredicateNode> root);
    static fnd::Expected<Predicate> compound(const std::vector<Predicate>& predicates, bool conjunction);

    const EntityDescription* entity_;
    std::shared_ptr<const PredicateNode> root_;
};

} // namespace store
