/*
 * Draws progress by revealing part of a full circle that masks a gradient. The constructor builds
 * the circle once from the initial bounds; from then on setProgress moves just the stroke's end,
 * and the style setters go through applyStyle, which leaves the path alone.
 */
#include "app/controls/OVDeterminateCircularProgress.h"

#include "platform/ui/Animation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

OVDeterminateCircularProgress::OVDeterminateCircularProgress(ui::Rect frame) : ui::View(frame) {
    // Comes first because applyStyle and addSublayer both work on the view's own layer.
    setWantsLayer(true);
    applyStyle();
    const ui::Rect b = bounds();
    progressLayer_->setStrokeEnd(0);
    progressLayer_->setFillColor(ui::Color::clear());
    progressLayer_->setLineCap(ui::BezierPath::LineCap::Round);
    progressLayer_->setLineWidth(strokeWidth_);
    progressLayer_->setFrame(b);
    ui::BezierPath ring;
    // From 90 down to -270 degrees is one full turn starting at the top, so a stroke end of 0.25
    // reaches three o'clock. The factor 0.96 leaves room for the stroke: a height of 100 gives a
    // radius of 48, and a 3-point line then reaches 49.5.
    ring.appendArc({b.midX(), b.midY()}, b.height() * 0.5 * 0.96, 90, -270, true);
    progressLayer_->setPath(ring);

    gradientLayer_->setFrame({0, 0, b.width(), b.height()});
    gradientLayer_->setStartPoint({0, 0});
    gradientLayer_->setEndPoint({1, 1});
    gradientLayer_->setColors({ui::Color::rgb(0, 224 / 256.0, 255 / 256.0),
                               ui::Color::rgb(255 / 256.0, 41 / 256.0, 102 / 256.0),
                               ui::Color::rgb(179 / 256.0, 77 / 256.0, 247 / 256.0)});
    gradientLayer_->setLocations(std::vector<double>{0.0, 0.6, 1.0});
    gradientLayer_->setMask(progressLayer_);
    layer()->addSublayer(gradientLayer_);
}

void OVDeterminateCircularProgress::applyStyle() {
    layer()->setBackgroundColor(ui::Color::clear());
    layer()->setCornerRadius(cornerRadius_);
    progressLayer_->setLineWidth(strokeWidth_);
    // As a mask the ring counts by its opacity alone, so this red is not seen; it just has to be
    // opaque.
    progressLayer_->setStrokeColor(ui::Color::red());
}

void OVDeterminateCircularProgress::setStrokeWidth(double width) {
    strokeWidth_ = width;
    applyStyle();
}

void OVDeterminateCircularProgress::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    applyStyle();
}

void OVDeterminateCircularProgress::setProgress(double progress) {
    progress_ = progress;
    // Not-a-number is caught first because clamp's comparisons would let it through. For 1.4 the
    // ring gets 1.0, while progress() still answers 1.4.
    const double end = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The ring is a mask, which hangs outside the layer tree and so gets no implicit animation: the ease is added
    // here, from what shows now.
    if (animated_) {
        ui::Animation ease("strokeEnd");
        ease.setFromValue(progressLayer_->presentationValueForKeyPath("strokeEnd"));
        ease.setToValue(end);
        ease.setDuration(kAnimationDuration);
        ease.setTimingFunction(ui::TimingFunction::easeOut());
        progressLayer_->addAnimation(ease, "strokeEnd");
    } else {
        // An ease still running from an earlier change would go on covering the value set below.
        progressLayer_->removeAnimationForKey("strokeEnd");
    }
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // Needed after an ease as well: the animation changes what shows while it runs, and this is
    // the value that remains afterwards.
    progressLayer_->setStrokeEnd(end);
    ui::Transaction::commit();
}
