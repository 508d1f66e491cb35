#include "app/controls/OVCardBackgroundView.h"

OVCardBackgroundView::OVCardBackgroundView(ui::Rect frame) : OVOverlayView(frame) {
    // The base set its clear tint while it was being built, before this class's choice could apply.
    ov_initializeColor();
}
