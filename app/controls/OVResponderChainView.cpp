/*
 * Forwards a click only while the weakly held delegate is alive; otherwise the click is dropped.
 */
#include "app/controls/OVResponderChainView.h"

void OVResponderChainView::mouseDown(const ui::Event&) {
    if (auto told = delegate.lock()) {
        told->responderChainViewClicked(true);
    }
}
