#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <optional>

// A preset's name on a flat, rounded face with an optional leading picture: the picture at `xOffset`, centred
// across; the title after it (`offset` further on, or from the left edge without a picture), centred across and
// then raised 2 points, aligned by its own paragraph style. The base button's drawing is not used.
class OVPresetButton : public ui::Button {
public:
    explicit OVPresetButton(ui::Rect frame = {});

    double xOffset() const { return xOffset_; }
    void setXOffset(double xOffset) { xOffset_ = xOffset; }
    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    // Without one the face takes the context's current colour.
    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    // Stores the title and marks the button for redisplay.
    void setAttributedTitle(ui::AttributedString title) override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double xOffset_ = 5.0;
    double offset_ = 16.0;
    std::optional<ui::Color> backgroundColor_;
    double cornerRadius_ = 0.0;
};
