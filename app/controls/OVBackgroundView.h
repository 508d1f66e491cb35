#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A rounded speech bubble whose top edge, 14 points below the top of the bounds inset by one point, carries an
// upward arrow 30 points wide with its tip at `arrowX` on the top. The arrow is not kept inside the view: at the
// default `arrowX` of 0 its left half lies outside. Without the arrow flag nothing at all is drawn.
class OVBackgroundView : public ui::View {
public:
    explicit OVBackgroundView(ui::Rect frame = {});

    double arrowX() const { return arrowX_; }
    void setArrowX(double x) { arrowX_ = x; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    bool shouldUseArrow() const { return shouldUseArrow_; }
    void setShouldUseArrow(bool uses) { shouldUseArrow_ = uses; }

    // The bubble's outline for the current bounds.
    ui::BezierPath bubblePath() const;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double arrowX_ = 0.0;
    ui::Color backgroundColor_ = ui::Color::black();
    bool shouldUseArrow_ = true;
};
