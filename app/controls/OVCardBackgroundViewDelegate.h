#pragma once

class OVCardView;

// Told when the user clicks outside a card or presses a plain Escape; answers whether to dismiss it.
class OVCardBackgroundViewDelegate {
public:
    virtual ~OVCardBackgroundViewDelegate() = default;
    virtual bool viewDidResignActive(OVCardView& view) = 0;
};
