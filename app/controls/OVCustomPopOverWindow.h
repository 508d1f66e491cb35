#pragma once

#include "app/controls/OrvoWindow.h"

// The drawn pop-over's window: it may take the keyboard on systems from 10.14 on. It is one of the product's
// windows, so a search field in it (the player's search pop-over) edits with the search editor, whose arrow keys
// move into the results.
class OVCustomPopOverWindow : public OrvoWindow {
public:
    using OrvoWindow::OrvoWindow;

    bool canBecomeKeyWindow() const override;
};
