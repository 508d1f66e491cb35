#pragma once

namespace ui {
class Window;
} // namespace ui

// Told by a placeholder window when it closes and asked whether it may.
class OVWindowDelegate {
public:
    virtual ~OVWindowDelegate() = default;
    virtual void windowWillClose() = 0;
    virtual bool windowShouldClose(ui::Window& window) = 0;
};
