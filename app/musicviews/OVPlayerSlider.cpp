/*
 * Puts a custom cell into a platform slider and animates that cell's knob opacity from pointer
 * events. A tracking area reports the pointer entering and leaving, each event starts a timer, and
 * the timer's ticks write the opacity into the cell and ask for a redraw. Colours take a separate
 * path: they wait in the slider's fields until a set call copies them over.
 */
#include "app/musicviews/OVPlayerSlider.h"

#include "platform/foundation/Clock.h"

OVPlayerSlider::OVPlayerSlider(ui::Rect frame) : ui::Slider(frame) {
    installPlayerCell();
}

OVPlayerSlider::~OVPlayerSlider() {
    // A pending fade would notice the missing slider only at its next tick; stopping it here ends
    // it at once.
    for (const auto& weak : fades_) {
        if (auto timer = weak.lock()) {
            timer->invalidate();
        }
    }
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVPlayerSlider::installPlayerCell() {
    const ui::SliderCell* old = sliderCell();
    if (!old) {
        return;
    }
    // The old cell is read through a plain pointer, so everything is copied before setCell
    // replaces it. The range goes in before the value, so the value is set against its own range
    // and not the new cell's default one.
    auto cell = std::make_shared<OVPlayerSliderCell>();
    cell->setAction(old->action());
    cell->setTarget(old->target());
    cell->setMinValue(old->minValue());
    cell->setMaxValue(old->maxValue());
    cell->setDoubleValue(old->doubleValue());
    cell->setFocusRingType(old->focusRingType());
    setCell(std::move(cell));
}

OVPlayerSliderCell* OVPlayerSlider::playerCell() const {
    return dynamic_cast<OVPlayerSliderCell*>(cell().get());
}

// Takes no argument: it copies the slider's field of the same name, and assigning that field alone
// changes nothing on screen.
void OVPlayerSlider::setKnobColor() {
    if (auto* c = playerCell()) {
        c->knobColor = knobColor;
    }
    setNeedsDisplay(true);
}

void OVPlayerSlider::setUnFillColor() {
    if (auto* c = playerCell()) {
        c->unFillColor = unFillColor;
    }
    setNeedsDisplay(true);
}

void OVPlayerSlider::setFillColor() {
    if (auto* c = playerCell()) {
        c->fillColor = fillColor;
    }
    setNeedsDisplay(true);
}

void OVPlayerSlider::updateTrackingAreas() {
    ui::Slider::updateTrackingAreas();
    // The previous area has to go first, or one crossing of the pointer would be reported by both
    // and start two fades.
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
    trackingArea_ = std::make_shared<ui::TrackingArea>(bounds(), kTrackingOptions, this);
    addTrackingArea(trackingArea_);
}

void OVPlayerSlider::mouseEntered(const ui::Event&) {
    animateKnobAlpha(1.0);
}

void OVPlayerSlider::mouseExited(const ui::Event&) {
    animateKnobAlpha(0.0);
}

void OVPlayerSlider::animateKnobAlpha(double target) {
    if (!playerCell()) {
        return;
    }
    const double startValue = playerCell()->knobAlpha;
    const double startTime = fnd::Clock::current()->now();
    // The timer holds the slider weakly: a slider gone mid-fade ends its fades.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto timer = fnd::Timer::scheduled(kFadeTick, true, [weak, startValue, startTime, target](fnd::Timer& t) {
        auto view = std::static_pointer_cast<OVPlayerSlider>(weak.lock());
        OVPlayerSliderCell* cell = view ? view->playerCell() : nullptr;
        if (!cell) {
            t.invalidate();
            return;
        }
        // Progress follows elapsed time, not the number of ticks, so late ticks catch up. A fade
        // from 0.5 to 0 stands at 0.25 after 0.15 s. Past the end the target itself is written, so
        // an overshoot such as 0.31 / 0.3 never reaches the opacity.
        const double progress = (fnd::Clock::current()->now() - startTime) / kFadeDuration;
        if (progress >= 1.0) {
            cell->knobAlpha = target;
            view->setNeedsDisplay(true);
            t.invalidate();
            return;
        }
        cell->knobAlpha = progress * (target - startValue) + startValue;
        view->setNeedsDisplay(true);
    });
    // Finished fades are dropped here, so the list doesn't grow with every hover.
    std::erase_if(fades_, [](const std::weak_ptr<fnd::Timer>& w) { return w.expired(); });
    fades_.push_back(timer);
}
