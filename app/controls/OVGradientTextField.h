#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A line of text painted with a three-colour gradient running left to right across the text (the welcome screen):
// the text is drawn into an offscreen mask and the gradient shows only through it.
class OVGradientTextField : public ui::View {
public:
    explicit OVGradientTextField(ui::Rect frame = {});

    const ui::AttributedString& attributedStringValue() const { return attributedStringValue_; }
    void setAttributedStringValue(ui::AttributedString value);
    void setGradientColors(ui::Color first, ui::Color second, ui::Color third);
    ui::Color gradientColor1() const { return gradientColor1_; }
    ui::Color gradientColor2() const { return gradientColor2_; }
    ui::Color gradientColor3() const { return gradientColor3_; }

    // The text's rectangle: its unlimited bounding size centred in the bounds.
    ui::Rect textRect() const;

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    static constexpr double kLocation1 = 0.0, kLocation2 = 0.5, kLocation3 = 1.0;

    ui::AttributedString attributedStringValue_;
    ui::Color gradientColor1_ = ui::Color::blue();
    ui::Color gradientColor2_ = ui::Color::green();
    ui::Color gradientColor3_ = ui::Color::yellow();
};
