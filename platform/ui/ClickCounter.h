#pragma once

#include "platform/ui/Point.h"

namespace ui {

// Recognises double and triple clicks: a press counts on from the previous one when it comes with the same button
// in the same window, within the double-click interval and a few points of it.
class ClickCounter {
public:
    explicit ClickCounter(double interval = 0.5, double slop = 4.0) : interval_(interval), slop_(slop) {}

    // The click count for a press; `location` in screen coordinates, `timestamp` in seconds.
    int press(int button, int windowNumber, Point location, double timestamp);
    void reset() { count_ = 0; }

private:
    double interval_;
    double slop_;
    int count_ = 0;
    int button_ = -1;
    int window_ = 0;
    Point location_;
    double time_ = 0.0;
};

} // namespace ui
