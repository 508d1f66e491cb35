#pragma once

#include <memory>

namespace ui {
class Event;
class Menu;
} // namespace ui

// What the up-next table asks of its delegate besides the usual: the context menu for a right click, and the keys
// it did not use.
class CustomMuiscTableDelegate {
public:
    virtual ~CustomMuiscTableDelegate() = default;

    virtual std::shared_ptr<ui::Menu> contextMenuForEvent(const ui::Event& event) = 0;
    virtual void keyDown(const ui::Event& event) = 0;
};
