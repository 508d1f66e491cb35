#pragma once

#include "platform/ui/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A display, in screen coordinates: origin at the bottom-left of the primary display, y up. The visible frame
// leaves out panels and docks.
class Screen {
public:
    Screen(Rect frame, Rect visibleFrame, double backingScaleFactor, std::string name = {}, uint32_t screenNumber = 0)
        : frame_(frame), visibleFrame_(visibleFrame), scale_(backingScaleFactor), name_(std::move(name)),
          number_(screenNumber) {}

    Rect frame() const { return frame_; }
    Rect visibleFrame() const { return visibleFrame_; }
    double backingScaleFactor() const { return scale_; }
    const std::string& localizedName() const { return name_; }
    // The display's number, stable while the display stays connected; 0 for a screen made outside the screen list.
    // Screens from the list that the window server left unnumbered take their 1-based place in it.
    uint32_t screenNumber() const { return number_; }

    // The screen of the key window, else the primary one; nullopt when the window system reports none.
    static std::optional<Screen> mainScreen();
    static std::vector<Screen> screens();

    bool operator==(const Screen&) const = default;

private:
    Rect frame_;
    Rect visibleFrame_;
    double scale_;
    std::string name_;
    uint32_t number_ = 0;
};

} // namespace ui
