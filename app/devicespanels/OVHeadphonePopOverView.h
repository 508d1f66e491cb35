#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// The headphone pop-over's background: its grey inside corners of radius 10.
class OVHeadphonePopOverView : public ui::View {
public:
    static constexpr double kCornerRadius = 10;

    explicit OVHeadphonePopOverView(ui::Rect frame = {});

    ui::Color bgColor = ui::Color::rgb(0.13671875, 0.14453125, 0.16015625, 1.0);

    void drawRect(const ui::Rect& dirtyRect) override;
};
