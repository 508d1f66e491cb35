#pragma once

#include "platform/ui/ImageView.h"

// Album art with rounded corners: the image view draws its image as usual (scaling, alignment), clipped to its
// bounds rounded by `cornerRadius`.
class OVCustomAlbumArt : public ui::ImageView {
public:
    static constexpr double kDefaultCornerRadius = 5.0;

    explicit OVCustomAlbumArt(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double cornerRadius_ = kDefaultCornerRadius;
};
