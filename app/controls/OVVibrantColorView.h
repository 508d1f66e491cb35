#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <optional>

// A plain fill that lets the desktop show through (vibrancy) unless the user asked for less transparency. Without
// a colour it fills with the secondary label colour at half alpha rather than leaving a hole.
class OVVibrantColorView : public ui::View {
public:
    explicit OVVibrantColorView(ui::Rect frame = {});

    const std::optional<ui::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = color; }

    bool allowsVibrancy() const override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::optional<ui::Color> backgroundColor_;
};
