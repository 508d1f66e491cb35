#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A rounded plate with a border: the rounded rectangle over the whole bounds becomes an added clip, is filled, and
// is stroked one point wide under that clip, so only the inner half point of the border shows. `strokeWidth` and
// `canDrawStroke` are kept and redraw when set, but this view's drawing reads neither: it is the product's look, and
// the smooth variant is the one that honours them.
class OVColorBorderView : public ui::View {
public:
    explicit OVColorBorderView(ui::Rect frame = {});

    ui::Color strokeLineColor() const { return strokeLineColor_; }
    void setStrokeLineColor(ui::Color color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    bool canDrawStroke() const { return canDrawStroke_; }
    void setCanDrawStroke(bool draws);
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    ui::Color strokeLineColor_ = ui::Color::whiteColor();
    double cornerRadius_ = 10.0;
    double strokeWidth_ = 1.0;
    bool canDrawStroke_ = false;
    ui::Color backgroundColor_ = ui::Color::black();
};
