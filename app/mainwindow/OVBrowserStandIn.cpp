/*
 * Builds the browser's placeholder, a dark background with a small grey name label, and fits it to
 * whatever view holds it.
 */
#include "app/mainwindow/OVBrowserStandIn.h"

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"

OVBrowserStandIn::OVBrowserStandIn() {
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, 1046, 577});
    background->setBackgroundColor(ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256));
    auto label = ui::TextField::labelWithString("OVMusicBrowserController");
    label->setFont(ui::Font::systemFont(10));
    label->setTextColor(ui::Color::gray());
    label->setFrame({8, 560, 300, 14});
    background->addSubview(label);
    view_ = background;
}

void OVBrowserStandIn::layoutBrowserView(double height) {
    // The superview supplies origin and width, the caller only the height. A view not yet placed
    // in a superview has nothing to measure against and keeps its frame.
    if (view_->superview()) {
        const ui::Rect bounds = view_->superview()->bounds();
        view_->setFrame({bounds.origin.x, bounds.origin.y, bounds.size.width, height});
    }
}
