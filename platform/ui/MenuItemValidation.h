#pragma once

namespace ui {

class MenuItem;

// A target that decides whether its menu items are enabled: the menu asks it before showing them and before
// performing a key equivalent.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

} // namespace ui
