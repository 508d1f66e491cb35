#pragma once

#include "platform/ui/GradientLayer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <memory>

// A fraction from 0 to 1 as a ring that grows clockwise from the top, painted with a diagonal three-colour gradient
// (the ring is the gradient layer's mask). Changes ease out over 0.5 s, or jump when not animated. The ring keeps
// the size the view had when it was made.
class OVDeterminateCircularProgress : public ui::View {
public:
    static constexpr double kAnimationDuration = 0.5;

    explicit OVDeterminateCircularProgress(ui::Rect frame = {});

    double progress() const { return progress_; }
    // Clamped to [0, 1] for the ring; a value that is not a number shows nothing.
    void setProgress(double progress);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool animated() const { return animated_; }
    void setAnimated(bool animated) { animated_ = animated; }

    ui::ShapeLayer& progressLayer() const { return *progressLayer_; }
    ui::GradientLayer& gradientLayer() const { return *gradientLayer_; }

private:
    void applyStyle();

    std::shared_ptr<ui::ShapeLayer> progressLayer_ = ui::ShapeLayer::layer();
    std::shared_ptr<ui::GradientLayer> gradientLayer_ = ui::GradientLayer::layer();
    double strokeWidth_ = 3.0;
    bool animated_ = true;
    double progress_ = 0.0;
    double cornerRadius_ = 5.0;
};
