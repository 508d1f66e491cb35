/*
 * Pairs a view with one of its attributes and declares the calls that turn such a pair into a
 * LayoutConstraint, set against a second anchor or a plain number. An anchor stores just the pair,
 * so a constraint made from it belongs to whoever takes the returned shared pointer and has still
 * to be activated by the caller.
 */
#pragma once

#include "platform/ui/LayoutAttribute.h"

#include <memory>

namespace ui {

class LayoutConstraint;
class View;

// One attribute of one view, from which constraints are made: view->leadingAnchor().constraintEqualToAnchor(...).
// The constraints come back inactive, as on the platform.
class LayoutAnchor {
public:
    LayoutAnchor(View* view, LayoutAttribute attribute) : view_(view), attribute_(attribute) {}

    View* item() const { return view_; }
    LayoutAttribute attribute() const { return attribute_; }

    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutAnchor& anchor, double constant = 0.0) const;
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                           double constant = 0.0) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                        double constant = 0.0) const;
    // Width and height anchors only.
    std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;
    std::shared_ptr<LayoutConstraint> constraintEqualToAnchorMultiplier(const LayoutAnchor& anchor, double multiplier,
                                                                        double constant = 0.0) const;

private:
    std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchor* other, double multiplier,
                                           double constant) const;

    // A plain pointer: an anchor does not keep its view alive, so use it while something else owns
    // the view.
    View* view_;
    LayoutAttribute attribute_;
};

} // namespace ui
