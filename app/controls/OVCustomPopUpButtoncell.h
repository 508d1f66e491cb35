#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/PopUpButtonCell.h"

#include <optional>
#include <string>

// The sort pop-up's cell: the title right-aligned before a small arrow picture, on a rounded clip.
class OVCustomPopUpButtoncell : public ui::PopUpButtonCell {
public:
    static constexpr const char* kNormalImage = "SortPopUp_Normal";
    static constexpr const char* kHoverImage = "SortPopUp_Normal_Hover";
    static constexpr const char* kDisabledImage = "SortPopUp_Disable";

    explicit OVCustomPopUpButtoncell(bool pullsDown = false) : ui::PopUpButtonCell(pullsDown) {}

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = color; }
    // The picture drawn now: the disabled one whatever `imageName` holds while the cell is disabled.
    std::string displayedImageName() const { return isEnabled() ? imageName_ : kDisabledImage; }

    void drawTitleWithFrame(const ui::Rect& frame, ui::View* view) override;

private:
    double cornerRadius_ = 4.0;
    std::string imageName_ = kNormalImage;
    std::optional<ui::Color> backgroundColor_;
};
