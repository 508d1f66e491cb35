/*
 * Splits a single-line field into two end squares and a text strip, and paints the glyphs in those
 * squares. The three rect methods work from the same bounds height, so a change to one must be
 * matched in the others or the text will run under a glyph. Drawing asks the two button methods
 * for their squares and then hands the frame to TextFieldCell for the rest.
 */
#include "platform/ui/SearchFieldCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {
namespace {

constexpr Color kGlyphColor = Color::white(1.0, 0.55);

} // namespace

SearchFieldCell::SearchFieldCell() {
    setEditable(true);
    setBezeled(true);
    setBezelStyle(TextFieldBezelStyle::Rounded);
    setUsesSingleLineMode(true);
}

Rect SearchFieldCell::searchButtonRectForBounds(const Rect& bounds) const {
    return {bounds.minX(), bounds.minY(), bounds.height(), bounds.height()};
}

Rect SearchFieldCell::cancelButtonRectForBounds(const Rect& bounds) const {
    return {bounds.maxX() - bounds.height(), bounds.minY(), bounds.height(), bounds.height()};
}

// Both squares stay reserved even while the field is empty, so this rect does not change when the
// clear button appears. A 100 by 22 field leaves a width of 56; one narrower than two squares gets
// 0, not a negative width.
Rect SearchFieldCell::drawingRectForBounds(const Rect& bounds) const {
    double side = bounds.height();
    Rect inner = bounds.insetBy(0, kFieldInset);
    return {bounds.minX() + side, inner.minY(), std::max(0.0, bounds.width() - 2 * side), inner.height()};
}

void SearchFieldCell::drawInteriorWithFrame(const Rect& frame, View* view) {
    if (auto* context = GraphicsContext::current()) {
        Rect glass = searchButtonRectForBounds(frame).insetBy(frame.height() * 0.3, frame.height() * 0.3);
        context->setStrokeColor(kGlyphColor);
        double lens = glass.width() * 0.7;
        BezierPath circle = BezierPath::oval({glass.minX(), glass.minY(), lens, lens});
        circle.setLineWidth(1.5);
        context->strokePath(circle);
        BezierPath handle;
        // On the lens's box, 0.85 of the side is about where the 45-degree diagonal meets the rim,
        // so the handle starts at the edge.
        handle.moveTo({glass.minX() + lens * 0.85, glass.minY() + lens * 0.85});
        handle.lineTo({glass.maxX(), glass.maxY()});
        handle.setLineWidth(1.5);
        context->strokePath(handle);
        if (!stringValue().empty()) {
            Rect cancel = cancelButtonRectForBounds(frame).insetBy(frame.height() * 0.25, frame.height() * 0.25);
            context->setFillColor(kGlyphColor);
            context->fillPath(BezierPath::oval(cancel));
            BezierPath cross;
            Rect x = cancel.insetBy(cancel.width() * 0.3, cancel.height() * 0.3);
            cross.moveTo({x.minX(), x.minY()});
            cross.lineTo({x.maxX(), x.maxY()});
            cross.moveTo({x.maxX(), x.minY()});
            cross.lineTo({x.minX(), x.maxY()});
            cross.setLineWidth(1.2);
            context->setStrokeColor(Color::black());
            context->strokePath(cross);
        }
    }
    TextFieldCell::drawInteriorWithFrame(frame, view);
}

} // namespace ui
