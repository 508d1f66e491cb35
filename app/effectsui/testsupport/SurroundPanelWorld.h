#pragma once

#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include <cstdint>
#include <memory>

class OV3DSurroundViewController;

namespace hal {
class SimulatedBackend;
}

namespace ui {
class Window;
}

namespace effectsuitest {

// A fresh process for the 3D surround panel: the effects panel's world (core on the headless server with a manual
// clock, the real settings store and actions, every speaker on, 3D surround on) with a simulated output device made
// the active one, whose channel count a test sets, and the multichannel source's centre support.
class SurroundPanelWorld {
public:
    SurroundPanelWorld();
    ~SurroundPanelWorld();
    SurroundPanelWorld(const SurroundPanelWorld&) = delete;
    SurroundPanelWorld& operator=(const SurroundPanelWorld&) = delete;

    static constexpr double kPanelWidth = 800;
    static constexpr double kPanelHeight = 557;

    // The panel made as the storyboard makes it, its view in a borderless window of its own that is on screen.
    std::shared_ptr<OV3DSurroundViewController> showPanel();
    ui::Window& window() { return *window_; }
    void closeWindow();
    // Lays out and draws the window afresh (a display cycle).
    ui::Window& render();

    // The active output's channels per frame (2 at the start).
    void setOutputChannels(uint32_t channels);
    // Whether the source playing is multichannel, so the centre speaker counts.
    void setCenterSupported(bool supported);
    void advance(double seconds) { effects_.advance(seconds); }

    EffectsPanelWorld& effects() { return effects_; }

private:
    EffectsPanelWorld effects_;
    std::shared_ptr<hal::SimulatedBackend> sim_;
    uint32_t device_ = 0;
    std::shared_ptr<ui::Window> window_;
};

} // namespace effectsuitest
