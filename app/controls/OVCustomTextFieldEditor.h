#pragma once

#include "platform/ui/TextView.h"

// A field editor whose caret sits 4 points lower, level with the product's fonts' baselines.
class OVCustomTextFieldEditor : public ui::TextView {
public:
    using ui::TextView::TextView;

    void drawInsertionPointInRect(const ui::Rect& rect, ui::Color color, bool turnedOn) override;
};
