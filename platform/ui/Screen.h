#pragma once

#include "platform/ui/Rect.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// A display, in screen coordinates: origin at the bottom-left of the primary display, y up. The visible frame
// leaves out panels and docks.
class Screen {
public:
    Screen(Rect frame, Rect visibleFrame, double backingScaleFactor, std::string name = {})
        : frame_(frame), visibleFrame_(visibleFrame), scale_(backingScaleFactor), name_(std::move(name)) {}

    Rect frame() const { return frame_; }
    Rect visibleFrame() const { return visibleFrame_; }
    double backingScaleFactor() const { return scale_; }
    const std::string& localizedName() const { return name_; }

    // The screen of the key window, else the primary one; nullopt when the window system reports none.
    static std::optional<Screen> mainScreen();
    static std::vector<Screen> screens();

    bool operator==(const Screen&) const = default;

private:
    Rect frame_;
    Rect visibleFrame_;
    double scale_;
    std::string name_;
};

} // namespace ui
