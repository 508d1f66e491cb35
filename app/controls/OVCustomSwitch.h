#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"

#include <memory>

// A small layer-drawn switch, always 38 × 20: a coloured rounded track and a white shadowed thumb. It flips on
// mouse-down, or on Space while it has the keyboard focus, with a 0.3-second animation and sends its action.
class OVCustomSwitch : public ui::Control {
public:
    static constexpr double kAnimationDuration = 0.3;

    // The frame given is ignored: the switch always starts at (0, 0, 38, 20).
    explicit OVCustomSwitch(ui::Rect frame = {});

    bool isOn() const { return isOn_; }
    // Stores only: owners call animateKnob to show it.
    void setIsOn(bool on) { isOn_ = on; }
    // Moves the thumb and colours the track for the current state, animated over 0.3 s.
    void animateKnob();

    const ui::Layer& trackLayer() const { return *trackLayer_; }
    const ui::ShapeLayer& thumbLayer() const { return *thumbLayer_; }
    // Kept as state only: they are not in the layer tree, so their opacities show nothing.
    const ui::Layer& onIndicator() const { return *onIndicator_; }
    const ui::Layer& offIndicator() const { return *offIndicator_; }

    bool acceptsFirstMouse(const ui::Event*) const override { return true; }
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    // Reached with Tab like a button, though a click leaves the focus where it was; the window draws the ring and
    // Space flips the switch.
    bool canBecomeKeyView() const override;
    void keyDown(const ui::Event& event) override;

private:
    void setUpLayers();
    void toggle();

    bool isOn_ = true;
    ui::Color onColor_ = ui::Color::rgb(0.08203125, 0.46484375, 0.75390625);
    ui::Color offColor_ = ui::Color::black().withAlphaComponent(0.1);
    std::shared_ptr<ui::Layer> trackLayer_ = ui::Layer::layer();
    std::shared_ptr<ui::ShapeLayer> thumbLayer_ = ui::ShapeLayer::layer();
    std::shared_ptr<ui::Layer> onIndicator_ = ui::Layer::layer();
    std::shared_ptr<ui::ShapeLayer> offIndicator_ = ui::ShapeLayer::layer();
};
