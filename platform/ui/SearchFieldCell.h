#pragma once

#include "platform/ui/TextFieldCell.h"

namespace ui {

// The cell of a search field: a rounded bezel with a magnifier at the left and, while there is text, a clear button
// at the right; each takes a square as tall as the field, and the text lies between them.
class SearchFieldCell : public TextFieldCell {
public:
    SearchFieldCell();

    virtual Rect searchButtonRectForBounds(const Rect& bounds) const;
    virtual Rect cancelButtonRectForBounds(const Rect& bounds) const;

    Rect drawingRectForBounds(const Rect& bounds) const override;
    void drawInteriorWithFrame(const Rect& frame, View* view) override;
};

} // namespace ui
