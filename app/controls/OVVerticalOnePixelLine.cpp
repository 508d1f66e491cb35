/*
 * Strokes one full-height vertical line, kInset from the right edge.
 */
#include "app/controls/OVVerticalOnePixelLine.h"

void OVVerticalOnePixelLine::drawRect(const ui::Rect&) {
    double w = bounds().width(), h = bounds().height();
    strokeLine({w - kInset, 0}, {w - kInset, h});
}
