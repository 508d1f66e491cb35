/*
 * Replaces a table row's own painting and reacts when the table floats it. Neither drawing method
 * calls the base, so with drawsBackground on they paint nothing, and with it off they fill with
 * clear.
 */
#include "app/controls/OVCustomRowView.h"

#include "app/controls/OVGroupRowView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"

void OVCustomRowView::setFloating(bool floating) {
    TableRowView::setFloating(floating);
    if (!enableCollapseHideBehaviour || subviews().empty()) {
        return;
    }
    // The group view must be the first subview; otherwise no button is hidden.
    if (auto* group = dynamic_cast<OVGroupRowView*>(subviews().front().get()); group && group->collapseButton) {
        group->collapseButton->setHidden(true);
    }
}

void OVCustomRowView::drawBackgroundInRect(const ui::Rect&) {
    if (!drawsBackground) {
        ui::Color::clear().setFill();
        ui::BezierPath::fillRect(bounds());
    }
}

void OVCustomRowView::drawSelectionInRect(const ui::Rect&) {
    if (!drawsBackground) {
        ui::Color::clear().setFill();
        ui::BezierPath::fillRect(bounds());
    }
}
