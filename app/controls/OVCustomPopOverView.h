#pragma once

#include "app/controls/OVArrowType.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// The drawn panel of the custom pop-over: a rounded rectangle with an arrow on its top or bottom edge, stroked and
// then filled inside the same outline so only the outer half of the 1-point border shows. The down arrow's left
// foot sits a fixed 46 points from the panel's left edge rather than half an arrow from the tip: the product's
// look, one point off its own settings; left and right arrows draw nothing.
class OVCustomPopOverView : public ui::View {
public:
    static constexpr double kDownArrowJoin = 46.0;

    explicit OVCustomPopOverView(ui::Rect frame = {});

    double line_thickness = 1.0;
    double cornerRadius = 20.0;
    double arrow_width = 30.0;
    double arrow_height = 14.0;
    double arrowX = 10.0;
    OVArrowType arrowType = OVArrowType::downArrow;
    ui::Color backgroundColor = ui::Color::black();
    ui::Color strokeColor = ui::Color::rgb(112 / 256.0, 112 / 256.0, 112 / 256.0);

    // The panel's outline for the current bounds and fields (empty for the side arrows).
    ui::BezierPath outline() const;
    void drawRect(const ui::Rect& dirtyRect) override;
};
