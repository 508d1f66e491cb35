/*
 * Passes strong wheel events on to the superview; a delta of exactly 1.4 is not passed.
 */
#include "app/controls/OVCustomScrollView.h"

#include <cmath>

void OVCustomScrollView::scrollWheel(const ui::Event& event) {
    ui::ScrollView::scrollWheel(event);
    if (std::fabs(event.deltaY()) > kForwardedDeltaY) {
        if (ui::View* around = superview()) {
            around->scrollWheel(event);
        }
    }
}
