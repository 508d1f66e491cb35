#pragma once

namespace ui {

class Menu;
class MenuItem;

// Told about a menu's life; every method has a default.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Before the menu is validated and shown: the place to rebuild items.
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    // After the menu closed; a chosen item's action is sent after this.
    virtual void menuDidClose(Menu&) {}
    virtual void menuWillHighlightItem(Menu&, MenuItem*) {}
};

} // namespace ui
