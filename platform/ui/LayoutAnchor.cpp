/*
 * Turns a pair of anchors, or one anchor and a number, into a layout constraint. The public
 * methods differ only in the relation, multiplier and constant they hand to make, which reads view
 * and attribute from both anchors and returns the new constraint to the caller.
 */
#include "platform/ui/LayoutAnchor.h"

#include "platform/ui/LayoutConstraint.h"

namespace ui {

// The constraint reads as this anchor, relation, multiplier times other, plus constant. A null
// other means there is no second item, which is passed as a null view with NotAnAttribute.
std::shared_ptr<LayoutConstraint> LayoutAnchor::make(LayoutRelation relation, const LayoutAnchor* other,
                                                     double multiplier, double constant) const {
    return LayoutConstraint::constraintWithItem(view_, attribute_, relation, other ? other->view_ : nullptr,
                                                other ? other->attribute_ : LayoutAttribute::NotAnAttribute, multiplier,
                                                constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& anchor,
                                                                        double constant) const {
    // A multiplier of 1 leaves the constant as a plain offset: with other at 20 and constant 8,
    // this anchor is held at 28.
    return make(LayoutRelation::Equal, &anchor, 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                                     double constant) const {
    return make(LayoutRelation::GreaterThanOrEqual, &anchor, 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                                  double constant) const {
    return make(LayoutRelation::LessThanOrEqual, &anchor, 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double constant) const {
    // Without a second anchor the multiplier has nothing to scale, so 0 leaves the constant alone
    // on the right-hand side.
    return make(LayoutRelation::Equal, nullptr, 0.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToConstant(double constant) const {
    return make(LayoutRelation::GreaterThanOrEqual, nullptr, 0.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToConstant(double constant) const {
    return make(LayoutRelation::LessThanOrEqual, nullptr, 0.0, constant);
}

std::shared_ptr<LayoutConstraint>
LayoutAnchor::constraintEqualToAnchorMultiplier(const LayoutAnchor& anchor, double multiplier, double constant) const {
    // The multiplier applies before the constant is added: other at 200, multiplier 0.5 and
    // constant 10 give 110.
    return make(LayoutRelation::Equal, &anchor, multiplier, constant);
}

} // namespace ui
