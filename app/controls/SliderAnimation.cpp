#include "app/controls/SliderAnimation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SliderCell.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace {

struct Glide {
    std::weak_ptr<ui::SliderCell> cell;
    std::shared_ptr<fnd::Timer> timer;
};

// One entry per animating cell, by address; the weak pointer tells a live cell from a later one at the same
// address.
std::unordered_map<const ui::SliderCell*, Glide>& glides() {
    static std::unordered_map<const ui::SliderCell*, Glide> map;
    return map;
}

void drop(const ui::SliderCell* key) {
    auto& map = glides();
    if (auto it = map.find(key); it != map.end()) {
        it->second.timer->invalidate();
        map.erase(it);
    }
}

void step(fnd::Timer& timer, const ui::SliderCell* key, const std::weak_ptr<ui::SliderCell>& weak, float start,
          float end, double startDate) {
    auto cell = weak.lock();
    if (!cell) {
        // The cell went away; its address may already belong to another cell with a glide of its own.
        timer.invalidate();
        auto& map = glides();
        if (auto it = map.find(key); it != map.end() && it->second.timer.get() == &timer) {
            map.erase(it);
        }
        return;
    }
    double duration = SliderAnimation::kDefaultDuration;
    if (auto* answers = dynamic_cast<const SliderAnimationDuration*>(cell.get())) {
        if (double own = answers->animationDuration(); own != 0) {
            duration = own;
        }
    }
    const float t = std::min(1.0f, static_cast<float>(std::abs(fnd::Clock::current()->now() - startDate) / duration));
    const float k = static_cast<float>((std::sin(t * std::numbers::pi - std::numbers::pi / 2) + 1) / 2);
    const float value = start + (end - start) * k;
    cell->setFloatValue(value);
    if (auto* control = dynamic_cast<ui::Control*>(cell->controlView()); control && control->isContinuous()) {
        control->sendAction(cell->action(), cell->target());
    }
    if (std::abs(value - end) <= 0.01f) {
        drop(key);
        cell->setFloatValue(end);
    }
}

} // namespace

void SliderAnimation::animateToFloatValue(const std::shared_ptr<ui::SliderCell>& cell, float target) {
    if (!cell) {
        return;
    }
    stopAnimating(*cell);
    const float start = cell->floatValue();
    // Nothing to glide: a meter fed silence is asked for its own value three times a second, and a glide's timer
    // would wake the idle program many times a second to draw the same picture.
    if (start == target) {
        return;
    }
    const ui::SliderCell* key = cell.get();
    std::weak_ptr<ui::SliderCell> weak = cell;
    const double startDate = fnd::Clock::current()->now();
    auto timer = fnd::Timer::make(
        static_cast<float>(kInterval), true,
        [key, weak, start, target, startDate](fnd::Timer& self) { step(self, key, weak, start, target, startDate); },
        fnd::Value{{"endValue", target}, {"startValue", start}});
    fnd::RunLoop& loop = fnd::RunLoop::current();
    for (const char* mode : {fnd::kDefaultRunLoopMode, fnd::kEventTrackingRunLoopMode, fnd::kModalPanelRunLoopMode}) {
        loop.addTimer(timer, mode);
    }
    glides()[key] = Glide{weak, std::move(timer)};
}

void SliderAnimation::animateToFloatValue(ui::Slider& slider, float target) {
    animateToFloatValue(std::dynamic_pointer_cast<ui::SliderCell>(slider.cell()), target);
}

void SliderAnimation::stopAnimating(const ui::SliderCell& cell) {
    drop(&cell);
}

bool SliderAnimation::isAnimating(const ui::SliderCell& cell) {
    auto& map = glides();
    auto it = map.find(&cell);
    return it != map.end() && !it->second.cell.expired();
}
