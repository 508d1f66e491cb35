/*
 * Sets up a frosted card and passes dismissal requests on to its delegate. The monitors are
 * installed at construction and both of their callbacks end in ask, whose answer they return.
 */
#include "app/controls/OVCardView.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Layer.h"

OVCardView::OVCardView(ui::Rect frame)
    : ui::VisualEffectView(frame),
      monitors_(*this, {[this] { return ask(); }, [this](const ui::Event&) { return ask(); }}) {
    setWantsLayer(true);
    ui::Layer* own = layer();
    own->setCornerRadius(4);
    setBlendingMode(BlendingMode::WithinWindow);
    auto tint = ui::Layer::layer();
    // The sublayer takes its size from the backing layer here, once.
    tint->setFrame(own->bounds());
    own->addSublayer(tint);
    tint->setBackgroundColor(ui::Color::whiteColor().withAlphaComponent(0.1));
    setMaterial(Material::Dark);
    setAppearance(ui::Appearance::kVibrantLight);
    ov_addEventMonitors();
}

OVCardView::~OVCardView() {
    // The callbacks hold a plain pointer to this card, so they must be gone before its members
    // are.
    ov_removeEventMonitors();
}

bool OVCardView::ask() {
    // With no delegate set, or one already destroyed, the answer is false and the card stays.
    auto delegate = clickDelegate_.lock();
    return delegate && delegate->viewDidResignActive(*this);
}
