#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A button on a rounded fill coloured by its selection. Owners set the fields and then ask for a redraw.
class OVButtonBackgroundView : public ui::Button {
public:
    explicit OVButtonBackgroundView(ui::Rect frame = {});

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    ui::Color activeBackgroundColor() const { return activeBackgroundColor_; }
    void setActiveBackgroundColor(ui::Color color) { activeBackgroundColor_ = color; }
    ui::Color deactiveBackgroundColor() const { return deactiveBackgroundColor_; }
    void setDeactiveBackgroundColor(ui::Color color) { deactiveBackgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    bool isSelected_ = true;
    ui::Color activeBackgroundColor_;
    ui::Color deactiveBackgroundColor_;
    double cornerRadius_ = 6.0;
};
