#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"

// An image on a rounded plate. The plate is filled over whatever the image view drew, then the image is drawn
// again at its own size, centred, whatever the scaling: a larger image is cut by the rounded clip.
class OVCustomImageView : public ui::ImageView {
public:
    explicit OVCustomImageView(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double cornerRadius_ = 4.0;
    ui::Color backgroundColor_;
};
