#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A half-point separator along the top edge, 0.1 point inside it (the single-precision 0.1, as the product draws
// it), in white at alpha 0.1 unless told otherwise.
class OVHorizontalOnePixelLine : public ui::View {
public:
    explicit OVHorizontalOnePixelLine(ui::Rect frame = {});

    virtual ui::Color lineColor() const { return lineColor_; }
    void setLineColor(ui::Color color) { lineColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    // 0.1 as a float widened to double: 0.10000000149011612.
    static constexpr double kInset = static_cast<double>(0.1f);
    void strokeLine(ui::Point from, ui::Point to) const;

private:
    ui::Color lineColor_ = ui::Color::whiteColor().withAlphaComponent(0.1);
};
