#pragma once

// The 3D surround panel's looks that the gallery writes and the snapshot test compares: each prepares a fresh world
// before the panel is shown. Header only.

#include "app/effects/OVSurroundEffect.h"
#include "app/effectsui/testsupport/SurroundPanelWorld.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <string>
#include <vector>

namespace effectsuitest {

struct SurroundPanelState {
    // The PNG's name without extension.
    std::string name;
    std::function<void(SurroundPanelWorld&)> prepare;
};

// The first-launch balloons and the device notice stay away unless a state asks for them.
inline void quietTutorials(SurroundPanelWorld&) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(OVDefaults::kSurroundLaunchTutorialShown, true);
    defaults->setBool(OVDefaults::kShowSurroundDeviceVolumeControlTutorial, false);
}

// Spatial surround shows the levels: every speaker at its own.
inline void spatialLevels(SurroundPanelWorld& world) {
    world.effects().setSurround(true, 1);
    if (OVSurroundEffect* surround = world.effects().surroundEffect()) {
        const float levels[] = {1.0f, 0.8f, 1.0f, 0.8f, 1.0f, 1.0f, 0.9f};
        for (int64_t channel = 0; channel < 7; ++channel) {
            surround->setChannelVolume(channel, levels[channel]);
        }
    }
}

inline std::vector<SurroundPanelState> surroundPanelStates() {
    return {
        {"surround-3d-no-centre", quietTutorials},
        {"surround-3d-centre",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             world.setCenterSupported(true);
         }},
        {"surround-spatial-centre",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             world.setCenterSupported(true);
             spatialLevels(world);
         }},
        {"surround-spatial-no-centre",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             spatialLevels(world);
         }},
        {"surround-3d-off",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             world.effects().setSurround(false, 0);
         }},
        {"surround-woofer-off",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             world.effects().setSpeaker(5, false);
         }},
        {"surround-device-volume-notice",
         [](SurroundPanelWorld& world) {
             quietTutorials(world);
             fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kShowSurroundDeviceVolumeControlTutorial,
                                                                true);
             world.setOutputChannels(6);
         }},
        {"surround-balloons",
         [](SurroundPanelWorld&) {
             fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kSurroundLaunchTutorialShown, false);
         }},
    };
}

} // namespace effectsuitest
