#pragma once

#include <memory>

namespace ui {

class LayoutConstraint;

// constraint->animator().setConstant(577): moves the constant to the value over the current animation context's
// duration, laying out again at every frame.
class ConstraintAnimator {
public:
    explicit ConstraintAnimator(std::shared_ptr<LayoutConstraint> constraint) : constraint_(std::move(constraint)) {}

    void setConstant(double constant);

private:
    std::weak_ptr<LayoutConstraint> constraint_;
};

} // namespace ui
