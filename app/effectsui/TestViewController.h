#pragma once

#include "platform/ui/ViewController.h"

#include <iostream>
#include <string>
#include <string_view>

// A developer's panel for firing the effect-control events by hand: each action only names itself on standard
// output, so whoever wires it to controls sees which event fired. The volume-state action also has the director
// follow the virtual device's removal. Nothing in the program presents it. Main thread only.
class TestViewController : public ui::ViewController {
public:
    // `out`: where the lines go; standard output unless a test listens.
    explicit TestViewController(std::string nibName = {}, std::ostream& out = std::cout);

    void orvoVolumeStateChange(ui::ActionTarget* sender);
    void controlledBoost(ui::ActionTarget* sender);
    void volumeChanged(ui::ActionTarget* sender);
    void surrounding3DStateChange(ui::ActionTarget* sender);
    void leftFrontStateChange(ui::ActionTarget* sender);
    void rightFrontStateChange(ui::ActionTarget* sender);
    void leftBackStateChange(ui::ActionTarget* sender);
    void rightBackStateChange(ui::ActionTarget* sender);
    void equalizerStateChange(ui::ActionTarget* sender);
    void addPreset(ui::ActionTarget* sender);
    void deletePreset(ui::ActionTarget* sender);
    void modifyPreset(ui::ActionTarget* sender);
    void effectsStateChange(ui::ActionTarget* sender);
    void ambienceStateChange(ui::ActionTarget* sender);
    void fidelityStateChange(ui::ActionTarget* sender);
    void spatialStateChange(ui::ActionTarget* sender);
    void nightModeStateChanges(ui::ActionTarget* sender);
    void pitchStateChanges(ui::ActionTarget* sender);

private:
    void write(std::string_view line);

    std::ostream& out_;
};
