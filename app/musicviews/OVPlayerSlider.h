#pragma once

#include "app/musicviews/OVPlayerSliderCell.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <vector>

// The mini player's progress slider. It swaps its cell for an `OVPlayerSliderCell` when made, keeping the action,
// target, range and value, and fades the knob in while the pointer is over it and out when it leaves (0.3 s in
// ticks of 1/60 s). The owner stores a colour here and then copies it into the cell with the matching set call.
class OVPlayerSlider : public ui::Slider {
public:
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kFadeTick = 1.0 / 60.0;
    // Entered and exited, in the key window, over the visible rectangle.
    static constexpr uint32_t kTrackingOptions = ui::TrackingArea::kMouseEnteredAndExited |
                                                 ui::TrackingArea::kActiveInKeyWindow |
                                                 ui::TrackingArea::kInVisibleRect;

    explicit OVPlayerSlider(ui::Rect frame = {});
    ~OVPlayerSlider() override;

    bool shouldDrawKnob = true;
    ui::Color knobColor = ui::Color::whiteColor();
    ui::Color unFillColor = ui::Color::rgb(0, 1, 0);
    ui::Color fillColor = ui::Color::rgb(1, 0, 0);

    // nullptr once another cell was set.
    OVPlayerSliderCell* playerCell() const;
    void setKnobColor();
    void setUnFillColor();
    void setFillColor();

    // Fades the knob to the target opacity; each call runs a timer of its own, so the last one started wins.
    void animateKnobAlpha(double target);

    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    void installPlayerCell();

    std::shared_ptr<ui::TrackingArea> trackingArea_;
    // Fades still running; they end themselves, and the slider stops them when it goes.
    std::vector<std::weak_ptr<fnd::Timer>> fades_;
};
