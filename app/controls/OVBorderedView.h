#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A drop area look: a plain fill one point inside the bounds and a dashed rounded border (radius 5, 2 points wide,
// 8 on and 2 off) over the whole bounds. It leaves the graphics state as its drawing set it.
class OVBorderedView : public ui::View {
public:
    explicit OVBorderedView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    ui::Color dotLineColor() const { return dotLineColor_; }
    void setDotLineColor(ui::Color color) { dotLineColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_;
    ui::Color dotLineColor_;
};
