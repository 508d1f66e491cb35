#include "app/effectsui/OVCirclesBackgroundView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"

#include <cmath>

namespace {

// The outer rings brighten from kOuterAlpha by up to as much again towards the inner group, which starts at
// kInnerAlpha and fades out towards the middle.
constexpr double kOuterAlpha = 0.05;
constexpr double kInnerAlpha = 0.1;
constexpr double kOuterShare = 0.4;

void strokeRing(ui::Point centre, double radius, double alpha) {
    ui::BezierPath ring;
    ring.appendArc(centre, radius, 0, 360);
    ui::Color::white(1.0, alpha).setStroke();
    ring.stroke();
}

} // namespace

OVCirclesBackgroundView::OVCirclesBackgroundView(ui::Rect frame) : ui::View(frame) {}

ui::Color OVCirclesBackgroundView::viewBackgroundColor() {
    return ui::Color::rgb(0, 0, 0, 1);
}

OVCirclesBackgroundView::RingCounts OVCirclesBackgroundView::ringCounts(double width, double gap) {
    if (!(gap > 0) || !(width > 0)) {
        return {};
    }
    const auto total = static_cast<int64_t>(std::round(2 * width / gap));
    return {total, static_cast<int64_t>(std::trunc(kOuterShare * static_cast<double>(total)))};
}

void OVCirclesBackgroundView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    if (ui::Layer* backing = layer()) {
        backing->setBackgroundColor(viewBackgroundColor());
    }
    const RingCounts counts = ringCounts(frame().width(), circleGap_);
    if (counts.total == 0) {
        return;
    }
    const double width = frame().width();
    const double n = static_cast<double>(counts.total);
    // Around the middle of the bounds: the frame's middle only agrees with it for a view at its superview's origin.
    const ui::Point centre = bounds().center();
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::clipRect(bounds());
    for (int64_t j = 0; j < counts.firstGroup; ++j) {
        strokeRing(centre, width - static_cast<double>(j) * circleGap_,
                   kOuterAlpha + static_cast<double>(j) * kOuterAlpha / n);
    }
    for (int64_t i = counts.firstGroup; i < counts.total; ++i) {
        const double radius = width - static_cast<double>(i) * circleGap_;
        if (radius >= minimumRadius_) {
            strokeRing(centre, radius, kInnerAlpha - static_cast<double>(i - counts.firstGroup) * kInnerAlpha / n);
        }
    }
    ui::GraphicsContext::restoreGraphicsState();
}
