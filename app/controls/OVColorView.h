#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A capsule of its colour: corners of half its height (a square one is a circle).
class OVColorView : public ui::View {
public:
    explicit OVColorView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::whiteColor();
};
