#pragma once

#include "app/controls/OVAbstractHoverButton.h"
#include "platform/ui/Color.h"

#include <optional>

// A text button that shows its alternate title while hovered, on an optional background square on the left and
// rounded by 5 points on the right.
class OVTextButton : public OVAbstractHoverButton {
public:
    explicit OVTextButton(ui::Rect frame = {}) : OVAbstractHoverButton(frame) {}

    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = color; }

    void setMouseHover(bool hover) override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::optional<ui::Color> backgroundColor_;
};
