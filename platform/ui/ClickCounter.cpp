/*
 * Counts clicks by comparing each press with the one just before it, not with the first of the
 * run, so small steps may add up past the slop.
 */
#include "platform/ui/ClickCounter.h"

#include <cmath>

namespace ui {

int ClickCounter::press(int button, int windowNumber, Point location, double timestamp) {
    bool continues = count_ > 0 && button == button_ && windowNumber == window_ && timestamp - time_ <= interval_ &&
                     std::abs(location.x - location_.x) <= slop_ && std::abs(location.y - location_.y) <= slop_;
    count_ = continues ? count_ + 1 : 1;
    button_ = button;
    window_ = windowNumber;
    location_ = location;
    time_ = timestamp;
    return count_;
}

} // namespace ui
