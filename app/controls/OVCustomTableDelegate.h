#pragma once

#include <memory>

namespace ui {
class Event;
class Menu;
} // namespace ui

// Mixed into the delegate of an `OVCustomTableView` that wants the table's context menu, its key presses or drop
// feedback; each call has a default for delegates that leave it alone (no menu, nothing, no feedback).
class OVCustomTableDelegate {
public:
    virtual ~OVCustomTableDelegate() = default;
    virtual std::shared_ptr<ui::Menu> customTableMenu(const ui::Event&) { return nullptr; }
    virtual void customTableKeyDown(const ui::Event&) {}
    virtual bool customTableShowsDropFeedback() { return false; }
};
