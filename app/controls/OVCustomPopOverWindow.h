#pragma once

#include "app/controls/OrvoWindow.h"

// The drawn pop-over's window: it always may take the keyboard, whatever system version the settings report, since a
// pop-over holding a field (the player's search) is useless until it does. It is one of the product's windows, so a
// search field in it edits with the search editor, whose arrow keys move into the results.
class OVCustomPopOverWindow : public OrvoWindow {
public:
    using OrvoWindow::OrvoWindow;

    bool canBecomeKeyWindow() const override;
};
