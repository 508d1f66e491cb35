/*
 * The base class handles each pointer event first; the delegate is then locked, so it stays alive
 * through the call, and skipped once gone.
 */
#include "app/controls/OVToolTip.h"

void OVToolTip::mouseEntered(const ui::Event& event) {
    ui::Responder::mouseEntered(event);
    if (auto tipDelegate = delegate.lock(); tipDelegate && identifier) {
        tipDelegate->didMouseEnterWithIdentifier(*identifier);
    }
}

void OVToolTip::mouseExited(const ui::Event& event) {
    ui::Responder::mouseExited(event);
    if (auto tipDelegate = delegate.lock(); tipDelegate && identifier) {
        tipDelegate->didMouseExitWithIdentifier(*identifier);
    }
}
