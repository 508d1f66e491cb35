#pragma once

#include <memory>

namespace ui {
class Event;
class Menu;
} // namespace ui

// What the source outline asks of whoever serves it beyond the platform's delegate: the context menu for a click
// and a look at every key press before the outline handles it (a key taken, true, goes no further).
class OVCustomOutlineDelegate {
public:
    virtual ~OVCustomOutlineDelegate() = default;

    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& /*event*/) { return nullptr; }
    virtual bool keyDown(const ui::Event& /*event*/) { return false; }
};
