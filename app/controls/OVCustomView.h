#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A rounded panel (4-point corners) filled with its background colour, the shared dark 2E3139 unless told
// otherwise. The rounded shape clips everything the view draws, the base drawing included; subviews draw on their
// own.
class OVCustomView : public ui::View {
public:
    static constexpr double kCornerRadius = 4.0;

    explicit OVCustomView(ui::Rect frame = {});

    ui::Color backGroundColor() const { return backGroundColor_; }
    // Redraws with the new colour.
    void setBackGroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backGroundColor_;
};
