#pragma once

#include "platform/ui/ImageView.h"

// An image stretched over the whole view inside rounded corners; the image view's own drawing is not used.
class OVRoundedImageView : public ui::ImageView {
public:
    explicit OVRoundedImageView(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double cornerRadius_ = 4.0;
};
