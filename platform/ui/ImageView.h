#pragma once

#include "platform/ui/Control.h"

#include <optional>

namespace ui {

// Numbering as the platform's.
enum class ImageAlignment {
    Center = 0,
    Top = 1,
    TopLeft = 2,
    TopRight = 3,
    Left = 4,
    Bottom = 5,
    BottomLeft = 6,
    BottomRight = 7,
    Right = 8,
};

// Shows an image, scaled by the scaling rule, placed by the alignment and turned by the rotation (degrees,
// counter-clockwise on screen, about the image's centre). Template images take the tint colour (the label colour
// when none is set).
class ImageView : public Control {
public:
    explicit ImageView(Rect frame = {});

    static std::shared_ptr<ImageView> imageViewWithImage(std::shared_ptr<Image> image);

    std::shared_ptr<Image> image() const { return cell()->image(); }
    void setImage(std::shared_ptr<Image> image);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment alignment);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling scaling);
    double rotation() const { return rotation_; }
    void setRotation(double degrees);
    std::optional<Color> contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<Color> color);

    // Where the image is drawn, before rotation.
    Rect imageRect() const;
    Size intrinsicContentSize() const override;
    void drawRect(const Rect& dirtyRect) override;

private:
    ImageAlignment alignment_ = ImageAlignment::Center;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    double rotation_ = 0.0;
    std::optional<Color> tint_;
};

} // namespace ui
